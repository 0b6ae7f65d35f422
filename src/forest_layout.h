// Shared vocabulary of the forest arrays: node status codes, the category
// limit of a packed category set, and the one column-major accessor the
// engine uses for every matrix (rows x cols, leading dimension = rows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace forest {

// Status codes stored in `nodestatus`.
enum NodeStatus : int {
  kEmptyNode = 0,      // slot not used by the tree
  kInternalNode = 1,   // split: bestvar, treemap and xbestsplit are valid
  kTerminalNode = -1,  // leaf: nodeclass is valid
  kOpenNode = 2,       // created, not yet examined (only while growing)
};

// Result of split search for one node.
enum SplitStatus : int {
  kSplitFound = 0,
  kNoSplit = -1,
};

// `cat` entry of a numeric variable; 2 or more counts a categorical
// variable's categories.
constexpr int kNumericVariable = 1;

// A categorical variable has at most this many categories: its left set is
// one 32-bit word, and split search keeps this many category columns.
constexpr int kMaxCategories = 32;

// Smallest node capacity that holds a root and its two daughters.
constexpr int kMinNodeCapacity = 3;

// Node capacity of one tree slot: every split of a tree that holds at most
// nsum cases, with no node below nodesize cases, fits (2 * (nsum /
// nodesize) + 1).
constexpr std::int64_t nodeCapacity(std::int64_t nsum, int nodesize) {
  return 2 * (nsum / nodesize) + 1;
}

// Flat 0-based index of element (row, col) of a column-major matrix whose
// columns hold `rows` entries. Always 64-bit: products such as case x
// variable count exceed 2^31 on real inputs.
inline std::ptrdiff_t colMajor(std::ptrdiff_t row, std::ptrdiff_t col, std::ptrdiff_t rows) {
  return row + col * rows;
}

// The node arrays of one tree: `capacity` nodes (treemap 2 per node).
struct TreeSlot {
  int *nodestatus;
  int *bestvar;
  int *treemap;
  int *nodeclass;
  double *xbestsplit;

  // The slot that starts at node `offset` of a forest's arrays.
  TreeSlot at(std::ptrdiff_t offset) const {
    return {nodestatus + offset, bestvar + offset, treemap + 2 * offset, nodeclass + offset,
            xbestsplit + offset};
  }
};

}  // namespace forest
