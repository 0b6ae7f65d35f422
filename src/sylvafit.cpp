// Octave module sylvafit: grows a classification forest. Takes the 23
// arguments of a training call (data with one column per case, int32 labels,
// sizes, switches, the Options vector, an optional test set), checks them,
// creates the 22 result arrays zero-filled and runs the training driver once
// with pointers into them. A wrong argument count only prints a message.
#include <mex.h>

#include <array>
#include <cstdio>

#include "argument_view.h"
#include "available_memory.h"
#include "fit_arguments.h"
#include "forest_calls.h"
#include "mex_bridge.h"

using namespace checks;
using namespace host;

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != kFitArgumentCount) {
    mexPrintf("Too less/many parameters: You supplied %d", nrhs);
    return;
  }
  ArrayView views[kFitArgumentCount];
  for (int i = 0; i < kFitArgumentCount; ++i) views[i] = viewOf(prhs[i]);
  FitPlan plan;
  if (const auto error = checkFitArguments(views, nlhs, availableMemory(), plan)) raise(*error);
  std::fflush(stdout);

  runWithinMemory(kFitModule, [&] {
    const FitShapes shapes = fitResultShapes(plan);
    std::array<mxArray *, kFitResultCount> results{};
    FitResultData data{};
    // Creating the node arrays of a large forest takes seconds: a Ctrl-C
    // meanwhile is honoured between them.
    for (int r = 0; r < kFitResultCount; ++r) {
      results[r] = createResult(shapes[r]);
      data[r] = dataOf<void>(results[r]);
      if (engine::interruptRequested()) raiseInterrupt();
    }
    TrainingMatrix x(views[kFitX].doubles(), plan);
    runEngine([&] { runTraining(plan, fitInputsOf(views, plan, x.data()), data); });
    handOver(results.data(), results.size(), nlhs, plhs);
  });
}
