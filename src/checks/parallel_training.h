// Argument checking of sylvaparallel's "train" and "merge" calls:
//   sylvaparallel ("train", x, y, options)
//   sylvaparallel ("merge", x, y, options, parts)
// x holds one column per case (variables in rows), y int32 labels 1..nclass
// (not read when unsupervised), options the struct of every training
// option. Each array's class and size are checked before its values, then
// the sizes of everything the call will allocate.
#pragma once

#include <cstdint>
#include <optional>

#include "argument_view.h"
#include "forest_builder.h"
#include "parallel_fields.h"

namespace checks {

// A checked training call. problem points into the viewed arrays and into
// `sampsize`; trainsAll: the tree range is the whole forest.
struct ParallelTraining {
  parallel::TrainingProblem problem;
  bool trainsAll = true;
  bool packForest = false;  // the forest comes back packed (options.pack)
  int classCount = 2;       // classes of the forest (2 when unsupervised)
};

// x, y and options are arguments 2, 3 and 4 of the call; the arrays the
// call will hold must fit in `availableBytes` (see available_memory.h).
std::optional<ArgumentError> checkParallelTraining(const ArrayView &x, const ArrayView &y,
                                                   const StructView &options,
                                                   std::uint64_t availableBytes,
                                                   ParallelTraining &plan);

}  // namespace checks
