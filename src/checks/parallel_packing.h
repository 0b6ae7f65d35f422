// Argument checking of sylvaparallel's "pack" and "unpack" calls:
//   packed = sylvaparallel ("pack", forest, options)
//   forest = sylvaparallel ("unpack", packed, options)
// forest is the struct "train" returns as its field `forest`, packed the
// struct "pack" returns; options gives the classes and the variables'
// categories (fields nclass and cat, as "predict" takes them).
#pragma once

#include <cstdint>
#include <optional>

#include "argument_view.h"
#include "forest_builder.h"
#include "packed_forest.h"
#include "parallel_fields.h"

namespace checks {

// A checked call: the trees to pack, or the packed trees to unpack.
struct ParallelPacking {
  parallel::ForestView trees;
  parallel::PackedView packed;
  int mdim = 0;
  int nclass = 1;
};

// The forest (argument 2) of "pack" or the packed forest of "unpack"
// (`unpacking`), and the options (argument 3).
std::optional<ArgumentError> checkParallelPacking(const StructView &forest,
                                                  const StructView &options, bool unpacking,
                                                  ParallelPacking &plan);

}  // namespace checks
