// Argument checking of sylvaparallel's "predict" call:
//   [class, votes, treeClass, nodes, prox] = sylvaparallel ("predict", forest, x, options)
// forest is the struct "train" returns as its field `forest` or the packed
// struct "pack" returns, x holds one column per case, options the struct of
// the prediction switches.
#pragma once

#include <cstdint>
#include <optional>

#include "argument_view.h"
#include "forest_builder.h"
#include "packed_forest.h"
#include "parallel_fields.h"

namespace checks {

// A checked prediction call.
struct ParallelPrediction {
  bool isPacked = false;
  parallel::ForestView trees;   // views the forest argument's arrays, or
  parallel::PackedView packed;  // those of a packed forest (isPacked)
  const double *x = nullptr;
  int mdim = 0;
  int ncase = 0;
  int nclass = 0;
  const std::int32_t *cat = nullptr;
  int maxcat = 1;
  const double *cutoff = nullptr;
  int threads = 1;
  bool keepPred = false, nodes = false, proximity = false;

  // Node counts of the trees, packed or not.
  const std::vector<int> &treeSizes() const { return isPacked ? packed.sizes : trees.sizes; }
  int treeCount() const { return static_cast<int>(treeSizes().size()); }
};

// forest, x and options are arguments 2, 3 and 4.
std::optional<ArgumentError> checkParallelPrediction(const StructView &forest, const ArrayView &x,
                                                     const StructView &options,
                                                     ParallelPrediction &plan);

}  // namespace checks
