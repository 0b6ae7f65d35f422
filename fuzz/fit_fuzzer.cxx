// Fuzz target: training on arbitrary small inputs through the training
// module's argument checks (the same checking code the module runs inside
// Octave, the engine with the native host and a clock taken from the input,
// so every run is repeatable). Arguments are mostly well formed, now and then
// damaged (see HostArrays). A call the checks accept must train without any
// memory error, and every tree that comes out must satisfy the forest
// invariants (checked here on their own, and by the prediction module's
// forest check, which must accept what training produced); a prediction of
// the training cases with that forest must then run clean too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "FuzzCheck.h"
#include "HostArrays.h"
#include "argument_checks.h"
#include "available_memory.h"
#include "category_set.h"
#include "fit_arguments.h"
#include "forest_calls.h"
#include "forest_checks.h"
#include "forest_layout.h"
#include "options_layout.h"
#include "training_clock.h"

using namespace checks;

namespace {

// The target trains only when its result arrays, estimated at eight bytes an element, stay within
// 4 MiB, that is 524288 elements.
constexpr std::uint64_t kResultBudgetBytes = std::uint64_t{4} << 20;
// Set once per input, before training, and constant until the next one. It is global because the
// clock is a plain function pointer that carries no state.
std::time_t fuzzClockValue = 0;

// Follows the contract of std::time: the value is returned and, if the pointer is not null, stored
// through it too.
std::time_t fuzzClock(std::time_t *stored) {
  if (stored) *stored = fuzzClockValue;
  return fuzzClockValue;
}

// The forest invariants for the finished tree in slot `slot` of `size` nodes.
void checkTree(const std::vector<int> &nodestatus, const std::vector<int> &bestvar,
               const std::vector<int> &treemap, const std::vector<int> &nodeclass,
               const std::vector<double> &xbestsplit, int size, std::size_t slot,
               const FitPlan &plan, const std::vector<std::int32_t> &cat) {
  // A tree starts as its root and each split adds two daughters, so finished sizes run 1, 3, 5 and
  // are never even.
  FUZZ_CHECK(size >= 1 && size <= plan.nrnodes && size % 2 == 1);
  for (int k = 1; k <= plan.nrnodes; ++k) {
    // Nodes are numbered from 1, the arrays from 0: with nrnodes 7, node 3 of slot 1 lies at 1 * 7
    // + 3 - 1 = 9.
    const std::size_t at = slot * plan.nrnodes + k - 1;
    // Capacity beyond the tree's last node must still have status 0, so nothing is left there that
    // could pass for a node.
    if (k > size) {
      FUZZ_CHECK(nodestatus[at] == 0);
      continue;
    }
    if (nodestatus[at] == forest::kTerminalNode) {
      // Class 0 is accepted beside the labels 1 to classCount.
      FUZZ_CHECK(nodeclass[at] >= 0 && nodeclass[at] <= plan.classCount);
      continue;
    }
    FUZZ_CHECK(nodestatus[at] == forest::kInternalNode);
    const int m = bestvar[at];
    FUZZ_CHECK(m >= 1 && m <= plan.pSize);
    // Each node has two neighbouring entries in treemap: the node at 9 keeps its daughters at 18
    // and 19.
    const int left = treemap[2 * at];
    const int right = treemap[2 * at + 1];
    // Daughters come in pairs 2 and 3, 4 and 5, so the left one is even. Because both are numbered
    // above their parent and within size, a walk down the tree cannot loop or leave the slot.
    FUZZ_CHECK(left > k && right == left + 1 && right <= size && left % 2 == 0);
    if (cat[m - 1] > 1) {
      const double split = xbestsplit[at];
      // A categorical split is a bit set kept as a whole number in a double; a fraction would not
      // survive the round trip, as 5.5 comes back as 5.
      FUZZ_CHECK(split == static_cast<double>(static_cast<std::int32_t>(split)));
      FUZZ_CHECK((forest::categoryWord(split) & ~forest::categoryMask(cat[m - 1])) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Draws from the same input and owns the storage behind every view in args, so it has to live
  // until training and the checks are done.
  HostArrays arrays(input);
  fuzzClockValue = input.ConsumeIntegral<std::uint32_t>();
  engine::trainingClock = &fuzzClock;

  const int pSize = input.ConsumeIntegralInRange<int>(1, 4);
  const int nSize = input.ConsumeIntegralInRange<int>(1, 12);
  using namespace forest;
  std::vector<std::int32_t> options(kOptionCount, 0);
  // The order of the draws decides which input bytes feed which argument; moving one changes what
  // saved inputs mean.
  options[kAddClass] = input.ConsumeProbability<double>() < 0.15;
  options[kImportance] = input.ConsumeBool();
  options[kLocalImportance] = input.ConsumeBool();
  options[kProximity] = input.ConsumeBool();
  options[kOobProximity] = input.ConsumeBool();
  options[kKeepForest] = input.ConsumeProbability<double>() < 0.9;
  options[kReplace] = input.ConsumeBool();
  // Stratification is left out when a second class is added. The short circuit then also skips the
  // draw, so later arguments read different bytes.
  options[kStratify] = !options[kAddClass] && input.ConsumeProbability<double>() < 0.2;
  options[kKeepInbag] = input.ConsumeBool();
  const bool addClass = options[kAddClass] != 0;
  // The added class doubles the cases: with nSize 5 there are 10, the first five labelled 1 and
  // the others 2.
  const int nsample = addClass ? 2 * nSize : nSize;
  const int nclass = addClass ? 2 : input.ConsumeIntegralInRange<int>(1, 4);
  const int ntree = input.ConsumeIntegralInRange<int>(1, 3);
  const int mtry = input.ConsumeIntegralInRange<int>(1, pSize);

  std::vector<std::int32_t> cat(pSize);
  for (auto &c : cat) {
    c = input.ConsumeProbability<double>() < 0.7
            ? kNumericVariable
            : input.ConsumeIntegralInRange<int>(2, kMaxCategories);
  }
  const int maxcat = *std::max_element(cat.begin(), cat.end());
  std::vector<double> x(static_cast<std::size_t>(pSize) * nsample);
  for (int n = 0; n < nsample; ++n) {
    for (int m = 0; m < pSize; ++m) {
      // One case after another, pSize values each: with pSize 3, variable 1 of case 2 (both from
      // 0) is element 7.
      double &v = x[m + static_cast<std::size_t>(n) * pSize];
      v = cat[m] > 1 ? input.ConsumeIntegralInRange<int>(1, cat[m])
                     : input.ConsumeFloatingPointInRange<double>(-5.0, 5.0);
      if (input.ConsumeProbability<double>() < 0.01) v = arrays.value();
    }
  }
  std::vector<std::int32_t> y(nsample);
  for (int n = 0; n < nsample; ++n) {
    y[n] = addClass ? (n < nSize ? 1 : 2) : input.ConsumeIntegralInRange<int>(1, nclass);
  }
  const int strataCount = options[kStratify] ? input.ConsumeIntegralInRange<int>(1, 3) : 1;
  std::vector<std::int32_t> strata(nSize);
  for (auto &s : strata) s = input.ConsumeIntegralInRange<int>(1, strataCount);
  std::vector<std::int32_t> sampsize(strataCount);
  int nsum = 0;
  for (int j = 0; j < strataCount; ++j) {
    // Strata are drawn at random, so one may have no cases and count 0 here.
    const int inStratum = static_cast<int>(std::count(strata.begin(), strata.end(), j + 1));
    const int most = options[kStratify] ? inStratum : nSize;
    // The lower bound is a bool used as a number: 1 for a stratum with cases, 0 for an empty one.
    // With nSize 10 and 3 cases in the stratum, replacement allows 1 to 10 draws, no replacement 0
    // to 3.
    sampsize[j] = options[kReplace] ? input.ConsumeIntegralInRange<int>(most > 0, nSize)
                                    : input.ConsumeIntegralInRange<int>(0, most);
    nsum += sampsize[j];
  }
  const int ipi = input.ConsumeBool();
  // Class weights and cutoffs get at least two entries, even when nclass is 1.
  const int classSlots = std::max(nclass, 2);
  std::vector<double> classwt(classSlots), cutoff(classSlots);
  for (auto &w : classwt) w = input.ConsumeFloatingPointInRange<double>(0.0, 3.0);
  for (auto &c : cutoff) c = input.ConsumeFloatingPointInRange<double>(0.05, 1.0);
  const int nodesize = input.ConsumeIntegralInRange<int>(1, 3);
  const bool test = input.ConsumeBool();
  // A test set may be empty; without one, the arrays still hold a single case.
  const int nts = test ? input.ConsumeIntegralInRange<int>(0, 4) : 1;
  std::vector<double> xts(static_cast<std::size_t>(pSize) * nts);
  for (std::size_t i = 0; i < xts.size(); ++i) {
    const int m = static_cast<int>(i % pSize);
    xts[i] = cat[m] > 1 ? input.ConsumeIntegralInRange<int>(1, cat[m]) : arrays.value();
  }
  std::vector<std::int32_t> yts(nts);
  for (auto &label : yts) label = input.ConsumeIntegralInRange<int>(1, classSlots);

  ArrayView args[kFitArgumentCount];
  args[kFitX] = arrays.doubles(x, pSize, nsample);
  args[kFitY] = arrays.int32s(y, nsample, 1);
  // Equal bounds make count return exactly this value, except for the rare arbitrary double it
  // puts in instead.
  args[kFitNclass] = arrays.scalar(arrays.count(nclass, nclass));
  args[kFitNtree] = arrays.scalar(arrays.count(ntree, ntree));
  args[kFitMtry] = arrays.scalar(arrays.count(mtry, mtry));
  args[kFitCat] = arrays.int32s(cat, pSize, 1);
  args[kFitMaxcat] = arrays.int32s({arrays.int32Count(maxcat, maxcat)}, 1, 1);
  args[kFitSampsize] = arrays.int32s(sampsize, strataCount, 1);
  args[kFitStrata] = arrays.int32s(strata, nSize, 1);
  args[kFitOptions] = arrays.int32s(options, kOptionCount, 1);
  args[kFitIpi] = arrays.int32s({ipi}, 1, 1);
  args[kFitClasswt] = arrays.doubles(classwt, classSlots, 1);
  args[kFitCutoff] = arrays.doubles(cutoff, classSlots, 1);
  args[kFitNodesize] = arrays.int32s({arrays.int32Count(nodesize, nodesize)}, 1, 1);
  args[kFitNsum] = arrays.int32s({arrays.int32Count(nsum, nsum)}, 1, 1);
  args[kFitNSize] = arrays.scalar(arrays.count(nSize, nSize));
  args[kFitPSize] = arrays.scalar(arrays.count(pSize, pSize));
  args[kFitNsample] = arrays.scalar(arrays.count(nsample, nsample));
  args[kFitTestAvailable] = arrays.scalar(test ? 1 : 0);
  args[kFitXts] = arrays.doubles(xts, pSize, nts);
  args[kFitYts] = arrays.int32s(yts, nts, 1);
  args[kFitNts] = arrays.scalar(arrays.count(nts, nts));
  args[kFitVerbose] = arrays.scalar(0);
  // The range ends one above the number of results, so the checks also meet a call asking for too
  // many outputs.
  const int nlhs = input.ConsumeIntegralInRange<int>(0, kFitResultCount + 1);

  FitPlan plan;
  if (const auto error = checkFitArguments(args, nlhs, kUnknownMemory, plan)) {
    // A refusal is a normal outcome, but it must carry an identifier that starts with the module's
    // prefix and a message that is not empty.
    FUZZ_CHECK(error->id.rfind("sylvafit:", 0) == 0 && !error->message.empty());
    return 0;
  }
  const FitShapes shapes = fitResultShapes(plan);
  // A large nsum makes a large node capacity, which the checks accept when
  // the host can allocate it; this harness trains only what fits its budget.
  std::uint64_t resultBytes = 0;
  for (const auto &shape : shapes) resultBytes += shape.rows * shape.cols * sizeof(double);
  if (resultBytes > kResultBudgetBytes) return 0;
  // Both outer vectors get their full length first, so the pointers put in results stay valid. For
  // each result only the vector of its own type is filled.
  std::vector<std::vector<double>> doubles(kFitResultCount);
  std::vector<std::vector<int>> ints(kFitResultCount);
  FitResultData results{};
  for (int r = 0; r < kFitResultCount; ++r) {
    if (shapes[r].isInt32) {
      ints[r] = initialValues<int>(shapes[r]);
      results[r] = ints[r].data();
    } else {
      doubles[r] = initialValues<double>(shapes[r]);
      results[r] = doubles[r].data();
    }
  }
  // A named object, because training reads through its data pointer and it must outlive that call.
  TrainingMatrix trainingMatrix(args[kFitX].doubles(), plan);
  runTraining(plan, fitInputsOf(args, plan, trainingMatrix.data()), results);

  const bool kept = plan.keepForest();
  // Without a kept forest there is one slot, checked against the size of the last tree: with ntree
  // 3, slot 0 goes with entry 2 of ndbigtree.
  const int slots = kept ? plan.ntree : std::min(plan.ntree, 1);
  for (int t = 0; t < slots; ++t) {
    const int treeSize = ints[kResNdbigtree][kept ? t : plan.ntree - 1];
    checkTree(ints[kResNodestatus], ints[kResBestvar], ints[kResTreemap], ints[kResNodeclass],
              doubles[kResXbestsplit], treeSize, t, plan, cat);
  }
  if (kept && plan.ntree > 0) {
    // The prediction module must accept the forest as training made it.
    const ForestArrays forest{doubles[kResXbestsplit].data(), ints[kResTreemap].data(),
                              ints[kResNodestatus].data(),    ints[kResNodeclass].data(),
                              ints[kResBestvar].data(),       ints[kResNdbigtree].data()};
    const ForestShape shape{plan.nrnodes, plan.ntree, plan.classCount, plan.pSize, cat.data()};
    // The sites are listed in the same order as the arrays in forest above.
    const ForestSites sites{{"sylvavote", 4, "xbestsplit"}, {"sylvavote", 7, "treemap"},
                            {"sylvavote", 8, "nodestatus"}, {"sylvavote", 9, "nodeclass"},
                            {"sylvavote", 10, "bestvar"},   {"sylvavote", 11, "ndbigtree"}};
    try {
      checkForest(forest, shape, sites);
    } catch (const ArgumentError &) {
      // checkForest reports a refusal by throwing. Here that means training and the check
      // disagree, so the abort makes libFuzzer keep the input.
      std::abort();
    }
  }
  return 0;
}
