// Fuzz target: the prediction module's argument and forest checks followed
// by prediction, natively (the same checking code the module runs inside
// Octave, the engine with the native host). Arguments are mostly well formed
// with forests grown from the input, now and then damaged (see HostArrays
// and ForestFixture). A call the checks accept must predict without any
// memory error (AddressSanitizer) and give results in range: every decided
// and per-tree class within 0..nclass, no more votes per case than trees,
// terminal nodes within the tree's slot, proximities within 0..1 (not a
// number without trees).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ForestFixture.h"
#include "FuzzCheck.h"
#include "HostArrays.h"
#include "forest_calls.h"
#include "forest_layout.h"
#include "vote_arguments.h"

using namespace checks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  HostArrays arrays(input);
  const int mdim = input.ConsumeIntegralInRange<int>(0, 4);
  const int ntest = input.ConsumeIntegralInRange<int>(0, 6);
  const int nrnodes = input.ConsumeIntegralInRange<int>(1, 15);
  const int ntree = input.ConsumeIntegralInRange<int>(0, 4);
  const int nclass = input.ConsumeIntegralInRange<int>(1, 4);
  std::vector<std::int32_t> cat(mdim);
  for (auto &c : cat) {
    c = input.ConsumeBool() ? forest::kNumericVariable
                            : input.ConsumeIntegralInRange<int>(2, forest::kMaxCategories);
  }
  int maxcat = 1;
  for (const auto c : cat) maxcat = c > maxcat ? c : maxcat;
  const ForestFixture forest = growForest(input, nrnodes, ntree, nclass, cat);

  std::vector<double> x(static_cast<std::size_t>(mdim) * ntest);
  for (auto &v : x) v = arrays.value();
  std::vector<double> cutoff(nclass);
  for (auto &c : cutoff) c = input.ConsumeFloatingPointInRange<double>(0.01, 1.0);

  ArrayView args[kVoteArgumentCount];
  args[kVoteX] = arrays.doubles(x, mdim, ntest);
  args[kVoteNrnodes] = arrays.scalar(arrays.count(nrnodes, nrnodes));
  args[kVoteNtree] = arrays.scalar(arrays.count(ntree, ntree));
  args[kVoteXbestsplit] = arrays.doubles(forest.xbestsplit, nrnodes, ntree);
  args[kVotePid] = arrays.doubles({1.0}, 1, 1);
  args[kVoteCutoff] = arrays.doubles(cutoff, 1, nclass);
  args[kVoteTreemap] = arrays.int32s(forest.treemap, nrnodes, 2 * ntree);
  args[kVoteNodestatus] = arrays.int32s(forest.nodestatus, nrnodes, ntree);
  args[kVoteNodeclass] = arrays.int32s(forest.nodeclass, nrnodes, ntree);
  args[kVoteBestvar] = arrays.int32s(forest.bestvar, nrnodes, ntree);
  args[kVoteNdbigtree] = arrays.int32s(forest.ndbigtree, 1, ntree);
  args[kVoteNclass] = arrays.scalar(arrays.count(nclass, nclass));
  args[kVoteKeepPred] = arrays.scalar(input.ConsumeIntegralInRange<int>(0, 1));
  args[kVoteProximity] = arrays.scalar(input.ConsumeIntegralInRange<int>(0, 1));
  args[kVoteNodes] = arrays.scalar(input.ConsumeIntegralInRange<int>(0, 1));
  args[kVoteCat] = arrays.int32s(cat, mdim, 1);
  args[kVoteMaxcat] = arrays.scalar(arrays.count(maxcat, maxcat));
  const int nrhs = input.ConsumeProbability<double>() < 0.02
                       ? input.ConsumeIntegralInRange<int>(0, kVoteArgumentCount + 1)
                       : kVoteArgumentCount;
  const int nlhs = input.ConsumeIntegralInRange<int>(0, kVoteResultCount + 1);

  VotePlan plan;
  if (const auto error = checkVoteArguments(args, nrhs, nlhs, plan)) {
    FUZZ_CHECK(error->id.rfind("sylvavote:", 0) == 0 && !error->message.empty());
    return 0;
  }
  const VoteShapes shapes = voteResultShapes(plan);
  auto jet = initialValues<int>(shapes[kResJet]);
  auto jts = initialValues<int>(shapes[kResJts]);
  auto countts = initialValues<double>(shapes[kResCountts]);
  auto proxMat = initialValues<double>(shapes[kResProxMat]);
  auto nodexts = initialValues<int>(shapes[kResNodexts]);
  runPrediction(plan, voteInputsOf(args),
                {jet.data(), jts.data(), countts.data(), proxMat.data(), nodexts.data()});

  for (const int c : jet) FUZZ_CHECK(c >= 0 && c <= plan.nclass);
  for (const int c : jts) FUZZ_CHECK(c >= 0 && c <= plan.nclass);
  for (int n = 0; n < plan.ntest; ++n) {
    double votes = 0.0;
    for (int k = 0; k < plan.nclass; ++k)
      votes += countts[k + static_cast<std::size_t>(n) * plan.nclass];
    FUZZ_CHECK(votes <= plan.ntree);
  }
  if (plan.ntree > 0) {
    for (const int node : nodexts) FUZZ_CHECK(node >= 1 && node <= plan.nrnodes);
  }
  // Without trees the shares are 0 / 0.
  for (const double p : proxMat)
    FUZZ_CHECK((p >= 0.0 && p <= 1.0) || (plan.ntree == 0 && std::isnan(p)));
  return 0;
}
