// Structural checks of a forest for the prediction module (see
// forest_checks.h). Node numbers in messages are 1-based, as stored.
#include "forest_checks.h"

#include <cstddef>

#include "category_set.h"
#include "forest_layout.h"

namespace checks {

namespace {

// A stored category set is one 32-bit word: training stores it as a signed
// int (negative when category 32 is in the set); its unsigned form is
// accepted too. Anything else would lose its high bits on decoding.
constexpr double kLowestWord = -2147483648.0;  // -2^31
// Exclusive, unlike the lower bound: 4294967295 is the largest value accepted.
constexpr double kWordEnd = 4294967296.0;      // 2^32

// Each split adds two nodes to a tree that starts as a lone root, so s splits give 2 * s + 1 nodes
// and an even count cannot be right. The upper bound keeps the node loop in checkForest inside the
// tree's slot.
void checkTreeSize(const ForestSites &sites, int treeSize, int nrnodes, int t) {
  if (treeSize < 1 || treeSize > nrnodes || treeSize % 2 == 0) {
    refuse(sites.ndbigtree, reason::kBadForest,
           "gives tree %d %d nodes; a tree has an odd node count in 1..nrnodes (%d)", t + 1,
           treeSize, nrnodes);
  }
}

void checkCategorySet(const ForestSites &sites, double stored, int categories, int node, int t) {
  switch (categorySetFault(stored, categories)) {
    case CategorySetFault::kNone:
      return;
    case CategorySetFault::kNotAWord:
      refuse(sites.xbestsplit, reason::kBadForest,
             "holds %.17g at node %d of tree %d, which is no 32-bit category set", stored, node,
             t + 1);
    case CategorySetFault::kCategoryAbove:
      refuse(sites.xbestsplit, reason::kBadForest,
             "holds a category set at node %d of tree %d with a category above the variable's %d",
             node, t + 1, categories);
  }
}

// Daughters numbered strictly above their parent make every step of a walk raise the node number,
// and the tree size bounds it, so a walk cannot loop or leave the slot. In a tree of 7 nodes, node
// 3 may point to 4 and 5 but not back to 2.
void checkInternalNode(const ForestArrays &f, const ForestShape &shape, const ForestSites &sites,
                       std::ptrdiff_t slot, int k, int treeSize, int t) {
  const int node = k + 1;
  // With nrnodes = 7, the second node of the third tree has slot 14 and k = 1, so it sits at 15 in
  // the node arrays and at 30 and 31 in treemap.
  const std::ptrdiff_t at = slot + k;
  const std::int32_t left = f.treemap[2 * at];
  const std::int32_t right = f.treemap[2 * at + 1];
  if (left <= node || right <= node || left > treeSize || right > treeSize) {
    refuse(sites.treemap, reason::kBadForest,
           "gives node %d of tree %d the daughters %d and %d; they must be numbered above %d "
           "and at most ndbigtree (%d)",
           node, t + 1, static_cast<int>(left), static_cast<int>(right), node, treeSize);
  }
  const std::int32_t variable = f.bestvar[at];
  // Must precede the lookup in shape.cat, which this number indexes.
  if (variable < 1 || variable > shape.mdim) {
    refuse(sites.bestvar, reason::kBadForest,
           "gives node %d of tree %d the split variable %d; variables are 1..%d", node, t + 1,
           static_cast<int>(variable), shape.mdim);
  }
  const int categories = shape.cat[variable - 1];
  // A cat entry of 1 marks a numeric variable, whose split value is a plain threshold and is not
  // restricted here.
  if (categories > 1) checkCategorySet(sites, f.xbestsplit[at], categories, node, t);
}

}  // namespace

CategorySetFault categorySetFault(double stored, int categories) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // It has to precede the decoding below, which expects a value that fits a word.
  if (!(stored >= kLowestWord && stored < kWordEnd)) return CategorySetFault::kNotAWord;
  // Category c is bit c - 1. For a variable with 3 categories the word 5 (categories 1 and 3)
  // passes, while 8 (category 4) is reported.
  if ((forest::categoryWord(stored) & ~forest::categoryMask(categories)) != 0) {
    return CategorySetFault::kCategoryAbove;
  }
  return CategorySetFault::kNone;
}

void checkForest(const ForestArrays &f, const ForestShape &shape, const ForestSites &sites) {
  // Without keep_forest every tree went into slot 1 and the other slots
  // stayed empty; slot 1 then holds the last tree, not the first.
  for (int t = 1; t < shape.ntree; ++t) {
    // Only the root's status is read, before any tree is examined, so a forest that was not kept
    // gets this explanation instead of a complaint about a node count or status.
    if (f.nodestatus[static_cast<std::ptrdiff_t>(t) * shape.nrnodes] == forest::kEmptyNode) {
      refuse(sites.nodestatus, reason::kForestNotKept,
             "holds no tree in slot %d; the forest was trained without keep_forest "
             "(Options element 7), which keeps only the last tree; train it again with "
             "keep_forest set",
             t + 1);
    }
  }
  for (int t = 0; t < shape.ntree; ++t) {
    const std::ptrdiff_t slot = static_cast<std::ptrdiff_t>(t) * shape.nrnodes;
    const int treeSize = f.ndbigtree[t];
    checkTreeSize(sites, treeSize, shape.nrnodes, t);
    // Entries of the slot past the tree's own nodes are not examined.
    for (int k = 0; k < treeSize; ++k) {
      const std::int32_t status = f.nodestatus[slot + k];
      if (status == forest::kInternalNode) {
        checkInternalNode(f, shape, sites, slot, k, treeSize, t);
      } else if (status == forest::kTerminalNode) {
        const std::int32_t leafClass = f.nodeclass[slot + k];
        if (leafClass < 0 || leafClass > shape.nclass) {
          refuse(sites.nodeclass, reason::kBadForest,
                 "gives leaf %d of tree %d the class %d; classes are 1..%d (0: no vote)", k + 1,
                 t + 1, static_cast<int>(leafClass), shape.nclass);
        }
      } else {
        refuse(sites.nodestatus, reason::kBadForest,
               "gives node %d of tree %d the status %d; a grown tree has 1 (split) or -1 (leaf) "
               "at nodes 1..ndbigtree",
               k + 1, t + 1, static_cast<int>(status));
      }
    }
  }
}

}  // namespace checks
