// Structural checks of a forest handed to the prediction module: the six
// forest arrays (one slot of nrnodes nodes per tree, treemap two entries per
// node) must describe trees whose every walk from the root ends at a leaf
// inside the slot, with valid split variables, category sets and leaf
// classes. A failed check throws `ArgumentError` naming the array, the tree
// and the node.
#pragma once

#include <cstdint>

#include "argument_checks.h"

namespace checks {

struct ForestArrays {
  const double *xbestsplit;     // nrnodes x ntree
  const std::int32_t *treemap;  // 2 x nrnodes x ntree: left, right daughter per node
  const std::int32_t *nodestatus;
  const std::int32_t *nodeclass;
  const std::int32_t *bestvar;
  const std::int32_t *ndbigtree;  // ntree
};

struct ForestShape {
  int nrnodes;
  int ntree;
  int nclass;
  int mdim;
  const std::int32_t *cat;  // mdim entries, already checked (1 or 2..32)
};

// How messages name each forest array.
struct ForestSites {
  ArgumentSite xbestsplit, treemap, nodestatus, nodeclass, bestvar, ndbigtree;
};

// What keeps a stored split value from being a category set of a variable
// with `categories` categories: a value outside the 32-bit words
// (-2^31..2^32 - 1), or a bit at or above `categories`.
enum class CategorySetFault { kNone, kNotAWord, kCategoryAbove };
CategorySetFault categorySetFault(double stored, int categories);

// Checks, for every tree t: ndbigtree(t) odd within 1..nrnodes; nodes 1 to
// ndbigtree(t) have status 1 (internal) or -1 (leaf); an internal node k has
// bestvar in 1..mdim, daughters numbered above k and at most ndbigtree(t),
// and for a categorical variable a split word of 32 bits (a value in
// -2^31..2^32 - 1) with no bit at or above cat(bestvar); a leaf has class 0..nclass (0: no vote). A
// slot whose root is empty (status 0) is reported as a forest trained without keep_forest.
void checkForest(const ForestArrays &forest, const ForestShape &shape, const ForestSites &sites);

}  // namespace checks
