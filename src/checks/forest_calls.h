// One engine call from a checked plan and the call's arrays. The two
// modules, the native harness, the reference tool and the fuzz targets all
// reach `classRF` and `classForest` through these two functions, so the
// long pointer lists of those interfaces are written out once. Results are
// caller-owned arrays of the classes and sizes that `fitResultShapes` and
// `voteResultShapes` give, indexed by `FitResult` and `VoteResult`.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fit_arguments.h"
#include "forest_checks.h"
#include "vote_arguments.h"

namespace checks {

// The arrays a training call reads (and the training matrix it may write).
struct FitInputs {
  double *x = nullptr;              // pSize x nsample; see TrainingMatrix
  const int *y = nullptr;           // nsample class labels 1..nclass
  const int *cat = nullptr;         // pSize: 1 numeric, else category count
  const int *sampsize = nullptr;    // 1, or one per stratum when stratified
  const int *strata = nullptr;      // nSize stratum labels; read when stratified
  const double *classwt = nullptr;  // classCount; copied into the classwt result
  const double *cutoff = nullptr;   // classCount; copied into the cutoff result
  const double *xts = nullptr;      // pSize x nts, or null without a test set
  const int *yts = nullptr;         // nts, or null without a test set
  double *testVotes = nullptr;      // classCount x nts work array; null: taken
                                    // from the host for the duration of the call
};

// Data of the 22 results in `FitResult` order. The three 1 x 1 results
// nrnodes, ntree and mtry hold their shape's fill and are not passed to the
// driver: their entries may be null.
using FitResultData = std::array<void *, kFitResultCount>;

// The inputs of a checked training call from its argument views, with the
// training matrix `x` to hand to the driver (see TrainingMatrix).
FitInputs fitInputsOf(const ArrayView (&args)[kFitArgumentCount], const FitPlan &plan, double *x);

// Runs the training driver once: copies classwt and cutoff into their
// results (the driver rewrites the class weights) and passes every array.
void runTraining(const FitPlan &plan, const FitInputs &in, const FitResultData &out);

// The training matrix a call hands to the driver: under addclass a private
// copy whose second half starts as a copy of the real cases (the driver
// refills it before every tree), else the caller's own array, which the
// driver leaves as it found it.
class TrainingMatrix {
 public:
  TrainingMatrix(const double *x, const FitPlan &plan);
  double *data() { return x_; }

 private:
  double *x_;
  std::vector<double> copy_;
};

// The arrays a prediction call reads.
struct VoteInputs {
  const double *x = nullptr;          // mdim x ntest cases
  ForestArrays forest{};              // as training returned them
  const double *cutoff = nullptr;     // nclass
  const std::int32_t *cat = nullptr;  // mdim
};

// Data of the 5 results in `VoteResult` order.
using VoteResultData = std::array<void *, kVoteResultCount>;

// The inputs of a checked prediction call from its argument views.
VoteInputs voteInputsOf(const ArrayView *args);

// Runs forest prediction once.
void runPrediction(const VotePlan &plan, const VoteInputs &in, const VoteResultData &out);

}  // namespace checks
