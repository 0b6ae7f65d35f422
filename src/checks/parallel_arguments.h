// Argument checking of the module sylvaparallel, the entry point of the
// parallel, seeded trainer and predictor. Its calls:
//   sylvaparallel ("train", x, y, options)           -> result struct
//   sylvaparallel ("merge", x, y, options, parts)    -> result struct
//   sylvaparallel ("predict", forest, x, options)    -> [class, votes, trees, nodes, prox]
// x holds one column per case (variables in rows), y int32 labels 1..nclass
// (ignored when unsupervised). `options` and `forest` are structs whose
// fields are viewed one by one; the checks work on those views only, so
// they run the same in Octave and in native tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "argument_view.h"
#include "forest_builder.h"

namespace modules {

constexpr const char *kParallelModule = "sylvaparallel";

// The fields of one struct argument, by name.
using FieldViews = std::map<std::string, ArrayView>;

// The fields a training options struct must hold, and nothing else.
extern const char *const kTrainingFields[];
extern const std::size_t kTrainingFieldCount;
// The fields of a forest struct.
extern const char *const kForestFields[];
extern const std::size_t kForestFieldCount;
// The fields of a prediction options struct.
extern const char *const kPredictionFields[];
extern const std::size_t kPredictionFieldCount;

// A checked training call. problem points into the viewed arrays and into
// `sampsize`; trainsAll: the tree range is the whole forest.
struct ParallelTraining {
  scalable::TrainingProblem problem;
  bool trainsAll = true;
  int classCount = 2;  // classes of the forest (2 when unsupervised)
};

// x, y and options are arguments 2, 3 and 4 of the call; the arrays the
// call will hold must fit in `availableBytes` (see available_memory.h).
std::optional<ArgumentError> checkParallelTraining(const ArrayView &x, const ArrayView &y,
                                                   const FieldViews &options,
                                                   std::uint64_t availableBytes,
                                                   ParallelTraining &plan);

// The trees of a forest struct (six arrays padded to the largest tree, as
// sylvavote takes them) after the structural checks of sylvavote, read where
// they lie. `position` names the argument in messages; mdim, nclass and cat
// describe the data.
scalable::ForestView viewForest(const FieldViews &forest, int position, const char *name, int mdim,
                                int nclass, const std::int32_t *cat);

// The same trees copied, each keeping its own nodes only.
scalable::CompactTrees readForest(const FieldViews &forest, int position, const char *name,
                                  int mdim, int nclass, const std::int32_t *cat, int firstTree);

// A part's `origin` field: its seed, forest size and digests (each 64-bit
// value as two int32 halves, high first), and back.
constexpr std::size_t kOriginLength = 7;
std::vector<std::int32_t> originOf(const scalable::ForestPart &part);

// The part struct of trees firstTree.. of a forest (as "train" returns it
// for a tree range), checked against the training call it must fit.
struct PartViews {
  FieldViews fields;
  int index;  // 1-based place in the parts list, for messages
};
std::optional<ArgumentError> readParts(const std::vector<PartViews> &parts,
                                       const ParallelTraining &plan,
                                       std::vector<scalable::ForestPart> &out);

// A checked prediction call.
struct ParallelPrediction {
  scalable::ForestView trees;  // views the forest argument's arrays
  const double *x = nullptr;
  int mdim = 0;
  int ncase = 0;
  int nclass = 0;
  const std::int32_t *cat = nullptr;
  int maxcat = 1;
  const double *cutoff = nullptr;
  int threads = 1;
  bool keepPred = false, nodes = false, proximity = false;
};

// forest, x and options are arguments 2, 3 and 4; nlhs the results asked for.
std::optional<ArgumentError> checkParallelPrediction(const FieldViews &forest, const ArrayView &x,
                                                     const FieldViews &options, int nlhs,
                                                     ParallelPrediction &plan);

}  // namespace modules
