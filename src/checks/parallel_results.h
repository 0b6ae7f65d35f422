// Class and shape of every result of sylvaparallel. The results that
// sylvafit returns under the same names take sylvafit's shapes, from
// `fitResultShapes` itself, placeholders of features that are off included;
// so do the per-tree results of "predict" that sylvavote returns.
#pragma once

#include <array>

#include "argument_view.h"
#include "parallel_prediction.h"
#include "parallel_training.h"

namespace checks {

// The fields of the result of a whole-forest "train" or "merge" call after
// `forest`, in the order of the result struct.
enum ParallelResult {
  kParClasswt,
  kParOutcl,
  kParCounttr,
  kParErrtr,
  kParCountts,
  kParOutclts,
  kParErrts,
  kParImprt,
  kParImpsd,
  kParImpmat,
  kParProx,
  kParProxts,
  kParInbag,
};
constexpr int kParallelResultCount = 13;
extern const char *const kParallelResultNames[kParallelResultCount];

using ParallelShapes = std::array<ResultShape, kParallelResultCount>;

// The shapes of sylvafit's results of the same names for the problem of
// `plan` (imprt is sylvafit's impout, impsd its impSD). countts, which
// sylvafit keeps to itself, is nclass x ntest, nclass x 1 without a test
// set (sylvafit's placeholder test set of one case). A result the engine
// does not compute (a feature that is off) is created as the placeholder.
ParallelShapes parallelResultShapes(const ParallelTraining &plan);

// The part of trees first..first + trees - 1 holds impmat, prox, proxts and
// inbag as tallies over its trees in the same shapes, inbag with one column
// per tree of the part.
ParallelShapes partResultShapes(const ParallelTraining &plan, int trees);

// The five results of "predict": decided classes, votes, and the per-tree
// classes, terminal nodes and proximities when their switches are set
// (n x ntree, n x ntree, n x n as sylvavote's, also for n = 0), else 0 x 0.
enum PredictionResult {
  kPredClass,
  kPredVotes,
  kPredTreeClass,
  kPredNodes,
  kPredProx,
};
constexpr int kPredictionResultCount = 5;
using PredictionShapes = std::array<ResultShape, kPredictionResultCount>;
PredictionShapes predictionResultShapes(const ParallelPrediction &plan);

}  // namespace checks
