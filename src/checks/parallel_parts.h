// The parts of a forest that sylvaparallel's "train" returns for a tree
// range and its "merge" takes: a part holds its trees, the sums over them
// that merge needs, and its origin (the seed, the forest's size and digests
// of the training data and options), checked against the training call it
// must fit.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "forest_builder.h"
#include "parallel_fields.h"
#include "parallel_training.h"

namespace checks {

// A part's `origin` field: its seed, forest size and digests (each 64-bit
// value as two int32 halves, high first), and back.
constexpr std::size_t kOriginLength = 7;
std::vector<std::int32_t> originOf(const parallel::ForestPart &part);

// Argument 5 of "merge" as the host describes it: one struct view per
// element, in order, or nothing when it is not a cell array.
using PartsView = std::optional<std::vector<StructView>>;

// The parts in tree order, each checked against the training call `plan`.
std::optional<ArgumentError> readParts(const PartsView &parts, const ParallelTraining &plan,
                                       std::vector<parallel::ForestPart> &out);

}  // namespace checks
