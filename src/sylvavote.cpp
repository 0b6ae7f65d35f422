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
#include "classRF.h"
#include "mex_bridge.h"
#include "vote_arguments.h"

using namespace modules;

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  std::array<ArrayView, kVoteArgumentCount> views{};
  for (int i = 0; i < std::min(nrhs, kVoteArgumentCount); ++i) views[i] = viewOf(prhs[i]);
  VotePlan plan;
  if (const auto error = checkVoteArguments(views.data(), nrhs, nlhs, plan)) raise(*error);

  const VoteShapes shapes = voteResultShapes(plan);
  std::array<mxArray *, kVoteResultCount> results{};
  for (int r = 0; r < kVoteResultCount; ++r) results[r] = createResult(shapes[r]);

  int mdim = plan.mdim;
  int ntest = plan.ntest;
  int nclass = plan.nclass;
  int maxcat = plan.maxcat;
  int nrnodes = plan.nrnodes;
  int ntree = plan.ntree;
  int keepPred = plan.keepPred;
  int proximity = plan.proximity;
  int nodes = plan.nodes;
  classForest(&mdim, &ntest, &nclass, &maxcat, &nrnodes, &ntree, dataOf<double>(prhs[0]),
              dataOf<double>(prhs[kVoteXbestsplit]), dataOf<double>(prhs[kVotePid]),
              dataOf<double>(prhs[kVoteCutoff]), dataOf<double>(results[kResCountts]),
              dataOf<int>(prhs[kVoteTreemap]), dataOf<int>(prhs[kVoteNodestatus]),
              dataOf<int>(prhs[kVoteCat]), dataOf<int>(prhs[kVoteNodeclass]),
              dataOf<int>(results[kResJts]), dataOf<int>(results[kResJet]),
              dataOf<int>(prhs[kVoteBestvar]), dataOf<int>(results[kResNodexts]),
              dataOf<int>(prhs[kVoteNdbigtree]), &keepPred, &proximity,
              dataOf<double>(results[kResProxMat]), &nodes);
  std::fflush(stdout);

  handOver(results.data(), results.size(), nlhs, plhs);
}
