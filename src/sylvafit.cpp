// Octave module sylvafit: grows a classification forest. Takes the 23
// arguments of a training call (data with one column per case, int32 labels,
// sizes, switches, the Options vector, an optional test set), checks them,
// creates the 22 result arrays zero-filled and runs the training driver once
// with pointers into them. A wrong argument count only prints a message.
#include <mex.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "argument_view.h"
#include "classRF.h"
#include "fit_arguments.h"
#include "mex_bridge.h"
#include "scratch.h"

using namespace modules;

namespace {

// The training matrix the driver may change: under addclass a private copy
// whose second half starts as a copy of the real cases (the driver refills
// it before every tree), else the caller's own array, which the driver
// leaves as it found it.
class TrainingMatrix {
 public:
  TrainingMatrix(const mxArray *x, const FitPlan &plan) : x_(dataOf<double>(x)) {
    if (!plan.addClass()) return;
    const std::size_t realCells = static_cast<std::size_t>(plan.pSize) * plan.nSize;
    copy_.resize(2 * realCells);
    std::copy(x_, x_ + realCells, copy_.begin());
    std::copy(x_, x_ + realCells, copy_.begin() + realCells);
    x_ = copy_.data();
  }

  double *data() { return x_; }

 private:
  double *x_;
  std::vector<double> copy_;
};

}  // namespace

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != kFitArgumentCount) {
    mexPrintf("Too less/many parameters: You supplied %d", nrhs);
    return;
  }
  ArrayView views[kFitArgumentCount];
  for (int i = 0; i < kFitArgumentCount; ++i) views[i] = viewOf(prhs[i]);
  FitPlan plan;
  if (const auto error = checkFitArguments(views, nlhs, plan)) raise(*error);
  std::fflush(stdout);

  const FitShapes shapes = fitResultShapes(plan);
  std::array<mxArray *, kFitResultCount> results{};
  for (int r = 0; r < kFitResultCount; ++r) results[r] = createResult(shapes[r]);
  // The driver turns the class weights into per-case weights: it works on
  // the result copies, never on the caller's arrays.
  std::copy_n(dataOf<const double>(prhs[kFitClasswt]), plan.classCount,
              dataOf<double>(results[kResClasswt]));
  std::copy_n(dataOf<const double>(prhs[kFitCutoff]), plan.classCount,
              dataOf<double>(results[kResCutoff]));

  ScratchArray<double> countts(static_cast<std::size_t>(plan.classCount) * plan.nts);
  double xtsPlaceholder = 0.0;
  int ytsPlaceholder = 0;
  double *xts = plan.testAvailable ? dataOf<double>(prhs[kFitXts]) : &xtsPlaceholder;
  int *yts = plan.testAvailable ? dataOf<int>(prhs[kFitYts]) : &ytsPlaceholder;
  int testFlag = plan.testAvailable ? 1 : 0;

  TrainingMatrix x(prhs[kFitX], plan);
  int dimx[2] = {plan.pSize, plan.nSize};
  int nclass = plan.nclass;
  int maxcat = plan.maxcat;
  int ntree = plan.ntree;
  int mtry = plan.mtry;
  int ipi = plan.ipi;
  int nodesize = plan.nodesize;
  int nrnodes = plan.nrnodes;
  int nts = plan.nts;
  std::array<int, kOptionCount> options = plan.options;
  classRF(x.data(), dimx, dataOf<int>(prhs[kFitY]), &nclass, dataOf<int>(prhs[kFitCat]), &maxcat,
          dataOf<int>(prhs[kFitSampsize]),
          // strata is read only when stratified, and then it was checked
          dataOf<int>(prhs[kFitStrata]), options.data(), &ntree, &mtry, &ipi,
          dataOf<double>(results[kResClasswt]), dataOf<double>(results[kResCutoff]), &nodesize,
          dataOf<int>(results[kResOutcl]), dataOf<int>(results[kResCounttr]),
          dataOf<double>(results[kResProx]), dataOf<double>(results[kResImpout]),
          dataOf<double>(results[kResImpSD]), dataOf<double>(results[kResImpmat]), &nrnodes,
          dataOf<int>(results[kResNdbigtree]), dataOf<int>(results[kResNodestatus]),
          dataOf<int>(results[kResBestvar]), dataOf<int>(results[kResTreemap]),
          dataOf<int>(results[kResNodeclass]), dataOf<double>(results[kResXbestsplit]),
          dataOf<double>(results[kResErrtr]), &testFlag, xts, yts, &nts, countts.get(),
          dataOf<int>(results[kResOutclts]), testFlag, dataOf<double>(results[kResProxts]),
          dataOf<double>(results[kResErrts]), dataOf<int>(results[kResInbag]), plan.verbose);
  handOver(results.data(), results.size(), nlhs, plhs);
}
