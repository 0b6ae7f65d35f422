// Argument checking of sylvaparallel's training calls (see
// parallel_training.h).
#include "parallel_training.h"

#include <cmath>
#include <utility>
#include <vector>

#include "argument_checks.h"
#include "forest_layout.h"
#include "parallel_results.h"

namespace checks {

namespace {

// Turns the raw views of one training call into a ParallelTraining plan, or into the first error
// met. The helpers each check one group of options, leaving through refuse on a bad value and
// otherwise returning the value or storing it in plan.problem. checkParallelTraining runs them in
// a fixed order, because later checks read what earlier ones stored: the case and variable counts,
// the unsupervised flag, nodesize and the class count. The plan keeps pointers into the viewed
// arrays rather than copies of them, so those arrays must outlive it.
constexpr const char *kModule = kParallelModule;

// The fields a training options struct must hold, and nothing else.
constexpr const char *kTrainingFields[] = {
    "nclass",    "cat",     "ntree",     "mtry",         "nodesize",   "replace",
    "sampsize",  "strata",  "classwt",   "cutoff",       "importance", "localImp",
    "proximity", "oobProx", "keepInbag", "unsupervised", "xtest",      "ytest",
    "seed",      "trees",   "threads",   "trace"};
// Derived from the table, so a field added there is required without a second edit.
constexpr std::size_t kTrainingFieldCount = sizeof(kTrainingFields) / sizeof(kTrainingFields[0]);

// The fields the options may leave out: seconds after which a whole
// forest's training prints its progress (left out: never), and whether a
// whole forest comes back packed (left out: not).
constexpr const char *kProgressField = "progress";
constexpr const char *kPackField = "pack";

// options.progress: a number of seconds, 0 or more.
double readProgressSeconds(FieldSites &sites, const ArrayView &view) {
  const ArgumentSite site = sites(kProgressField);
  requireDoubleArray(site, view);
  if (view.numel() != 1) {
    refuse(site, reason::kWrongSize, "must be a scalar, not a %zu x %zu array", view.rows,
           view.cols);
  }
  const double seconds = view.doubles()[0];
  // Written as a negated >= so that NaN, which fails every comparison, is refused along with
  // negative numbers; isfinite turns away infinity.
  if (!(seconds >= 0) || !std::isfinite(seconds)) {
    refuse(site, reason::kBadValue, "is %g; it must be a finite number of seconds, 0 or more",
           seconds);
  }
  return seconds;
}

// Seeds are whole numbers that a double holds exactly.
constexpr double kLargestSeed = 9007199254740992.0;  // 2^53

std::uint64_t readSeed(const ArgumentSite &site, const ArrayView &view) {
  // Comes before the class branches because each of them reads one element through the data
  // pointer; an empty array has numel 0 and stops here.
  if (view.complex || view.sparse || view.numel() != 1) {
    refuse(site, reason::kWrongSize, "must be one real number");
  }
  // Every uint64 value is a valid seed, so seeds above 2^53 can be given exactly in this class.
  if (view.hostClass == HostClass::kUInt64) return *static_cast<const std::uint64_t *>(view.data);
  if (view.hostClass == HostClass::kInt64) {
    const std::int64_t value = *static_cast<const std::int64_t *>(view.data);
    // Must precede the cast: -1 would otherwise wrap to 2^64 - 1 and pass as a huge seed.
    if (value < 0) refuse(site, reason::kBadValue, "is negative; a seed is a whole number >= 0");
    return static_cast<std::uint64_t>(value);
  }
  if (view.hostClass != HostClass::kDouble) {
    refuse(site, reason::kWrongClass, "must be a double, int64 or uint64 scalar");
  }
  const double value = *view.doubles();
  // NaN fails the first comparison, 3.5 differs from its floor 3, and 2^53 itself is still
  // accepted. Past this line the cast to an integer loses nothing.
  if (!(value >= 0.0 && value <= kLargestSeed && value == std::floor(value))) {
    refuse(site, reason::kBadValue, "is %g; a seed is a whole number in 0..2^53", value);
  }
  return static_cast<std::uint64_t>(value);
}

// Empty, or a double vector of `count` class weights.
bool readClassWeights(const ArgumentSite &site, const ArrayView &classwt, int count) {
  requireDoubleArray(site, classwt);
  // An empty array returns before the count check; false tells the caller to leave the problem's
  // weight pointer as it was.
  if (classwt.numel() == 0) return false;
  requireElementCount(site, classwt, count, "one per class, or none");
  checkClassWeights(site, classwt);
  return true;
}

// Fills the strata pointer and draw counts of the problem. Reads nsample, addClass, replace and
// nodesize from it, so the caller must have set all four.
void checkSampling(FieldSites &sites, const FieldViews &o, ParallelTraining &plan) {
  parallel::TrainingProblem &p = plan.problem;
  const ArgumentSite sampsizeSite = sites("sampsize");
  const ArrayView &sampsize = o.at("sampsize");
  requireInt32Array(sampsizeSite, sampsize);
  const ArrayView &strata = o.at("strata");
  const ArgumentSite strataSite = sites("strata");
  requireInt32Array(strataSite, strata);
  // The presence of labels is the only switch for stratified sampling; there is no separate flag.
  const bool stratified = strata.numel() > 0;
  if (stratified && p.addClass) {
    refuse(strataSite, reason::kBadOptions,
           "is given for unsupervised training, which cannot be stratified");
  }
  // Without strata there is a single pool of cases. Unsupervised training doubles it with as many
  // synthetic cases: 100 columns of x give 200 to draw from.
  std::vector<std::int64_t> available{p.nsample * (p.addClass ? 2LL : 1LL)};
  if (stratified) {
    requireElementCount(strataSite, strata, p.nsample, "one stratum label per case, or none");
    // The number of strata comes from the length of sampsize, not from the labels, so the labels
    // are counted against it below.
    const std::size_t nstrata = sampsize.numel();
    if (nstrata < 1) {
      refuse(sampsizeSite, reason::kWrongSize,
             "is empty; stratified sampling needs one count per stratum");
    }
    available = countStrata(strataSite, strata, nstrata);
    p.strata = strata.int32s();
  } else {
    // Exactly one count keeps the loop below at j = 0, matching the single entry in available.
    requireElementCount(sampsizeSite, sampsize, 1, "one draw count without strata");
  }
  // Summed in 64 bits, since each count fits an int but the total may not: two strata of
  // 2,000,000,000 draws make 4,000,000,000.
  std::int64_t nsum = 0;
  for (std::size_t j = 0; j < sampsize.numel(); ++j) {
    const int draws = sampsize.int32s()[j];
    checkDrawCount(sampsizeSite, draws, j, available[j], p.replace, stratified);
    nsum += draws;
    p.sampsize.push_back(draws);
  }
  // Counts of 3 and 4 sum to 7 and are refused for a nodesize of 10; a sum equal to nodesize
  // passes.
  if (nsum < p.nodesize) {
    refuse(sampsizeSite, reason::kBadValue,
           "sums to %lld; it must be at least nodesize (%d), or a tree has no room for a split",
           static_cast<long long>(nsum), p.nodesize);
  }
  if (forest::nodeCapacity(nsum, p.nodesize) > kInt32Max) {
    refuse(sampsizeSite, reason::kTooLarge, "gives a node capacity beyond the int32 range");
  }
}

// Fills the test pointers and ntest. Needs mdim, nsample and classCount already set, and the
// categories already checked against x.
void checkTestSet(FieldSites &sites, const FieldViews &o, const ArrayView &cat,
                  ParallelTraining &plan) {
  parallel::TrainingProblem &p = plan.problem;
  const ArgumentSite xtestSite = sites("xtest");
  const ArrayView &xtest = o.at("xtest");
  requireDoubleArray(xtestSite, xtest);
  const ArgumentSite ytestSite = sites("ytest");
  const ArrayView &ytest = o.at("ytest");
  requireInt32Array(ytestSite, ytest);
  // No test cases is a valid call and leaves the test fields at their defaults, but labels without
  // cases are refused rather than ignored.
  if (xtest.numel() == 0) {
    if (ytest.numel() != 0) refuse(ytestSite, reason::kWrongSize, "is given without xtest");
    return;
  }
  // Added in 64 bits so that the sum itself cannot overflow an int. The bound also makes the later
  // cast of the column count to int exact.
  if (xtest.cols + static_cast<std::uint64_t>(p.nsample) > static_cast<std::uint64_t>(kInt32Max)) {
    refuse(xtestSite, reason::kTooLarge, "holds too many cases");
  }
  // The expected column count is the array's own, so only the row count is really constrained
  // here.
  requireShape(xtestSite, xtest, p.mdim, xtest.cols, "one row per variable of x");
  checkCaseValues(xtestSite, xtest, xtest.cols, cat.int32s(), false);
  p.xts = xtest.doubles();
  p.ntest = static_cast<int>(xtest.cols);
  // Unlabelled test cases are allowed; the label pointer then stays unset while the cases are
  // kept.
  if (ytest.numel() == 0) return;
  requireElementCount(ytestSite, ytest, xtest.cols, "one label per test case, or none");
  checkLabels(ytestSite, ytest, plan.classCount);
  p.clts = ytest.int32s();
}

// Each array whose size is known before training must be allocatable, and
// all of them together (the forest itself, whose size the growing decides,
// aside) must fit in the memory available: the results, in the shapes
// parallelResultShapes gives them, and the working tables beside them.
void checkAllocations(const ParallelTraining &plan, std::uint64_t availableBytes) {
  const ParallelShapes shapes = parallelResultShapes(plan);
  requireAllocatableResults(kModule, shapes.data(), kParallelResultNames, kParallelResultCount);
  std::uint64_t needed = 0;
  for (const ResultShape &shape : shapes) needed = addBytes(needed, resultBytes(shape));
  // Checks one working table on its own, then adds its bytes to the running total, which the
  // lambda changes by reference.
  auto take = [&](const char *what, std::uint64_t elements, std::size_t elementSize) {
    requireAllocatable(kModule, what, elements, elementSize);
    needed = addBytes(needed, byteCount(elements, elementSize));
  };
  const parallel::TrainingProblem &p = plan.problem;
  const std::uint64_t cases = p.addClass ? 2ULL * p.nsample : p.nsample;
  const std::uint64_t classes = plan.classCount;
  take("vote tallies", elementCount(classes, cases), sizeof(double));
  take("test vote tallies", elementCount(classes + 1, p.ntest), sizeof(double));
  // The 3ULL makes the product 64-bit, as three times a large mdim could overflow an int. Ten
  // variables and 100 cases give 3000 entries, or 12,000 bytes.
  take("presorted tables", elementCount(3ULL * p.mdim, cases), sizeof(std::int32_t));
  requireMemory(kModule, "the results and working tables of this call", needed, availableBytes);
}

}  // namespace

// Errors thrown by the checks are caught and returned, and plan is written only after the last
// check, so a refused call leaves it unchanged. Exceptions of other types pass through to the
// caller.
std::optional<ArgumentError> checkParallelTraining(const ArrayView &x, const ArrayView &y,
                                                   const StructView &optionsView,
                                                   std::uint64_t availableBytes,
                                                   ParallelTraining &plan) {
  try {
    // A copy, because the optional fields are erased from it below and the caller's view must stay
    // whole.
    StructView required = optionsView;
    std::optional<ArrayView> progress, pack;
    for (auto [name, field] :
         {std::pair{kProgressField, &progress}, std::pair{kPackField, &pack}}) {
      if (required && required->count(name) != 0) {
        *field = required->at(name);
        // The required table admits no other field, so an optional one left in place would be
        // refused as unknown.
        required->erase(name);
      }
    }
    const FieldViews &options =
        requireFields(required, kTrainingFields, kTrainingFieldCount, "options", kPositionOptions);
    FieldSites sites("options", kPositionOptions);
    ParallelTraining out;
    parallel::TrainingProblem &p = out.problem;
    if (progress) p.progressAfterSeconds = readProgressSeconds(sites, *progress);

    const ArgumentSite xSite{kModule, kPositionX, "x"};
    requireDoubleArray(xSite, x);
    // Columns stop at half the int32 range because unsupervised training doubles the cases:
    // 1,073,741,823 columns become 2,147,483,646, which still fits. The casts to int below rely on
    // these bounds.
    if (x.rows < 1 || x.cols < 1 || x.rows > static_cast<std::size_t>(kInt32Max) ||
        x.cols > static_cast<std::size_t>(kInt32Max / 2)) {
      refuse(xSite, reason::kWrongSize,
             "is %zu x %zu; it needs at least one variable (row) and one case (column)", x.rows,
             x.cols);
    }
    p.x = x.doubles();
    p.mdim = static_cast<int>(x.rows);
    p.nsample = static_cast<int>(x.cols);

    // Read ahead of the labels and class count, since it decides whether y is looked at and
    // whether nclass has any effect.
    p.addClass = readFlag(sites("unsupervised"), options.at("unsupervised"));
    const int nclass = readScalarCount(sites("nclass"), options.at("nclass"));
    if (!p.addClass && nclass < 2) {
      refuse(sites("nclass"), reason::kBadValue,
             "is %d; supervised training needs two classes or more", nclass);
    }
    out.classCount = p.addClass ? 2 : nclass;
    p.nclass = out.classCount;
    if (!p.addClass) {
      const ArgumentSite ySite{kModule, kPositionY, "y"};
      checkLabelVector(ySite, y, x.cols, "one label per column of x", nclass);
      p.cl = y.int32s();
    }

    const ArrayView &cat = checkCategories(sites, options, xSite, x, true, p.maxcat);
    p.cat = cat.int32s();

    p.ntree = readAtLeast(sites("ntree"), options.at("ntree"), 1);
    p.mtry = readAtLeast(sites("mtry"), options.at("mtry"), 1);
    if (p.mtry > p.mdim) {
      refuse(sites("mtry"), reason::kBadValue, "is %d; it must not exceed the %d variables", p.mtry,
             p.mdim);
    }
    p.nodesize = readAtLeast(sites("nodesize"), options.at("nodesize"), 1);
    p.replace = readFlag(sites("replace"), options.at("replace"));
    p.importance = readFlag(sites("importance"), options.at("importance"));
    p.localImportance = readFlag(sites("localImp"), options.at("localImp"));
    if (p.localImportance && !p.importance) {
      refuse(sites("localImp"), reason::kBadOptions,
             "needs importance: casewise importance comes from the permutation step");
    }
    p.proximity = readFlag(sites("proximity"), options.at("proximity"));
    p.oobProximity = readFlag(sites("oobProx"), options.at("oobProx"));
    p.keepInbag = readFlag(sites("keepInbag"), options.at("keepInbag"));
    // Placed after replace and nodesize are stored, because the draw counts are judged against
    // both.
    checkSampling(sites, options, out);

    if (readClassWeights(sites("classwt"), options.at("classwt"), out.classCount)) {
      p.classwt = options.at("classwt").doubles();
    }
    p.cutoff = readCutoffs(sites, options, out.classCount);
    checkTestSet(sites, options, cat, out);

    p.seed = readSeed(sites("seed"), options.at("seed"));
    const ArgumentSite treesSite = sites("trees");
    const ArrayView &trees = options.at("trees");
    if (trees.hostClass != HostClass::kDouble || trees.complex || trees.sparse) {
      refuse(treesSite, reason::kWrongClass, "must be a real double [first last]");
    }
    requireElementCount(treesSite, trees, 2, "[first last]");
    const double first = trees.doubles()[0];
    const double last = trees.doubles()[1];
    // NaN fails these comparisons too. The upper bound refers to ntree, which must be read
    // earlier, and ensures that both casts below fit an int.
    if (!(first >= 1 && first <= last && last <= p.ntree && first == std::floor(first) &&
          last == std::floor(last))) {
      refuse(treesSite, reason::kBadValue,
             "is [%g %g]; it must be whole tree numbers with 1 <= first <= last <= ntree (%d)",
             first, last, p.ntree);
    }
    // The option counts trees from 1, the problem from 0: [101 200] becomes 100 to 199. With ntree
    // 500, only [1 500], stored as 0 and 499, sets trainsAll.
    p.firstTree = static_cast<int>(first) - 1;
    p.lastTree = static_cast<int>(last) - 1;
    out.trainsAll = p.firstTree == 0 && p.lastTree == p.ntree - 1;
    if (pack) {
      out.packForest = readFlag(sites(kPackField), *pack);
      // Only a true flag conflicts with a partial range; pack given as false is accepted for any
      // range.
      if (out.packForest && !out.trainsAll) {
        refuse(sites(kPackField), reason::kBadValue,
               "is set for trees %d-%d of %d; a part keeps its trees as they are for \"merge\"",
               p.firstTree + 1, p.lastTree + 1, p.ntree);
      }
    }
    p.threads = readThreads(sites, options);
    p.trace = readAtLeast(sites("trace"), options.at("trace"), 0);
    // Runs last because the result shapes and table sizes are computed from the finished plan.
    checkAllocations(out, availableBytes);
    plan = std::move(out);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace checks
