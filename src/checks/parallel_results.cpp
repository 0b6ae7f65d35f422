// Result shapes of sylvaparallel (see parallel_results.h).
#include "parallel_results.h"

#include "fit_arguments.h"
#include "options_layout.h"

namespace checks {

// Derives the shapes of results from a checked plan, before any result exists. Training shapes
// come from translating the plan into a FitPlan, asking fitResultShapes, and reordering the answer
// into this module's enum; a part starts from the same shapes and adjusts inbag. Prediction shapes
// follow directly from the plan's sizes and switches. The names here are matched to ParallelResult
// by position, so the two lists must keep the same order.
const char *const kParallelResultNames[kParallelResultCount] = {
    "classwt", "outcl", "counttr", "errtr", "countts", "outclts", "errts",
    "imprt",   "impsd", "impmat",  "prox",  "proxts",  "inbag"};

namespace {

// The sylvafit call that trains the same problem, as far as its result
// shapes go.
FitPlan fitPlanOf(const ParallelTraining &plan) {
  const parallel::TrainingProblem &p = plan.problem;
  FitPlan fit;
  fit.nclass = plan.classCount;
  fit.classCount = plan.classCount;
  fit.ntree = p.ntree;
  fit.nSize = p.nsample;
  fit.pSize = p.mdim;
  // An added class doubles the cases: 100 observed ones give nsample 200, while nSize stays 100.
  fit.nsample = p.addClass ? 2 * p.nsample : p.nsample;
  fit.testAvailable = p.xts != nullptr;
  // Without test data the count is 1 and not 0, so countts below still gets one column.
  fit.nts = fit.testAvailable ? p.ntest : 1;
  fit.options[forest::kAddClass] = p.addClass;
  fit.options[forest::kImportance] = p.importance;
  fit.options[forest::kLocalImportance] = p.localImportance;
  fit.options[forest::kProximity] = p.proximity;
  fit.options[forest::kKeepInbag] = p.keepInbag;
  return fit;
}

}  // namespace

ParallelShapes parallelResultShapes(const ParallelTraining &plan) {
  const FitPlan fit = fitPlanOf(plan);
  const FitShapes f = fitResultShapes(fit);
  ParallelShapes s;
  s[kParClasswt] = f[kResClasswt];
  s[kParOutcl] = f[kResOutcl];
  s[kParCounttr] = f[kResCounttr];
  s[kParErrtr] = f[kResErrtr];
  s[kParCountts] = ResultShape{false, static_cast<std::uint64_t>(fit.classCount),
                               static_cast<std::uint64_t>(fit.nts), 0.0};
  s[kParOutclts] = f[kResOutclts];
  s[kParErrts] = f[kResErrts];
  s[kParImprt] = f[kResImpout];
  s[kParImpsd] = f[kResImpSD];
  s[kParImpmat] = f[kResImpmat];
  s[kParProx] = f[kResProx];
  s[kParProxts] = f[kResProxts];
  s[kParInbag] = f[kResInbag];
  return s;
}

ParallelShapes partResultShapes(const ParallelTraining &plan, int trees) {
  ParallelShapes s = parallelResultShapes(plan);
  // A part for 50 trees of a 500-tree forest gets 50 inbag columns. With the switch off, the
  // placeholder shape must stay as it is.
  if (plan.problem.keepInbag) s[kParInbag].cols = static_cast<std::uint64_t>(trees);
  return s;
}

PredictionShapes predictionResultShapes(const ParallelPrediction &plan) {
  const std::uint64_t n = plan.ncase;
  const std::uint64_t ntree = plan.treeCount();
  auto perTree = [&](bool asked) {
    // An unrequested result is 0 x 0, whereas a requested one keeps its tree columns even with no
    // cases, as 0 x ntree.
    return asked ? ResultShape{true, n, ntree, 0.0} : ResultShape{true, 0, 0, 0.0};
  };
  PredictionShapes s;
  s[kPredClass] = ResultShape{true, n, 1, 0.0};
  s[kPredVotes] = ResultShape{false, static_cast<std::uint64_t>(plan.nclass), n, 0.0};
  s[kPredTreeClass] = perTree(plan.keepPred);
  s[kPredNodes] = perTree(plan.nodes);
  s[kPredProx] = plan.proximity ? ResultShape{false, n, n, 0.0} : ResultShape{false, 0, 0, 0.0};
  return s;
}

}  // namespace checks
