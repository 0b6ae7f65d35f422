// Argument checking of sylvaparallel (see parallelArguments.h). As in the
// other modules: each array's class and size before its values, then the
// sizes of everything the call will allocate.
#include "parallel_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include "argument_checks.h"
#include "forest_checks.h"

namespace modules {

// Checks the arrays and option structs given to sylvaparallel and turns them into plans for
// training and prediction, or into forest parts. Field names are matched against a fixed list
// before any field is looked up, so later code can call at() directly. Helpers report a fault by
// throwing through refuse; the functions that return an optional ArgumentError catch it there,
// while viewForest and readForest let it pass on. Results are built in a local object and moved
// out at the end, so a failed call leaves the output as it was. Plans hold pointers into the
// host's arrays, which must outlive them.
const char *const kTrainingFields[] = {
    "nclass",    "cat",     "ntree",     "mtry",         "nodesize",   "replace",
    "sampsize",  "strata",  "classwt",   "cutoff",       "importance", "localImp",
    "proximity", "oobProx", "keepInbag", "unsupervised", "xtest",      "ytest",
    "seed",      "trees",   "threads",   "trace"};
const std::size_t kTrainingFieldCount = sizeof(kTrainingFields) / sizeof(kTrainingFields[0]);

const char *const kForestFields[] = {"xbestsplit", "treemap", "nodestatus",
                                     "nodeclass",  "bestvar", "ndbigtree"};
const std::size_t kForestFieldCount = sizeof(kForestFields) / sizeof(kForestFields[0]);

const char *const kPredictionFields[] = {"nclass",   "cat",   "cutoff",   "threads",
                                         "keepPred", "nodes", "proximity"};
const std::size_t kPredictionFieldCount = sizeof(kPredictionFields) / sizeof(kPredictionFields[0]);

namespace {

constexpr const char *kModule = kParallelModule;
// Seeds are whole numbers that a double holds exactly.
constexpr double kLargestSeed = 9007199254740992.0;  // 2^53
// More threads than this is a mistake, not a machine.
constexpr int kMostThreads = 4096;

// Positions as the training messages give them. Prediction takes the forest at 2 and x at 3,
// written there as literals, and shares the options position.
constexpr int kPositionX = 2;
constexpr int kPositionY = 3;
constexpr int kPositionOptions = 4;
constexpr int kPositionParts = 5;

// Sites of struct fields: "<struct>.<field>" at the struct's position. The
// names live as long as the FieldSites (a deque never moves its elements).
class FieldSites {
 public:
  FieldSites(const char *structName, int position) : structName_(structName), position_(position) {}
  // A copy would own strings of its own, while the sites already handed out would still point into
  // the original's.
  FieldSites(const FieldSites &) = delete;
  FieldSites &operator=(const FieldSites &) = delete;

  // Each call stores one more name, even for a field asked for before. Short strings may keep
  // their characters inside the string object, so the returned pointer holds only because the
  // elements stay put.
  ArgumentSite operator()(const char *field) {
    names_.push_back(structName_ + "." + field);
    return {kModule, position_, names_.back().c_str()};
  }

 private:
  std::string structName_;
  int position_;
  std::deque<std::string> names_;
};

// Every field named in `fields` is present, and no other.
void requireFields(const FieldViews &views, const char *const *fields, std::size_t count,
                   const char *structName, int position) {
  // Missing fields are reported before unknown ones, so a misspelt name shows up first as the
  // absence of the right one.
  for (std::size_t k = 0; k < count; ++k) {
    if (views.count(fields[k]) == 0) {
      refuseCall(kModule, reason::kBadOptions, "argument %d (%s) has no field '%s'", position,
                 structName, fields[k]);
    }
  }
  // Once both loops pass, the struct's keys are exactly the listed names.
  for (const auto &entry : views) {
    if (std::find_if(fields, fields + count, [&](const char *f) { return entry.first == f; }) ==
        fields + count) {
      refuseCall(kModule, reason::kBadOptions, "argument %d (%s) has an unknown field '%s'",
                 position, structName, entry.first.c_str());
    }
  }
}

// options.cat: one int32 per row of x, 1 (numeric) or 2..32 categories, and
// x's values checked against it (numeric ones finite when finiteNumeric).
// Returns the cat array; maxcat receives its largest entry.
const ArrayView &checkCategories(FieldSites &sites, const FieldViews &options,
                                 const ArgumentSite &xSite, const ArrayView &x, bool finiteNumeric,
                                 int &maxcat) {
  // The result refers to the element inside `options`, so it lives no longer than that map.
  const ArgumentSite catSite = sites("cat");
  const ArrayView &cat = options.at("cat");
  requireInt32Array(catSite, cat);
  // The length is settled before the values of x are checked, since that step looks up a category
  // count for each row.
  requireElementCount(catSite, cat, x.rows, "one per row of x");
  maxcat = checkCategoryCounts(catSite, cat);
  checkCaseValues(xSite, x, x.cols, cat.int32s(), finiteNumeric);
  return cat;
}

// options.cutoff: one finite, positive double per class.
const double *readCutoffs(FieldSites &sites, const FieldViews &options, int nclass) {
  // `nclass` must already be known to be positive, because the vector's length is measured against
  // it. The pointer returned leads into the option's own array.
  const ArgumentSite cutoffSite = sites("cutoff");
  const ArrayView &cutoff = options.at("cutoff");
  requireDoubleArray(cutoffSite, cutoff);
  requireElementCount(cutoffSite, cutoff, nclass, "one per class");
  checkCutoffs(cutoffSite, cutoff);
  return cutoff.doubles();
}

// Any count other than 0 reads as true, so 2 means the same as 1.
bool readFlag(const ArgumentSite &site, const ArrayView &view) {
  return readScalarCount(site, view) != 0;
}

// The lower bound is the caller's guarantee: nodesize, for one, is read with 1 and later used as a
// divisor.
int readAtLeast(const ArgumentSite &site, const ArrayView &view, int least) {
  const int value = readScalarCount(site, view);
  if (value < least) {
    refuse(site, reason::kBadValue, "is %d; it must be at least %d", value, least);
  }
  return value;
}

// A uint64 seed may use its whole range and an int64 one the non-negative half. A double stops at
// 2^53, since beyond that neighbouring whole numbers share one double and the seed used might not
// be the one typed.
std::uint64_t readSeed(const ArgumentSite &site, const ArrayView &view) {
  // One element must exist before any branch below reads through the data pointer.
  if (view.complex || view.sparse || view.numel() != 1) {
    refuse(site, reason::kWrongSize, "must be one real number");
  }
  if (view.hostClass == HostClass::kUInt64) return *static_cast<const std::uint64_t *>(view.data);
  if (view.hostClass == HostClass::kInt64) {
    const std::int64_t value = *static_cast<const std::int64_t *>(view.data);
    if (value < 0) refuse(site, reason::kBadValue, "is negative; a seed is a whole number >= 0");
    return static_cast<std::uint64_t>(value);
  }
  if (view.hostClass != HostClass::kDouble) {
    refuse(site, reason::kWrongClass, "must be a double, int64 or uint64 scalar");
  }
  const double value = *view.doubles();
  // Written as a negated condition so that NaN, which fails each comparison, is refused too. 3.5
  // fails because its floor is 3.
  if (!(value >= 0.0 && value <= kLargestSeed && value == std::floor(value))) {
    refuse(site, reason::kBadValue, "is %g; a seed is a whole number in 0..2^53", value);
  }
  return static_cast<std::uint64_t>(value);
}

// Empty, or a double vector of `count` finite, non-negative weights with a
// positive sum.
bool checkClassWeights(const ArgumentSite &site, const ArrayView &classwt, int count) {
  // Returns false for an empty vector, which tells the caller to leave the plan's weights unset.
  requireDoubleArray(site, classwt);
  if (classwt.numel() == 0) return false;
  requireElementCount(site, classwt, count, "one per class, or none");
  double sum = 0.0;
  for (std::size_t k = 0; k < classwt.numel(); ++k) {
    const double weight = classwt.doubles()[k];
    if (!(std::isfinite(weight) && weight >= 0.0)) {
      refuse(site, reason::kBadValue, "element %zu is %g; class weights must be finite and >= 0",
             k + 1, weight);
    }
    sum += weight;
  }
  // Single weights may be 0, but not all of them. The finite test is still needed after the loop:
  // two weights of 1e308 are each finite, yet their sum overflows to infinity.
  if (!(sum > 0.0 && std::isfinite(sum))) {
    refuse(site, reason::kBadValue, "sums to %g; class weights need a finite, positive sum", sum);
  }
  return true;
}

// Reads nsample, addClass, replace and nodesize from the plan, so the caller must have filled
// those in first. Adds the draw counts, and the strata if given, to the plan.
void checkSampling(FieldSites &sites, const FieldViews &o, ParallelTraining &plan) {
  scalable::TrainingProblem &p = plan.problem;
  const ArgumentSite sampsizeSite = sites("sampsize");
  const ArrayView &sampsize = o.at("sampsize");
  requireInt32Array(sampsizeSite, sampsize);
  const ArrayView &strata = o.at("strata");
  const ArgumentSite strataSite = sites("strata");
  requireInt32Array(strataSite, strata);
  const bool stratified = strata.numel() > 0;
  if (stratified && p.addClass) {
    refuse(strataSite, reason::kBadOptions,
           "is given for unsupervised training, which cannot be stratified");
  }
  // Without strata there is one pool of cases. With addClass it is twice as large, so 100 columns
  // of x give 200 cases to draw from; the 2LL keeps the product in 64 bits.
  std::vector<std::int64_t> available{p.nsample * (p.addClass ? 2LL : 1LL)};
  if (stratified) {
    requireElementCount(strataSite, strata, p.nsample, "one stratum label per case, or none");
    const std::size_t nstrata = sampsize.numel();
    if (nstrata < 1) {
      refuse(sampsizeSite, reason::kWrongSize,
             "is empty; stratified sampling needs one count per stratum");
    }
    // From here there is one counter per stratum. Labels 1, 1, 2 with two sample sizes leave the
    // counters at 2 and 1.
    available.assign(nstrata, 0);
    for (std::size_t n = 0; n < strata.numel(); ++n) {
      const std::int32_t label = strata.int32s()[n];
      // The label is used as an index just below, so it must be in range first.
      if (label < 1 || static_cast<std::size_t>(label) > nstrata) {
        refuse(strataSite, reason::kBadLabel,
               "element %zu is %d; stratum labels must lie in 1..%zu, one per element of sampsize",
               n + 1, static_cast<int>(label), nstrata);
      }
      ++available[label - 1];
    }
    p.strata = strata.int32s();
  } else {
    requireElementCount(sampsizeSite, sampsize, 1, "one draw count without strata");
  }
  std::int64_t nsum = 0;
  for (std::size_t j = 0; j < sampsize.numel(); ++j) {
    const int draws = sampsize.int32s()[j];
    if (draws < 0) {
      refuse(sampsizeSite, reason::kBadSample,
             "element %zu is %d; a sample size cannot be negative", j + 1, draws);
    }
    // Zero draws from an empty stratum are accepted; a positive number is refused even with
    // replacement, as there is nothing to draw.
    if (draws > 0 && available[j] == 0) {
      refuse(sampsizeSite, reason::kBadSample,
             "element %zu asks for %d draws from stratum %zu, which holds no case", j + 1, draws,
             j + 1);
    }
    // The limit applies without replacement only, since otherwise one case can be drawn
    // repeatedly.
    if (!p.replace && draws > available[j]) {
      refuse(sampsizeSite, reason::kBadSample,
             "element %zu asks for %d draws without replacement from %lld cases", j + 1, draws,
             static_cast<long long>(available[j]));
    }
    nsum += draws;
    // Appends, so the plan must come in with an empty sampsize, as the fresh local one of
    // checkParallelTraining does.
    p.sampsize.push_back(draws);
  }
  // As nodesize is at least 1, this also refuses a sum of 0.
  if (nsum < p.nodesize) {
    refuse(sampsizeSite, reason::kBadValue,
           "sums to %lld; it must be at least nodesize (%d), or a tree has no room for a split",
           static_cast<long long>(nsum), p.nodesize);
  }
  // The capacity is computed in 64 bits: 100 draws with nodesize 5 give 2 * 20 + 1 = 41 nodes,
  // while 2^30 draws with nodesize 1 would give 2^31 + 1.
  if (2 * (nsum / p.nodesize) + 1 > kInt32Max) {
    refuse(sampsizeSite, reason::kTooLarge, "gives a node capacity beyond the int32 range");
  }
}

// An empty xtest means that there is no test set and leaves the plan's test fields as they were.
// Needs mdim, nsample and classCount to be set.
void checkTestSet(FieldSites &sites, const FieldViews &o, const ArrayView &cat,
                  ParallelTraining &plan) {
  scalable::TrainingProblem &p = plan.problem;
  const ArgumentSite xtestSite = sites("xtest");
  const ArrayView &xtest = o.at("xtest");
  requireDoubleArray(xtestSite, xtest);
  const ArgumentSite ytestSite = sites("ytest");
  const ArrayView &ytest = o.at("ytest");
  requireInt32Array(ytestSite, ytest);
  if (xtest.numel() == 0) {
    if (ytest.numel() != 0) refuse(ytestSite, reason::kWrongSize, "is given without xtest");
    return;
  }
  // Test and training cases are counted together because the test proximity has ntest + nsample
  // columns. The sum is taken in 64 bits so that it cannot wrap before the comparison.
  if (xtest.cols + static_cast<std::uint64_t>(p.nsample) > static_cast<std::uint64_t>(kInt32Max)) {
    refuse(xtestSite, reason::kTooLarge, "holds too many cases");
  }
  // The array's own column count is passed back in, so this really tests the number of rows.
  requireShape(xtestSite, xtest, p.mdim, xtest.cols, "one row per variable of x");
  // The category counts of the training data apply here as well. Unlike x in training, numeric
  // test values need not be finite, hence the false.
  checkCaseValues(xtestSite, xtest, xtest.cols, cat.int32s(), false);
  p.xts = xtest.doubles();
  p.ntest = static_cast<int>(xtest.cols);
  // A test set without labels is valid; clts then stays unset.
  if (ytest.numel() == 0) return;
  requireElementCount(ytestSite, ytest, xtest.cols, "one label per test case, or none");
  checkLabels(ytestSite, ytest, plan.classCount);
  p.clts = ytest.int32s();
}

// Each array whose size is known before training must be allocatable, and
// all of them together (the forest itself, whose size the growing decides,
// aside) must fit in the memory available.
void checkAllocations(const ParallelTraining &plan, std::uint64_t availableBytes) {
  // Runs after the other checks, because the sizes depend on the class count, the test set and the
  // flags.
  const scalable::TrainingProblem &p = plan.problem;
  // Unsupervised training works on twice the columns of x, and the per-case arrays grow with that.
  const std::uint64_t cases = p.addClass ? 2ULL * p.nsample : p.nsample;
  std::uint64_t needed = 0;
  // Each array is tested by itself and then added to the running total, so a single oversized
  // array is reported under its own name rather than as part of a sum.
  auto take = [&](const char *what, std::uint64_t elements, std::size_t elementSize) {
    requireAllocatable(kModule, what, elements, elementSize);
    needed = addBytes(needed, byteCount(elements, elementSize));
  };
  const std::uint64_t classes = plan.classCount;
  // For 3 classes and 150 cases this is 450 doubles, or 3600 bytes.
  take("votes", elementCount(classes, cases), sizeof(double));
  take("out-of-bag classes", cases, sizeof(std::int32_t));
  // For 2 classes and 500 trees this is 2 * 3 * 500 = 3000 doubles, or 24000 bytes.
  take("error rates", elementCount(2 * (classes + 1), p.ntree), sizeof(double));
  take("importance", elementCount(p.mdim, 2 * classes + 3), sizeof(double));
  take("test votes", elementCount(classes + 1, p.ntest), sizeof(double));
  // The 3ULL makes the product with mdim 64 bits wide before elementCount sees it.
  take("presorted tables", elementCount(3ULL * p.mdim, cases), sizeof(std::int32_t));
  if (p.localImportance) take("casewise importance", elementCount(p.mdim, cases), sizeof(double));
  if (p.proximity) {
    // Sized by nsample rather than `cases`, so the doubling for unsupervised training does not
    // apply. It grows with the square: 150 cases need 22500 doubles, or 180000 bytes.
    take("proximity", elementCount(p.nsample, p.nsample), sizeof(double));
    take("test proximity", elementCount(p.ntest, static_cast<std::uint64_t>(p.ntest) + p.nsample),
         sizeof(double));
  }
  if (p.keepInbag) take("in-bag matrix", elementCount(p.nsample, p.ntree), sizeof(std::int32_t));
  requireMemory(kModule, "the results and presorted tables of this call", needed, availableBytes);
}

}  // namespace

// The order of the checks follows what they need: x gives the dimensions, the unsupervised flag
// decides whether nclass and y count, and sampling, test set and memory build on the values read
// before them.
std::optional<ArgumentError> checkParallelTraining(const ArrayView &x, const ArrayView &y,
                                                   const FieldViews &options,
                                                   std::uint64_t availableBytes,
                                                   ParallelTraining &plan) {
  try {
    requireFields(options, kTrainingFields, kTrainingFieldCount, "options", kPositionOptions);
    FieldSites sites("options", kPositionOptions);
    // Filled in place of `plan`, which is assigned only after the last check has passed.
    ParallelTraining out;
    scalable::TrainingProblem &p = out.problem;

    const ArgumentSite xSite{kModule, kPositionX, "x"};
    requireDoubleArray(xSite, x);
    // The column limit is half the int32 range because unsupervised training doubles the number of
    // cases, and the doubled number should still fit.
    if (x.rows < 1 || x.cols < 1 || x.rows > static_cast<std::size_t>(kInt32Max) ||
        x.cols > static_cast<std::size_t>(kInt32Max / 2)) {
      refuse(xSite, reason::kWrongSize,
             "is %zu x %zu; it needs at least one variable (row) and one case (column)", x.rows,
             x.cols);
    }
    p.x = x.doubles();
    p.mdim = static_cast<int>(x.rows);
    p.nsample = static_cast<int>(x.cols);

    p.addClass = readFlag(sites("unsupervised"), options.at("unsupervised"));
    const int nclass = readScalarCount(sites("nclass"), options.at("nclass"));
    // For unsupervised training the value is still read as a count but otherwise ignored, since
    // the class count is then fixed at 2.
    if (!p.addClass && nclass < 2) {
      refuse(sites("nclass"), reason::kBadValue,
             "is %d; supervised training needs two classes or more", nclass);
    }
    out.classCount = p.addClass ? 2 : nclass;
    p.nclass = out.classCount;
    // y is not looked at for unsupervised training, and cl keeps its initial value.
    if (!p.addClass) {
      const ArgumentSite ySite{kModule, kPositionY, "y"};
      requireInt32Array(ySite, y);
      requireElementCount(ySite, y, x.cols, "one label per column of x");
      checkLabels(ySite, y, nclass);
      p.cl = y.int32s();
    }

    // The true asks for finite numeric values: training data may hold neither NaN nor infinity.
    const ArrayView &cat = checkCategories(sites, options, xSite, x, true, p.maxcat);
    p.cat = cat.int32s();

    p.ntree = readAtLeast(sites("ntree"), options.at("ntree"), 1);
    p.mtry = readAtLeast(sites("mtry"), options.at("mtry"), 1);
    if (p.mtry > p.mdim) {
      refuse(sites("mtry"), reason::kBadValue, "is %d; it must not exceed the %d variables", p.mtry,
             p.mdim);
    }
    // nodesize and replace are read ahead of checkSampling, which divides by the one and branches
    // on the other.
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
    checkSampling(sites, options, out);

    // With no weights given, classwt keeps its initial value.
    if (checkClassWeights(sites("classwt"), options.at("classwt"), out.classCount)) {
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
    // As with the seed, the negation makes NaN fail. Because last is held to ntree, both numbers
    // fit an int afterwards.
    if (!(first >= 1 && first <= last && last <= p.ntree && first == std::floor(first) &&
          last == std::floor(last))) {
      refuse(treesSite, reason::kBadValue,
             "is [%g %g]; it must be whole tree numbers with 1 <= first <= last <= ntree (%d)",
             first, last, p.ntree);
    }
    // Trees are numbered from 1 outside and from 0 in the plan, both ends included: [101 200]
    // becomes 100 and 199.
    p.firstTree = static_cast<int>(first) - 1;
    p.lastTree = static_cast<int>(last) - 1;
    // With 500 trees this holds for [1 500] alone; any smaller range yields a part of the forest.
    out.trainsAll = p.firstTree == 0 && p.lastTree == p.ntree - 1;
    p.threads = readAtLeast(sites("threads"), options.at("threads"), 1);
    if (p.threads > kMostThreads) {
      refuse(sites("threads"), reason::kBadValue, "is %d; at most %d threads", p.threads,
             kMostThreads);
    }
    p.trace = readAtLeast(sites("trace"), options.at("trace"), 0);
    checkAllocations(out, availableBytes);
    plan = std::move(out);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    // Only argument faults become a return value; other exceptions, such as a failed allocation,
    // pass on to the caller.
    return error;
  }
}

// The number of trees comes from ndbigtree and the node slots per tree from nodestatus; the other
// arrays are then measured against those two. `cat` must hold mdim checked entries.
scalable::ForestView viewForest(const FieldViews &forest, int position, const char *name, int mdim,
                                int nclass, const std::int32_t *cat) {
  requireFields(forest, kForestFields, kForestFieldCount, name, position);
  FieldSites sites(name, position);
  const ArrayView &ndbigtree = forest.at("ndbigtree");
  const ArgumentSite ndbigtreeSite = sites("ndbigtree");
  requireInt32Array(ndbigtreeSite, ndbigtree);
  const std::size_t ntree = ndbigtree.numel();
  if (ntree < 1 || ntree > static_cast<std::size_t>(kInt32Max)) {
    refuse(ndbigtreeSite, reason::kWrongSize, "must hold one node count per tree");
  }
  const ArrayView &nodestatus = forest.at("nodestatus");
  const ArgumentSite nodestatusSite = sites("nodestatus");
  requireInt32Array(nodestatusSite, nodestatus);
  // ntree is at least 1 by now, so the remainder is defined. The empty array needs a test of its
  // own because 0 divides evenly.
  if (nodestatus.numel() % ntree != 0 || nodestatus.numel() == 0 ||
      nodestatus.numel() / ntree > static_cast<std::size_t>(kInt32Max)) {
    refuse(nodestatusSite, reason::kWrongSize, "must hold nrnodes x ntree (%zu trees) entries",
           ntree);
  }
  // 1500 entries for 500 trees give 3 slots per tree; each tree has the same number of slots,
  // whatever its own node count.
  const std::uint64_t nrnodes = nodestatus.numel() / ntree;
  const std::uint64_t nodes = nrnodes * ntree;
  requireDoubleArray(sites("xbestsplit"), forest.at("xbestsplit"));
  requireElementCount(sites("xbestsplit"), forest.at("xbestsplit"), nodes, "nrnodes x ntree");
  requireInt32Array(sites("treemap"), forest.at("treemap"));
  // Twice the length of the others, as a node has two daughters.
  requireElementCount(sites("treemap"), forest.at("treemap"), 2 * nodes, "2 x nrnodes x ntree");
  for (const char *perNode : {"nodeclass", "bestvar"}) {
    requireInt32Array(sites(perNode), forest.at(perNode));
    requireElementCount(sites(perNode), forest.at(perNode), nodes, "nrnodes x ntree");
  }
  const ForestArrays arrays{
      forest.at("xbestsplit").doubles(), forest.at("treemap").int32s(), nodestatus.int32s(),
      forest.at("nodeclass").int32s(),   forest.at("bestvar").int32s(), ndbigtree.int32s()};
  const ForestShape shape{static_cast<int>(nrnodes), static_cast<int>(ntree), nclass, mdim, cat};
  const ForestSites forestSites{sites("xbestsplit"), sites("treemap"), sites("nodestatus"),
                                sites("nodeclass"),  sites("bestvar"), sites("ndbigtree")};
  // The contents are checked last, once class and length of each array are settled.
  checkForest(arrays, shape, forestSites);
  return scalable::ForestView::padded(
      arrays.nodestatus, arrays.bestvar, arrays.nodeclass, arrays.treemap, arrays.xbestsplit,
      static_cast<std::int64_t>(nrnodes), arrays.ndbigtree, static_cast<int>(ntree));
}

// firstTree counts from 0. An ArgumentError from viewForest passes through, so the call belongs
// inside a try block, as in readParts.
scalable::CompactTrees readForest(const FieldViews &forest, int position, const char *name,
                                  int mdim, int nclass, const std::int32_t *cat, int firstTree) {
  return scalable::copyTrees(viewForest(forest, position, name, mdim, nclass, cat), firstTree);
}

namespace {

// The high half goes first: 0x0000000100000002 becomes 1, 2. Halves above the int32 range come out
// negative but keep their bits.
void splitWord(std::uint64_t word, std::vector<std::int32_t> &into) {
  into.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32)));
  into.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(word)));
}

// Undoes splitWord. The casts to uint32 matter: a low half of -1 would otherwise be sign-extended
// to 64 bits and overwrite the high half.
std::uint64_t joinWord(const std::int32_t *halves) {
  return (std::uint64_t{static_cast<std::uint32_t>(halves[0])} << 32) |
         static_cast<std::uint32_t>(halves[1]);
}

}  // namespace

// Lays out seven int32 values: seed at 0 and 1, ntree at 2, data digest at 3 and 4, options digest
// at 5 and 6. readParts reads them back at these offsets, so the two must change together.
std::vector<std::int32_t> originOf(const scalable::ForestPart &part) {
  std::vector<std::int32_t> origin;
  splitWord(part.seed, origin);
  origin.push_back(part.ntree);
  splitWord(part.dataDigest, origin);
  splitWord(part.optionsDigest, origin);
  return origin;
}

// `plan` must already have passed checkParallelTraining, because the parts' forests are checked
// against its variables, classes and categories.
std::optional<ArgumentError> readParts(const std::vector<PartViews> &parts,
                                       const ParallelTraining &plan,
                                       std::vector<scalable::ForestPart> &out) {
  static const char *const kPartFields[] = {"firstTree",  "origin",       "forest", "gini",
                                            "importance", "importanceSq", "impmat", "prox",
                                            "oobpair",    "proxts",       "inbag"};
  try {
    const scalable::TrainingProblem &p = plan.problem;
    if (parts.empty()) {
      refuseCall(kModule, reason::kBadValue, "argument %d (parts) holds no part", kPositionParts);
    }
    std::vector<scalable::ForestPart> read;
    for (const PartViews &part : parts) {
      const std::string name = "parts{" + std::to_string(part.index) + "}";
      // The forest is a nested struct: its fields come as "forest.<field>".
      FieldViews own, forest;
      for (const auto &entry : part.fields) {
        // rfind with position 0 tests for a prefix, and 7 is the length of "forest.", so
        // "forest.treemap" is stored as "treemap".
        if (entry.first.rfind("forest.", 0) == 0) {
          forest[entry.first.substr(7)] = entry.second;
        } else {
          own[entry.first] = entry.second;
        }
      }
      own["forest"] = ArrayView{};
      requireFields(own, kPartFields, sizeof(kPartFields) / sizeof(kPartFields[0]), name.c_str(),
                    kPositionParts);
      FieldSites sites(name.c_str(), kPositionParts);
      // The part counts its first tree from 1, the result from 0.
      const int firstTree = readAtLeast(sites("firstTree"), own.at("firstTree"), 1) - 1;
      const std::string forestName = name + ".forest";
      scalable::ForestPart result;
      requireInt32Array(sites("origin"), own.at("origin"));
      requireElementCount(sites("origin"), own.at("origin"), kOriginLength,
                          "[seed (2), ntree, data digest (2), options digest (2)]");
      const std::int32_t *origin = own.at("origin").int32s();
      result.seed = joinWord(origin);
      result.ntree = origin[2];
      result.dataDigest = joinWord(origin + 3);
      result.optionsDigest = joinWord(origin + 5);
      result.trees = readForest(forest, kPositionParts, forestName.c_str(), p.mdim, plan.classCount,
                                p.cat, firstTree);
      // Copies the values, so a part does not depend on the host's array afterwards. The class is
      // checked, and the length is taken as it comes, empty included.
      auto doubles = [&](const char *field, std::vector<double> &into) {
        requireDoubleArray(sites(field), own.at(field));
        const ArrayView &view = own.at(field);
        into.assign(view.doubles(), view.doubles() + view.numel());
      };
      auto ints = [&](const char *field, std::vector<int> &into) {
        requireInt32Array(sites(field), own.at(field));
        const ArrayView &view = own.at(field);
        into.assign(view.int32s(), view.int32s() + view.numel());
      };
      doubles("gini", result.gini);
      doubles("importance", result.importance);
      doubles("importanceSq", result.importanceSq);
      doubles("impmat", result.impmat);
      doubles("prox", result.prox);
      ints("oobpair", result.oobpair);
      doubles("proxts", result.proxts);
      ints("inbag", result.inbag);
      read.push_back(std::move(result));
    }
    // Puts the parts in tree order, whatever order they were passed in.
    std::sort(read.begin(), read.end(),
              [](const scalable::ForestPart &a, const scalable::ForestPart &b) {
                return a.trees.firstTree < b.trees.firstTree;
              });
    out = std::move(read);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

// x, classes and categories are checked before the forest, since viewForest tests the trees
// against them. nlhs is the number of results asked for.
std::optional<ArgumentError> checkParallelPrediction(const FieldViews &forest, const ArrayView &x,
                                                     const FieldViews &options, int nlhs,
                                                     ParallelPrediction &plan) {
  try {
    constexpr int kResults = 5;
    if (nlhs > kResults) {
      refuseCall(kModule, reason::kResultCount, "predict returns at most %d results, not %d",
                 kResults, nlhs);
    }
    requireFields(options, kPredictionFields, kPredictionFieldCount, "options", kPositionOptions);
    FieldSites sites("options", kPositionOptions);
    ParallelPrediction out;
    const ArgumentSite xSite{kModule, 3, "x"};
    requireDoubleArray(xSite, x);
    // Zero columns are accepted here, unlike in training: predicting no cases is a valid call.
    if (x.rows < 1 || x.rows > static_cast<std::size_t>(kInt32Max) ||
        x.cols > static_cast<std::size_t>(kInt32Max)) {
      refuse(xSite, reason::kWrongSize,
             "is %zu x %zu; every case (column) needs its variables (rows)", x.rows, x.cols);
    }
    out.x = x.doubles();
    out.mdim = static_cast<int>(x.rows);
    out.ncase = static_cast<int>(x.cols);
    out.nclass = readAtLeast(sites("nclass"), options.at("nclass"), 1);
    // Categorical values must be category codes; numeric ones may be NaN
    // (sent right) or infinite.
    out.cat = checkCategories(sites, options, xSite, x, false, out.maxcat).int32s();
    out.cutoff = readCutoffs(sites, options, out.nclass);
    out.threads = readAtLeast(sites("threads"), options.at("threads"), 1);
    if (out.threads > kMostThreads) {
      refuse(sites("threads"), reason::kBadValue, "is %d; at most %d threads", out.threads,
             kMostThreads);
    }
    out.keepPred = readFlag(sites("keepPred"), options.at("keepPred"));
    out.nodes = readFlag(sites("nodes"), options.at("nodes"));
    out.proximity = readFlag(sites("proximity"), options.at("proximity"));
    out.trees = viewForest(forest, 2, "forest", out.mdim, out.nclass, out.cat);
    const std::uint64_t ntree = out.trees.count();
    requireAllocatable(kModule, "votes", elementCount(out.nclass, out.ncase), sizeof(double));
    // The three options share this limit of one int32 per case and tree: 1000 cases and 500 trees
    // make 500000 entries, or 2000000 bytes.
    if (out.keepPred || out.nodes || out.proximity) {
      requireAllocatable(kModule, "per-tree results", elementCount(out.ncase, ntree),
                         sizeof(std::int32_t));
    }
    // Grows with the square of the cases: 10000 of them need 10^8 doubles, or 800 million bytes.
    if (out.proximity) {
      requireAllocatable(kModule, "proximity", elementCount(out.ncase, out.ncase), sizeof(double));
    }
    plan = std::move(out);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace modules
