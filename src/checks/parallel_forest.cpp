// Reading a forest struct (see parallel_forest.h).
#include "parallel_forest.h"

#include "argument_checks.h"
#include "forest_checks.h"

namespace checks {

namespace {

// Turns a struct of padded node arrays into tree views over the caller's memory, or into compact
// copies of those trees. viewForest settles the field set first, takes the tree count from
// ndbigtree and the padded tree length from nodestatus, and holds the remaining arrays to those
// two sizes. Only then do raw pointers go to checkForest, and its checked arrays to the padded
// view. readForest takes the same path and copies the outcome, so both apply identical checks.
constexpr const char *kForestFields[] = {"xbestsplit", "treemap", "nodestatus",
                                         "nodeclass",  "bestvar", "ndbigtree"};
constexpr std::size_t kForestFieldCount = sizeof(kForestFields) / sizeof(kForestFields[0]);

}  // namespace

parallel::ForestView viewForest(const StructView &forestView, int position, const char *name,
                                int mdim, int nclass, const std::int32_t *cat) {
  const FieldViews &forest =
      requireFields(forestView, kForestFields, kForestFieldCount, name, position);
  FieldSites sites(name, position);
  const ArrayView &ndbigtree = forest.at("ndbigtree");
  const ArgumentSite ndbigtreeSite = sites("ndbigtree");
  requireInt32Array(ndbigtreeSite, ndbigtree);
  // The tree count is a divisor below and is later narrowed to int, hence both bounds.
  const std::size_t ntree = ndbigtree.numel();
  if (ntree < 1 || ntree > static_cast<std::size_t>(kInt32Max)) {
    refuse(ndbigtreeSite, reason::kWrongSize, "must hold one node count per tree");
  }
  const ArrayView &nodestatus = forest.at("nodestatus");
  const ArgumentSite nodestatusSite = sites("nodestatus");
  requireInt32Array(nodestatusSite, nodestatus);
  // With 3 trees, 12 entries give 4 node slots per tree, while 13 are refused. The zero test is
  // separate because 0 % ntree is 0 and an empty array would otherwise pass.
  if (nodestatus.numel() % ntree != 0 || nodestatus.numel() == 0 ||
      nodestatus.numel() / ntree > static_cast<std::size_t>(kInt32Max)) {
    refuse(nodestatusSite, reason::kWrongSize, "must hold nrnodes x ntree (%zu trees) entries",
           ntree);
  }
  const std::uint64_t nrnodes = nodestatus.numel() / ntree;
  // Both factors are at most the int32 maximum, so the product stays below 2^62 and the doubled
  // count for treemap still fits in 64 bits.
  const std::uint64_t nodes = nrnodes * ntree;
  requireDoubleArray(sites("xbestsplit"), forest.at("xbestsplit"));
  requireElementCount(sites("xbestsplit"), forest.at("xbestsplit"), nodes, "nrnodes x ntree");
  requireInt32Array(sites("treemap"), forest.at("treemap"));
  requireElementCount(sites("treemap"), forest.at("treemap"), 2 * nodes, "2 x nrnodes x ntree");
  for (const char *perNode : {"nodeclass", "bestvar"}) {
    requireInt32Array(sites(perNode), forest.at(perNode));
    requireElementCount(sites(perNode), forest.at(perNode), nodes, "nrnodes x ntree");
  }
  const ForestArrays arrays{
      forest.at("xbestsplit").doubles(), forest.at("treemap").int32s(), nodestatus.int32s(),
      forest.at("nodeclass").int32s(),   forest.at("bestvar").int32s(), ndbigtree.int32s()};
  const ForestShape shape{static_cast<int>(nrnodes), static_cast<int>(ntree), nclass, mdim, cat};
  const ForestSites forestSites{sites("xbestsplit"), sites("treemap"), sites("nodestatus"),
                                sites("nodeclass"),  sites("bestvar"), sites("ndbigtree")};
  checkForest(arrays, shape, forestSites);
  return parallel::ForestView::padded(
      arrays.nodestatus, arrays.bestvar, arrays.nodeclass, arrays.treemap, arrays.xbestsplit,
      static_cast<std::int64_t>(nrnodes), arrays.ndbigtree, static_cast<int>(ntree));
}

parallel::CompactTrees readForest(const StructView &forest, int position, const char *name,
                                  int mdim, int nclass, const std::int32_t *cat, int firstTree) {
  // firstTree only numbers the copied trees; it selects none of them.
  return parallel::copyTrees(viewForest(forest, position, name, mdim, nclass, cat), firstTree);
}

}  // namespace checks
