// Trees of the parallel engine stored compactly: each tree keeps only its
// own nodes, one after another in five flat arrays. CompactTrees and
// GrownTree are the places that copy a tree's node arrays: a grower's slot
// into a GrownTree (less room still, until the forest is complete), grown
// trees and forests the host passed into compact trees, and either out
// into the padded arrays a module returns (padding included, so that those
// arrays need no zero-filling first). ForestView reads trees where they
// lie, in compact or in padded arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "forest_layout.h"

namespace parallel {

// std::allocator, except that elements a resize adds are left
// uninitialised: a large node array is then first touched by the thread
// that fills it, not zero-filled by the thread that sizes it.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  using std::allocator<T>::allocator;

  template <typename U>
  void construct(U *place) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void *>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U *place, Args &&...args) {
    ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using NodeArray = std::vector<T, UninitialisedAllocator<T>>;

// Trees to classify with, read where they lie: tree i's nodes begin at node
// start[i] of the arrays (treemap two entries per node) and number sizes[i].
// A view of a CompactTrees, or of the padded arrays a module receives.
struct ForestView {
  const int *nodestatus = nullptr;
  const int *bestvar = nullptr;
  const int *nodeclass = nullptr;
  const int *treemap = nullptr;
  const double *xbestsplit = nullptr;
  std::vector<std::int64_t> start;
  std::vector<int> sizes;

  int count() const { return static_cast<int>(sizes.size()); }
  int size(int i) const { return sizes[i]; }
  // Node arrays of tree i (the arrays are not written through it).
  forest::TreeSlot slot(int i) const;
  // Trees padded to nrnodes nodes each, of sizes treeSizes (ntree).
  static ForestView padded(const int *nodestatus, const int *bestvar, const int *nodeclass,
                           const int *treemap, const double *xbestsplit, std::int64_t nrnodes,
                           const int *treeSizes, int ntree);
};

// The trees of a forest, or of a consecutive range of its trees.
struct CompactTrees {
  int firstTree = 0;                // 0-based index of the first tree held
  std::vector<std::int64_t> start;  // count() + 1 node offsets
  NodeArray<int> nodestatus, bestvar, nodeclass;
  NodeArray<int> treemap;  // two entries per node
  NodeArray<double> xbestsplit;

  int count() const { return start.empty() ? 0 : static_cast<int>(start.size()) - 1; }
  int size(int i) const { return static_cast<int>(start[i + 1] - start[i]); }
  int largest() const;
  // Node arrays of the i-th tree held (the arrays are not written through it).
  forest::TreeSlot slot(int i) const;
  ForestView view() const;

  // Room for `trees` more trees of `nodes` nodes in all.
  void reserve(std::size_t trees, std::size_t nodes);
  // Appends the first `size` nodes of `slot` as the next tree.
  void appendTree(const forest::TreeSlot &slot, int size);
  // Appends every tree of `other`.
  void append(const CompactTrees &other);
  // Writes tree i into the first size(i) nodes of `slot`.
  void copyTree(int i, const forest::TreeSlot &slot) const;
  // Writes tree i into a slot of `capacity` nodes (at least size(i)): its
  // nodes, then zeros up to the capacity.
  void copyTreePadded(int i, const forest::TreeSlot &slot, int capacity) const;
};

// Zeroes nodes from..to - 1 of `slot` (treemap two entries a node).
void zeroNodes(const forest::TreeSlot &slot, int from, int to);

// The node count of a forest's padded arrays: its largest tree's, at least 1.
int paddedNodeCount(const std::vector<int> &sizes);

// A grown tree in less room than its node arrays, as a grower hands it over
// until the forest is written out: per node its split variable (an internal
// node) or minus one less its class (a leaf), and the internal nodes' split
// values in node order (and one place more), 8 bytes a node on average
// against 28. The rest follows from how growing writes a tree: a leaf has
// no split variable, daughters or split value, an internal node no class,
// and the j-th internal node (from 0, in node order) has the daughters
// 2j + 2 and 2j + 3.
class GrownTree {
 public:
  GrownTree() = default;
  // The first `size` nodes of a grower's slot.
  GrownTree(const forest::TreeSlot &slot, int size);

  int size() const { return static_cast<int>(codes_.size()); }
  // Writes the tree into the first size() nodes of `slot`.
  void writeInto(const forest::TreeSlot &slot) const;

 private:
  std::vector<int> codes_;
  std::vector<double> splits_;
};

// The trees a view reads, copied: trees firstTree.. of a forest.
CompactTrees copyTrees(const ForestView &view, int firstTree);

// Consecutive grown trees as one forest, trees firstTree..; the trees are
// written into place on `threads` threads of a runner, each released once
// written, so that the trees are held about once at any time. Throws
// engine::Interrupted on the user's interrupt.
CompactTrees joinTrees(std::vector<GrownTree> &trees, int firstTree, int threads);

// Consecutive grown trees, padded: tree i into the slot at node
// i * capacity of `slots`, nodes past its size zero, so that every entry of
// the slots is written. The trees are written on `threads` threads of a
// runner, each released once written. Throws engine::Interrupted on the
// user's interrupt.
void writePaddedTrees(std::vector<GrownTree> &trees, const forest::TreeSlot &slots, int capacity,
                      int threads);

}  // namespace parallel
