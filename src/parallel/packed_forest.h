// Forests kept for prediction only, in the narrowest types that hold them.
//
// Training numbers a tree's nodes in the order it creates them: the
// daughters of a split are the next two numbers not yet given, so the j-th
// split of a tree (0-based, in node order) has daughters 2j + 2 and 2j + 3
// (1-based) and no node needs its daughters stored. A packed node keeps two
// codes: its split variable (1-based; 0 at a leaf) and a value, which at a
// split is the position of its split value in that variable's table of
// distinct split values and at a leaf is its class. Each table holds a
// value once, bit for bit, so a packed forest decodes into exactly the node
// arrays it was packed from and predicts exactly as they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compact_trees.h"
#include "forest_layout.h"

namespace scalable {

// Node codes of 1, 2 or 4 bytes each (unsigned).
struct NodeCodes {
  const void *data = nullptr;
  int width = 1;

  std::uint32_t at(std::size_t i) const {
    switch (width) {
      case 1:
        return static_cast<const std::uint8_t *>(data)[i];
      case 2:
        return static_cast<const std::uint16_t *>(data)[i];
      default:
        return static_cast<const std::uint32_t *>(data)[i];
    }
  }
};

// Bytes of the narrowest unsigned code that holds `largest`: 1, 2 or 4.
int codeWidth(std::uint32_t largest);

// A packed forest read where it lies (the arrays of a module argument or of
// a PackedForest): tree t's codes begin at node start[t] and number
// sizes[t]; variable v's (0-based) split values are
// splits[splitStart[v] .. splitStart[v + 1]).
struct PackedView {
  NodeCodes variable, value;
  const double *splits = nullptr;
  std::vector<std::int64_t> start;
  std::vector<int> sizes;
  std::vector<std::int64_t> splitStart;  // mdim + 1

  int count() const { return static_cast<int>(sizes.size()); }
  int size(int t) const { return sizes[t]; }
  // Writes tree t's node arrays into the first size(t) nodes of `slot`, as
  // training wrote them: status 1 or -1, daughters and split variable and
  // value at splits, the class at leaves, 0 wherever a node has no entry.
  void decodeTree(int t, const forest::TreeSlot &slot) const;

  // The view of trees of the given node counts (ntree) and variables of the
  // given table sizes (mdim).
  static PackedView of(NodeCodes variable, NodeCodes value, const double *splits,
                       const std::int32_t *nodes, int ntree, const std::int32_t *splitCount,
                       int mdim);
};

// A packed forest of its own: codes as raw bytes, `variableWidth` and
// `valueWidth` bytes each.
struct PackedForest {
  std::vector<std::int32_t> nodes;  // node count of each tree
  int variableWidth = 1, valueWidth = 1;
  std::vector<std::uint8_t> variable, value;
  std::vector<double> splits;
  std::vector<std::int32_t> splitCount;  // table size of each variable

  PackedView view() const;
};

// Packs the trees of a forest over mdim variables. Every tree must hold
// splits and leaves only (status 1 or -1) with the daughters numbered in
// creation order, as training leaves them; throws std::invalid_argument
// naming the tree and node otherwise.
PackedForest packForest(const ForestView &trees, int mdim);

}  // namespace scalable
