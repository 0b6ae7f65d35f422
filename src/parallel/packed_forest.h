// Forests kept for prediction only, in the narrowest types that hold them.
//
// Training numbers a tree's nodes in the order it creates them: the
// daughters of a split are the next two numbers not yet given, so the j-th
// split of a tree (0-based, in node order) has daughters 2j + 2 and 2j + 3
// (1-based) and no node needs its daughters stored. A packed node keeps its
// split variable (1-based; 0 at a leaf) and one code: at a split, the
// position of its split value in that variable's table of distinct split
// values; at a leaf, its class. Each table holds a value once, bit for bit,
// so a packed forest decodes into exactly the node arrays it was packed
// from and predicts exactly as they do.
//
// Codes lie in three streams, of 1, 2 and 4 bytes a code, each in node
// order, tree after tree: a split's code in the stream of the narrowest
// width that holds every position of its variable's table, a leaf's in the
// stream of the narrowest width that holds the class count. A variable of a
// few hundred distinct split values then costs one byte a split even where
// another needs four.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compact_trees.h"
#include "forest_layout.h"

namespace parallel {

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

// The three code streams, by width: stream 0 of 1 byte a code, 1 of 2, 2 of 4.
constexpr int kCodeStreams = 3;
int streamOfWidth(int width);

// The code streams of a packed forest, read where they lie.
struct CodeStreams {
  const std::uint8_t *narrow = nullptr;
  const std::uint16_t *middle = nullptr;
  const std::uint32_t *wide = nullptr;

  std::uint32_t at(int stream, std::int64_t i) const {
    switch (stream) {
      case 0:
        return narrow[i];
      case 1:
        return middle[i];
      default:
        return wide[i];
    }
  }
};

// A packed forest read where it lies (the arrays of a module argument or of
// a PackedForest). Tree t's variable codes begin at node start[t] and
// number sizes[t]; its codes begin at codeStart[t][s] of stream s. Variable
// v's (0-based) split values are splits[splitStart[v] .. splitStart[v + 1]),
// their codes in stream splitStream[v]; leaf classes in stream leafStream.
struct PackedView {
  NodeCodes variable;
  CodeStreams codes;
  const double *splits = nullptr;
  std::vector<std::int64_t> start;
  std::vector<int> sizes;
  std::vector<std::array<std::int64_t, kCodeStreams>> codeStart;  // ntree + 1
  std::vector<std::int64_t> splitStart;                           // mdim + 1
  std::vector<int> splitStream;                                   // mdim
  int leafStream = 0;

  int count() const { return static_cast<int>(sizes.size()); }
  int size(int t) const { return sizes[t]; }
  // Codes in stream s of the whole forest.
  std::int64_t streamLength(int s) const { return codeStart.back()[s]; }
  // Writes tree t's node arrays into the first size(t) nodes of `slot`, as
  // training wrote them: status 1 or -1, daughters and split variable and
  // value at splits, the class at leaves, 0 wherever a node has no entry.
  void decodeTree(int t, const forest::TreeSlot &slot) const;

  // The view of trees of the given node counts (ntree) over variables of
  // the given table sizes (mdim) and nclass classes. Every variable code
  // must lie in 0..mdim; counts the codes of each tree in each stream.
  static PackedView of(NodeCodes variable, CodeStreams codes, const double *splits,
                       const std::int32_t *nodes, int ntree, const std::int32_t *splitCount,
                       int mdim, int nclass);
};

// A packed forest of its own: variable codes as raw bytes, `variableWidth`
// bytes each, and the three code streams.
struct PackedForest {
  std::vector<std::int32_t> nodes;  // node count of each tree
  int variableWidth = 1;
  std::vector<std::uint8_t> variable;
  std::vector<std::uint8_t> narrow;
  std::vector<std::uint16_t> middle;
  std::vector<std::uint32_t> wide;
  std::vector<double> splits;
  std::vector<std::int32_t> splitCount;  // table size of each variable
  int nclass = 1;

  PackedView view() const;
};

// Packs the trees of a forest over mdim variables and nclass classes.
// Every tree must hold splits and leaves only (status 1 or -1) with the
// daughters numbered in creation order, as training leaves them; throws
// std::invalid_argument naming the tree and node otherwise.
PackedForest packForest(const ForestView &trees, int mdim, int nclass);

}  // namespace parallel
