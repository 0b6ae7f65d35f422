// Compact trees and views of trees (see compact_trees.h).
#include "compact_trees.h"

#include <algorithm>

#include "task_runner.h"

namespace parallel {

using forest::TreeSlot;

TreeSlot ForestView::slot(int i) const {
  return TreeSlot{const_cast<int *>(nodestatus), const_cast<int *>(bestvar),
                  const_cast<int *>(treemap), const_cast<int *>(nodeclass),
                  const_cast<double *>(xbestsplit)}
      .at(start[i]);
}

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
    view.start.push_back(t * nrnodes);
    view.sizes.push_back(treeSizes[t]);
  }
  return view;
}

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
  start.reserve(start.size() + trees + 1);
  nodestatus.reserve(held + nodes);
  bestvar.reserve(held + nodes);
  nodeclass.reserve(held + nodes);
  xbestsplit.reserve(held + nodes);
  treemap.reserve(2 * (held + nodes));
}

void CompactTrees::appendTree(const TreeSlot &slot, int size) {
  if (start.empty()) start.push_back(0);
  start.push_back(start.back() + size);
  nodestatus.insert(nodestatus.end(), slot.nodestatus, slot.nodestatus + size);
  bestvar.insert(bestvar.end(), slot.bestvar, slot.bestvar + size);
  nodeclass.insert(nodeclass.end(), slot.nodeclass, slot.nodeclass + size);
  xbestsplit.insert(xbestsplit.end(), slot.xbestsplit, slot.xbestsplit + size);
  treemap.insert(treemap.end(), slot.treemap, slot.treemap + 2 * static_cast<std::ptrdiff_t>(size));
}

void CompactTrees::append(const CompactTrees &other) {
  if (start.empty()) start.push_back(0);
  const std::int64_t base = start.back();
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
  if (from >= to) return;
  const std::ptrdiff_t count = to - from;
  std::fill_n(slot.nodestatus + from, count, 0);
  std::fill_n(slot.bestvar + from, count, 0);
  std::fill_n(slot.nodeclass + from, count, 0);
  std::fill_n(slot.xbestsplit + from, count, 0.0);
  std::fill_n(slot.treemap + 2 * static_cast<std::ptrdiff_t>(from), 2 * count, 0);
}

int paddedNodeCount(const std::vector<int> &sizes) {
  return std::max(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()), 1);
}

CompactTrees copyTrees(const ForestView &view, int firstTree) {
  std::size_t nodes = 0;
  for (int size : view.sizes) nodes += static_cast<std::size_t>(size);
  CompactTrees trees;
  trees.firstTree = firstTree;
  trees.reserve(view.sizes.size(), nodes);
  trees.start.push_back(0);
  for (int t = 0; t < view.count(); ++t) trees.appendTree(view.slot(t), view.size(t));
  return trees;
}

CompactTrees joinTrees(std::vector<CompactTrees> &pieces, int firstTree, int threads) {
  CompactTrees joined;
  joined.firstTree = firstTree;
  joined.start.push_back(0);
  std::vector<std::int64_t> pieceStart;  // node offset of each piece
  for (const CompactTrees &piece : pieces) {
    const std::int64_t base = joined.start.back();
    pieceStart.push_back(base);
    for (int i = 1; i <= piece.count(); ++i) joined.start.push_back(base + piece.start[i]);
  }
  const std::size_t nodes = static_cast<std::size_t>(joined.start.back());
  joined.nodestatus.resize(nodes);
  joined.bestvar.resize(nodes);
  joined.nodeclass.resize(nodes);
  joined.xbestsplit.resize(nodes);
  joined.treemap.resize(2 * nodes);
  parallel::TaskRunner runner(threads);
  runner.forEachItem(static_cast<int>(pieces.size()), [&](int item, int) {
    CompactTrees &piece = pieces[item];
    const std::int64_t at = pieceStart[item];
    std::copy(piece.nodestatus.begin(), piece.nodestatus.end(), joined.nodestatus.begin() + at);
    std::copy(piece.bestvar.begin(), piece.bestvar.end(), joined.bestvar.begin() + at);
    std::copy(piece.nodeclass.begin(), piece.nodeclass.end(), joined.nodeclass.begin() + at);
    std::copy(piece.xbestsplit.begin(), piece.xbestsplit.end(), joined.xbestsplit.begin() + at);
    std::copy(piece.treemap.begin(), piece.treemap.end(), joined.treemap.begin() + 2 * at);
    piece = CompactTrees();
  });
  pieces.clear();
  return joined;
}

void writePaddedTrees(std::vector<CompactTrees> &pieces, const TreeSlot &slots, int capacity,
                      int threads) {
  std::vector<std::int64_t> pieceFirstTree;
  std::int64_t trees = 0;
  for (const CompactTrees &piece : pieces) {
    pieceFirstTree.push_back(trees);
    trees += piece.count();
  }
  parallel::TaskRunner runner(threads);
  runner.forEachItem(static_cast<int>(pieces.size()), [&](int item, int) {
    CompactTrees &piece = pieces[item];
    for (int i = 0; i < piece.count(); ++i) {
      piece.copyTreePadded(i, slots.at((pieceFirstTree[item] + i) * capacity), capacity);
    }
    piece = CompactTrees();
  });
  pieces.clear();
}

}  // namespace parallel
