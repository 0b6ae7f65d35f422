// One engine call from a checked plan and the call's arrays (see
// forest_calls.h).
#include "forest_calls.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "classRF.h"
#include "scratch.h"

namespace checks {

namespace {

// The engine's interfaces take int arrays; the host's int32 arrays are the
// same type on every platform the modules build for.
static_assert(std::is_same<int, std::int32_t>::value, "int32 arrays are passed as int");

// The engine interfaces take every array non-const, inputs included; it
// writes only its results and the training matrix.
template <typename T>
T *writable(const T *input) {
  return const_cast<T *>(input);
}

template <typename T>
T *as(void *result) {
  return static_cast<T *>(result);
}

}  // namespace

void runTraining(const FitPlan &plan, const FitInputs &in, const FitResultData &out) {
  std::copy_n(in.classwt, plan.classCount, as<double>(out[kResClasswt]));
  std::copy_n(in.cutoff, plan.classCount, as<double>(out[kResCutoff]));

  ScratchArray<double> hostTestVotes(
      in.testVotes == nullptr ? static_cast<std::size_t>(plan.classCount) * plan.nts : 0);
  double *testVotes = in.testVotes != nullptr ? in.testVotes : hostTestVotes.get();
  // Without a test set the driver reads neither array.
  double xtsPlaceholder = 0.0;
  int ytsPlaceholder = 0;
  double *xts = plan.testAvailable ? writable(in.xts) : &xtsPlaceholder;
  int *yts = plan.testAvailable ? writable(in.yts) : &ytsPlaceholder;
  int testFlag = plan.testAvailable ? 1 : 0;
  const int labelledTest = plan.testAvailable && plan.testLabelled ? 1 : 0;

  // The driver takes its counts by address.
  FitPlan p = plan;
  int dimx[2] = {p.pSize, p.nSize};
  classRF(in.x, dimx, writable(in.y), &p.nclass, writable(in.cat), &p.maxcat, writable(in.sampsize),
          writable(in.strata), p.options.data(), &p.ntree, &p.mtry, &p.ipi,
          as<double>(out[kResClasswt]), as<double>(out[kResCutoff]), &p.nodesize,
          as<int>(out[kResOutcl]), as<int>(out[kResCounttr]), as<double>(out[kResProx]),
          as<double>(out[kResImpout]), as<double>(out[kResImpSD]), as<double>(out[kResImpmat]),
          &p.nrnodes, as<int>(out[kResNdbigtree]), as<int>(out[kResNodestatus]),
          as<int>(out[kResBestvar]), as<int>(out[kResTreemap]), as<int>(out[kResNodeclass]),
          as<double>(out[kResXbestsplit]), as<double>(out[kResErrtr]), &testFlag, xts, yts, &p.nts,
          testVotes, as<int>(out[kResOutclts]), labelledTest, as<double>(out[kResProxts]),
          as<double>(out[kResErrts]), as<int>(out[kResInbag]), p.verbose);
}

FitInputs fitInputsOf(const ArrayView (&args)[kFitArgumentCount], const FitPlan &plan, double *x) {
  FitInputs in;
  in.x = x;
  in.y = args[kFitY].int32s();
  in.cat = args[kFitCat].int32s();
  in.sampsize = args[kFitSampsize].int32s();
  in.strata = args[kFitStrata].int32s();
  in.classwt = args[kFitClasswt].doubles();
  in.cutoff = args[kFitCutoff].doubles();
  if (plan.testAvailable) {
    in.xts = args[kFitXts].doubles();
    in.yts = args[kFitYts].int32s();
  }
  return in;
}

// Without addclass the driver leaves the caller's matrix as it found it.
TrainingMatrix::TrainingMatrix(const double *x, const FitPlan &plan) : x_(writable(x)) {
  if (!plan.addClass()) return;
  const std::size_t realCells = static_cast<std::size_t>(plan.pSize) * plan.nSize;
  copy_.resize(2 * realCells);
  std::copy(x_, x_ + realCells, copy_.begin());
  std::copy(x_, x_ + realCells, copy_.begin() + realCells);
  x_ = copy_.data();
}

VoteInputs voteInputsOf(const ArrayView *args) {
  VoteInputs in;
  in.x = args[kVoteX].doubles();
  in.forest = forestArraysOf(args);
  in.cutoff = args[kVoteCutoff].doubles();
  in.cat = args[kVoteCat].int32s();
  return in;
}

void runPrediction(const VotePlan &plan, const VoteInputs &in, const VoteResultData &out) {
  VotePlan p = plan;
  // Part of the interface, not read by prediction.
  double pid = 0.0;
  const ForestArrays &f = in.forest;
  classForest(&p.mdim, &p.ntest, &p.nclass, &p.maxcat, &p.nrnodes, &p.ntree, writable(in.x),
              writable(f.xbestsplit), &pid, writable(in.cutoff), as<double>(out[kResCountts]),
              writable(f.treemap), writable(f.nodestatus), writable(in.cat), writable(f.nodeclass),
              as<int>(out[kResJts]), as<int>(out[kResJet]), writable(f.bestvar),
              as<int>(out[kResNodexts]), writable(f.ndbigtree), &p.keepPred, &p.proximity,
              as<double>(out[kResProxMat]), &p.nodes);
}

}  // namespace checks
