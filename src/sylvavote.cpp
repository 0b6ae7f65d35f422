// Octave module sylvavote: classifies cases with a forest grown by sylvafit.
// Takes 17 arguments (cases with one column per case, the forest arrays as
// sylvafit returned them, nclass, three switches, cat, maxcat), checks them,
// creates the 5 results zero-filled and runs forest prediction once. The
// module never seeds its generator: vote ties are broken by one stream that
// starts from the default seed when Octave loads the module.
#include <mex.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "argument_view.h"
#include "forest_calls.h"
#include "mex_bridge.h"
#include "vote_arguments.h"

using namespace checks;
using namespace host;

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  std::array<ArrayView, kVoteArgumentCount> views{};
  for (int i = 0; i < std::min(nrhs, kVoteArgumentCount); ++i) views[i] = viewOf(prhs[i]);
  VotePlan plan;
  if (const auto error = checkVoteArguments(views.data(), nrhs, nlhs, plan)) raise(*error);

  runWithinMemory(kVoteModule, [&] {
    const VoteShapes shapes = voteResultShapes(plan);
    std::array<mxArray *, kVoteResultCount> results{};
    VoteResultData data{};
    for (int r = 0; r < kVoteResultCount; ++r) {
      results[r] = createResult(shapes[r]);
      data[r] = dataOf<void>(results[r]);
    }
    runEngine([&] { runPrediction(plan, voteInputsOf(views.data()), data); });
    std::fflush(stdout);

    handOver(results.data(), results.size(), nlhs, plhs);
  });
}
