// Compact trees and views of trees (see compact_trees.h).
#include "compact_trees.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "task_runner.h"

namespace parallel {

using forest::TreeSlot;

// TreeSlot holds writable pointers, hence the casts; callers must only read through the slot. Its
// fields are filled by position, with treemap before nodeclass, unlike the order of the view's own
// members.
TreeSlot ForestView::slot(int i) const {
  return TreeSlot{const_cast<int *>(nodestatus), const_cast<int *>(bestvar),
                  const_cast<int *>(treemap), const_cast<int *>(nodeclass),
                  const_cast<double *>(xbestsplit)}
      .at(start[i]);
}

// The view borrows the node arrays, which must outlive it, but keeps its own copy of the sizes.
ForestView ForestView::padded(const int *nodestatus, const int *bestvar, const int *nodeclass,
                              const int *treemap, const double *xbestsplit, std::int64_t nrnodes,
                              const int *treeSizes, int ntree) {
  ForestView view;
  view.nodestatus = nodestatus;
  view.bestvar = bestvar;
  view.nodeclass = nodeclass;
  view.treemap = treemap;
  view.xbestsplit = xbestsplit;
  for (int t = 0; t < ntree; ++t) {
    // The product is 64-bit because nrnodes is: with nrnodes 1000, tree 3 starts at node 3000
    // however few nodes the trees before it use.
    view.start.push_back(t * nrnodes);
    view.sizes.push_back(treeSizes[t]);
  }
  return view;
}

// Gives 0 when no tree is held.
int CompactTrees::largest() const {
  int most = 0;
  for (int i = 0; i < count(); ++i) most = std::max(most, size(i));
  return most;
}

TreeSlot CompactTrees::slot(int i) const {
  return TreeSlot{const_cast<int *>(nodestatus.data()), const_cast<int *>(bestvar.data()),
                  const_cast<int *>(treemap.data()), const_cast<int *>(nodeclass.data()),
                  const_cast<double *>(xbestsplit.data())}
      .at(start[i]);
}

// The view takes one start per tree, without the closing offset, since it carries the sizes
// separately. Its pointers go stale once an append makes the arrays grow beyond their reserved
// room.
ForestView CompactTrees::view() const {
  ForestView view;
  view.nodestatus = nodestatus.data();
  view.bestvar = bestvar.data();
  view.nodeclass = nodeclass.data();
  view.treemap = treemap.data();
  view.xbestsplit = xbestsplit.data();
  for (int i = 0; i < count(); ++i) {
    view.start.push_back(start[i]);
    view.sizes.push_back(size(i));
  }
  return view;
}

void CompactTrees::reserve(std::size_t trees, std::size_t nodes) {
  const std::size_t held = nodestatus.size();
  // One place more for the leading 0 that the first append writes.
  start.reserve(start.size() + trees + 1);
  nodestatus.reserve(held + nodes);
  bestvar.reserve(held + nodes);
  nodeclass.reserve(held + nodes);
  xbestsplit.reserve(held + nodes);
  treemap.reserve(2 * (held + nodes));
}

void CompactTrees::appendTree(const TreeSlot &slot, int size) {
  // The leading 0 keeps start one longer than the number of trees: trees of 3 and then 5 nodes
  // give 0, 3, 8, and a size is the difference of two neighbours.
  if (start.empty()) start.push_back(0);
  start.push_back(start.back() + size);
  nodestatus.insert(nodestatus.end(), slot.nodestatus, slot.nodestatus + size);
  bestvar.insert(bestvar.end(), slot.bestvar, slot.bestvar + size);
  nodeclass.insert(nodeclass.end(), slot.nodeclass, slot.nodeclass + size);
  xbestsplit.insert(xbestsplit.end(), slot.xbestsplit, slot.xbestsplit + size);
  // Widened before doubling, so that a large tree's entry count does not overflow an int.
  treemap.insert(treemap.end(), slot.treemap, slot.treemap + 2 * static_cast<std::ptrdiff_t>(size));
}

// The trees go behind those already held whatever other.firstTree says, so the caller must append
// ranges in forest order.
void CompactTrees::append(const CompactTrees &other) {
  if (start.empty()) start.push_back(0);
  const std::int64_t base = start.back();
  // The other offsets are shifted by the nodes already held, and its leading 0 is skipped: 0, 3, 8
  // followed by 0, 4 becomes 0, 3, 8, 12.
  for (int i = 1; i <= other.count(); ++i) start.push_back(base + other.start[i]);
  nodestatus.insert(nodestatus.end(), other.nodestatus.begin(), other.nodestatus.end());
  bestvar.insert(bestvar.end(), other.bestvar.begin(), other.bestvar.end());
  nodeclass.insert(nodeclass.end(), other.nodeclass.begin(), other.nodeclass.end());
  treemap.insert(treemap.end(), other.treemap.begin(), other.treemap.end());
  xbestsplit.insert(xbestsplit.end(), other.xbestsplit.begin(), other.xbestsplit.end());
}

void CompactTrees::copyTree(int i, const TreeSlot &slot) const {
  const std::int64_t from = start[i];
  const int nodes = size(i);
  std::copy_n(nodestatus.begin() + from, nodes, slot.nodestatus);
  std::copy_n(bestvar.begin() + from, nodes, slot.bestvar);
  std::copy_n(nodeclass.begin() + from, nodes, slot.nodeclass);
  std::copy_n(xbestsplit.begin() + from, nodes, slot.xbestsplit);
  std::copy_n(treemap.begin() + 2 * from, 2 * nodes, slot.treemap);
}

void CompactTrees::copyTreePadded(int i, const TreeSlot &slot, int capacity) const {
  copyTree(i, slot);
  zeroNodes(slot, size(i), capacity);
}

void zeroNodes(const TreeSlot &slot, int from, int to) {
  // A tree that fills its slot leaves nothing to zero.
  if (from >= to) return;
  const std::ptrdiff_t count = to - from;
  std::fill_n(slot.nodestatus + from, count, 0);
  std::fill_n(slot.bestvar + from, count, 0);
  std::fill_n(slot.nodeclass + from, count, 0);
  std::fill_n(slot.xbestsplit + from, count, 0.0);
  std::fill_n(slot.treemap + 2 * static_cast<std::ptrdiff_t>(from), 2 * count, 0);
}

int paddedNodeCount(const std::vector<int> &sizes) {
  // No trees, or only empty ones, still give 1, so the padded arrays never have zero rows.
  return std::max(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()), 1);
}

CompactTrees copyTrees(const ForestView &view, int firstTree) {
  std::size_t nodes = 0;
  // The nodes are summed first so that the arrays are allocated once rather than grown tree by
  // tree.
  for (int size : view.sizes) nodes += static_cast<std::size_t>(size);
  CompactTrees trees;
  trees.firstTree = firstTree;
  trees.reserve(view.sizes.size(), nodes);
  // Written here too, so that copying a view without trees still leaves a valid offset list.
  trees.start.push_back(0);
  for (int t = 0; t < view.count(); ++t) trees.appendTree(view.slot(t), view.size(t));
  return trees;
}

// Both ways without branches (which nodes are leaves is as good as random):
// each entry is chosen by masks of all ones for an internal node, zero for
// a leaf.
GrownTree::GrownTree(const TreeSlot &slot, int size) : codes_(static_cast<std::size_t>(size)) {
  std::size_t internal = 0;
  // Counted in a pass of its own because splits_ needs its final size before the second pass
  // writes to it.
  for (int k = 0; k < size; ++k) internal += slot.nodestatus[k] == forest::kInternalNode ? 1 : 0;
  // One more place, written by every leaf after the last internal node and
  // read by them when written out: each node reads and writes a place.
  splits_.resize(internal + 1);
  std::size_t next = 0;
  for (int k = 0; k < size; ++k) {
    const int isInternal = slot.nodestatus[k] == forest::kInternalNode ? 1 : 0;
    const int mask = -isInternal;
    // The sign of the code tells the two kinds apart, so split variables must be at least 1 and
    // classes at least 0. Variable 7 is stored as 7, class 2 as -3 and class 0 as -1.
    codes_[k] = (slot.bestvar[k] & mask) | ((-slot.nodeclass[k] - 1) & ~mask);
    // Stored for a leaf too, but next moves on only after an internal node, so the following node
    // overwrites a leaf's value.
    splits_[next] = slot.xbestsplit[k];
    next += static_cast<std::size_t>(isInternal);
  }
}

void GrownTree::writeInto(const TreeSlot &slot) const {
  const double *splits = splits_.data();
  int internal = 0;
  for (int k = 0; k < size(); ++k) {
    const int code = codes_[k];
    const int isInternal = code > 0 ? 1 : 0;
    const int mask = -isInternal;
    int *daughters = slot.treemap + 2 * static_cast<std::ptrdiff_t>(k);
    // Relies on kInternalNode being kTerminalNode + 2; changing either constant breaks this line.
    slot.nodestatus[k] = forest::kTerminalNode + 2 * isInternal;
    slot.bestvar[k] = code & mask;
    // Undoes the constructor's code: -3 gives 3 - 1 = 2, and an internal node gets class 0.
    slot.nodeclass[k] = (-code - 1) & ~mask;
    std::uint64_t split = 0;
    // The split value is masked as raw bits, since a double has no bitwise and. The mask widens
    // with its sign to 64 ones or 64 zeros, and all zero bits read back as 0.0 for a leaf.
    std::memcpy(&split, splits + internal, sizeof split);
    split &= static_cast<std::uint64_t>(static_cast<std::int64_t>(mask));
    std::memcpy(slot.xbestsplit + k, &split, sizeof split);
    // The daughters follow from the count of internal nodes seen so far: the first gets 2 and 3,
    // the second 4 and 5. Node numbers here start at 1, the root, and a leaf's daughters are
    // masked to 0. This holds only for trees whose grower appends daughters in pairs, in node
    // order.
    daughters[0] = (2 * internal + 2) & mask;
    daughters[1] = (2 * internal + 3) & mask;
    internal += isInternal;
  }
}

CompactTrees joinTrees(std::vector<GrownTree> &trees, int firstTree, int threads) {
  CompactTrees joined;
  joined.firstTree = firstTree;
  joined.start.push_back(0);
  // All offsets are fixed before any thread starts, so each tree has its own range of the arrays
  // and the threads write without locking.
  for (const GrownTree &tree : trees) joined.start.push_back(joined.start.back() + tree.size());
  const std::size_t nodes = static_cast<std::size_t>(joined.start.back());
  // The resizes leave the entries uninitialised; writeInto later sets every one, as the trees'
  // sizes add up to exactly this many nodes.
  joined.nodestatus.resize(nodes);
  joined.bestvar.resize(nodes);
  joined.nodeclass.resize(nodes);
  joined.xbestsplit.resize(nodes);
  joined.treemap.resize(2 * nodes);
  parallel::TaskRunner runner(threads);
  const TreeSlot slots{joined.nodestatus.data(), joined.bestvar.data(), joined.treemap.data(),
                       joined.nodeclass.data(), joined.xbestsplit.data()};
  runner.forEachItem(static_cast<int>(trees.size()), [&](int item, int) {
    trees[item].writeInto(slots.at(joined.start[item]));
    // Replacing the tree with an empty one frees its memory at once instead of at the clear below.
    trees[item] = GrownTree();
  });
  trees.clear();
  return joined;
}

void writePaddedTrees(std::vector<GrownTree> &trees, const TreeSlot &slots, int capacity,
                      int threads) {
  parallel::TaskRunner runner(threads);
  runner.forEachItem(static_cast<int>(trees.size()), [&](int item, int) {
    // Multiplied in ptrdiff_t, as item * capacity may exceed an int for a large forest.
    const TreeSlot slot = slots.at(static_cast<std::ptrdiff_t>(item) * capacity);
    trees[item].writeInto(slot);
    // The padding needs the tree's size, so it must come before the tree is released.
    zeroNodes(slot, trees[item].size(), capacity);
    trees[item] = GrownTree();
  });
  trees.clear();
}

}  // namespace parallel
