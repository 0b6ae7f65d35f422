// The packed forest struct that sylvaparallel's "pack" returns and
// "predict" and "unpack" take: node counts per tree (`nodes`, int32), the
// split variable of every node (`variable`: uint8, uint16 or uint32), the
// three code streams (`code8`, `code16`, `code32`) and each variable's
// table of split values (`splits`, double, the tables one after another,
// `splitcount` int32 entries each).
#pragma once

#include <cstdint>

#include "packed_forest.h"
#include "parallel_fields.h"

namespace checks {

// True when a forest struct holds the packed forest's fields rather than
// the node arrays of a trained one.
bool isPackedForest(const StructView &forest);

// The trees of a packed forest struct, read where they lie, after checks
// that every descent ends at a leaf inside its tree: a tree holds an odd
// number of nodes and (nodes - 1) / 2 splits, a split's variable is one of
// 1..mdim and its code a position in that variable's table, a leaf's class
// is 0..nclass, each stream holds exactly the codes the nodes give it, and
// a categorical variable's table holds category sets of its categories. `position` and `name` name
// the struct in messages.
parallel::PackedView viewPackedForest(const StructView &forest, int position, const char *name,
                                      int mdim, int nclass, const std::int32_t *cat);

}  // namespace checks
