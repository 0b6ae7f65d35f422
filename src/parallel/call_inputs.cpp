// The shared inputs of a parallel training call (see call_inputs.h).
#include "call_inputs.h"

#include <algorithm>
#include <cstdint>

#include "forest_layout.h"
#include "rfutils.h"

namespace parallel {

using stages::Settings;

// Dependent switches count only with the switch they belong to: casewise importance needs
// importance, out-of-bag proximities need proximities, and test labels need test data.
Settings settingsFor(const TrainingProblem &p) {
  Settings s{};
  s.addClass = p.addClass;
  s.imp = p.importance;
  s.localImp = p.importance && p.localImportance;
  s.iprox = p.proximity;
  s.oobprox = p.proximity && p.oobProximity;
  s.keepf = true;
  s.replace = p.replace;
  s.stratify = p.strata != nullptr;
  s.keepInbag = p.keepInbag;
  s.mdim = p.mdim;
  s.nsample0 = p.nsample;
  // The synthetic class doubles the cases: 100 given cases make nsample 200 with 2 classes, while
  // nsample0 stays 100.
  s.nsample = p.addClass ? 2 * p.nsample : p.nsample;
  s.nclass = p.addClass ? 2 : p.nclass;
  s.ntree = p.ntree;
  s.mtry = p.mtry;
  s.ndsize = p.nodesize;
  s.testdat = p.xts != nullptr;
  s.ntest = s.testdat ? p.ntest : 0;
  s.labelts = s.testdat && p.clts != nullptr;
  s.maxcat = p.maxcat;
  std::int64_t nsum = 0;
  // The sample sizes are summed in 64 bits, so the sum itself cannot overflow an int before
  // nodeCapacity reads it.
  for (int size : p.sampsize) nsum += size;
  s.nrnodes = static_cast<int>(forest::nodeCapacity(nsum, p.nodesize));
  s.useWt = p.classwt != nullptr ? 1 : 0;
  // Trace is used as a divisor and so must not be 0. With ntree + 1, no tree number from 1 to
  // ntree is a multiple of it, and no progress line appears.
  s.trace = p.trace > 0 ? p.trace : p.ntree + 1;
  s.near = s.iprox ? s.nsample0 : 1;
  s.mimp = s.imp ? s.mdim : 1;
  s.partitionRatio = p.partitionRatio.value_or(arborgrow::kMeasuredPartitionRatio);
  s.packCaseEntries = p.packCaseEntries.value_or(true);
  return s;
}

void presortInParallel(stages::PresortedTables &tables, const Settings &s, const double *x,
                       const int *cat, parallel::TaskRunner &runner) {
  // With 100 variables and 8 threads, 100 / 32 allows 3 shares.
  const int shares = std::max(
      1,
      std::min(runner.threads(), s.mdim < kMinPresortShare ? s.mdim : s.mdim / kMinPresortShare));
  // Rounded up so that the shares cover every variable: 100 variables in 3 shares give 34 each, as
  // ranges 0..33, 34..67 and 68..99, the last cut off at mdim.
  const int share = (s.mdim + shares - 1) / shares;
  runner.forEachItem(shares, [&](int item, int) {
    const int first = item * share;
    tables.build(s, x, cat, first, std::min(s.mdim, first + share), &runner.stop());
  });
}

CallInputs::CallInputs(const TrainingProblem &p, bool presort, parallel::TaskRunner &runner)
    : s(settingsFor(p)), threads(runner.threads()) {
  if (p.addClass) {
    cl.assign(s.nsample, 1);
    std::fill(cl.begin() + s.nsample0, cl.end(), 2);
  } else {
    cl.assign(p.cl, p.cl + s.nsample);
  }
  std::vector<int> classFreq(s.nclass, 0);
  // Labels run from 1 to nclass; any other label would count outside the array.
  for (int n = 0; n < s.nsample; ++n) ++classFreq[cl[n] - 1];
  classwt.assign(s.nclass, 0.0);
  if (p.classwt != nullptr) std::copy(p.classwt, p.classwt + s.nclass, classwt.begin());
  normClassWt(cl.data(), s.nsample, s.nclass, s.useWt, classwt.data(), classFreq.data());
  if (p.cutoff != nullptr) {
    cutoff.assign(p.cutoff, p.cutoff + s.nclass);
  } else {
    // Without given cutoffs every class gets the same one, 0.25 each for 4 classes.
    cutoff.assign(s.nclass, 1.0 / s.nclass);
  }
  strata = std::make_unique<stages::StrataLists>(s, p.strata);
  if (presort && !p.addClass) {
    tables = std::make_unique<stages::PresortedTables>(s, p.cat, true);
    presortInParallel(*tables, s, p.x, p.cat, runner);
  }
}

}  // namespace parallel
