// The forest struct that sylvaparallel returns and takes: the six arrays
// sylvavote takes (xbestsplit, treemap, nodestatus, nodeclass, bestvar,
// ndbigtree), each tree padded to the largest one, checked as sylvavote
// checks its forest.
#pragma once

#include <cstdint>

#include "forest_builder.h"
#include "parallel_fields.h"

namespace checks {

// The trees of a forest struct after the structural checks of sylvavote,
// read where they lie. `position` and `name` name the struct in messages;
// mdim, nclass and cat describe the data.
parallel::ForestView viewForest(const StructView &forest, int position, const char *name, int mdim,
                                int nclass, const std::int32_t *cat);

// The same trees copied, each keeping its own nodes only, numbered from
// `firstTree` (0-based).
parallel::CompactTrees readForest(const StructView &forest, int position, const char *name,
                                  int mdim, int nclass, const std::int32_t *cat, int firstTree);

}  // namespace checks
