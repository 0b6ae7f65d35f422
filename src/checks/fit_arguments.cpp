// Argument checking and result sizing of the training module (see
// fit_arguments.h). Order of the checks: result count, the scalar counts and
// the option vector, their ranges, then each array's class and size before
// its values, then the sizes of everything the call will allocate, each
// and together.
#include "fit_arguments.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "argument_checks.h"
#include "forest_layout.h"

namespace checks {

namespace {

// Every step below throws an ArgumentError at the first failed check, and checkFitArguments turns
// that into its return value. readCounts has to run first, because it fills the FitPlan whose
// counts the later steps use as expected sizes and value limits. checkTestSet reads the category
// vector that checkTrainingData has passed, and it settles nts, which checkAllocations needs for
// its sums. fitResultShapes derives the result sizes from the same plan, so the sizes tested for
// memory are the ones a caller gets when creating the results.
constexpr const char *kModule = kFitModule;

// The entries follow the order of FitArgument, whose values select the site. An extra name fails
// to compile, but a missing one leaves a null pointer at the end, so enum, count and names have to
// change together.
constexpr const char *kArgumentNames[kFitArgumentCount] = {"x",
                                                           "y",
                                                           "nclass",
                                                           "ntree",
                                                           "mtry",
                                                           "cat",
                                                           "maxcat",
                                                           "sampsize",
                                                           "strata",
                                                           "Options",
                                                           "ipi",
                                                           "classwt",
                                                           "cutoff",
                                                           "nodesize",
                                                           "nsum",
                                                           "n_size",
                                                           "p_size",
                                                           "nsample",
                                                           "tst_available",
                                                           "xts",
                                                           "yts",
                                                           "nts",
                                                           "print_verbose_tree_progression"};

// Kept in FitResult order: checkAllocations passes this table beside the shapes, so entry i has to
// name shape i.
constexpr const char *kResultNames[kFitResultCount] = {
    "nrnodes",    "ntree",     "xbestsplit", "classwt",   "cutoff", "treemap",
    "nodestatus", "nodeclass", "bestvar",    "ndbigtree", "mtry",   "outcl",
    "counttr",    "prox",      "impmat",     "impout",    "impSD",  "errtr",
    "inbag",      "outclts",   "proxts",     "errts"};

// Int tables of the size of x that a training call holds from start to
// end: the presorted case order, the tie ranks, and each tree's copy of the
// order restricted to its sample.
constexpr std::size_t kWorkingTables = 3;

constexpr ModuleArguments kArguments{kModule, kArgumentNames};

ArgumentSite site(FitArgument argument) { return kArguments.site(argument); }

// The counts read before the option vector, in the order they are read.
constexpr PlanCount<FitPlan> kCounts[] = {
    {kFitNclass, CountReading::kScalar, &FitPlan::nclass},
    {kFitNtree, CountReading::kScalar, &FitPlan::ntree},
    {kFitMtry, CountReading::kScalar, &FitPlan::mtry},
    {kFitMaxcat, CountReading::kFirstInt32, &FitPlan::maxcat},
    {kFitIpi, CountReading::kFirstInt32, &FitPlan::ipi},
    {kFitNodesize, CountReading::kFirstInt32, &FitPlan::nodesize},
    {kFitNsum, CountReading::kFirstInt32, &FitPlan::nsum},
    {kFitNSize, CountReading::kScalar, &FitPlan::nSize},
    {kFitPSize, CountReading::kScalar, &FitPlan::pSize},
    {kFitNsample, CountReading::kScalar, &FitPlan::nsample},
};

// The scalar counts, the first elements of the int32 switches and the
// option vector, with the ranges the engine needs.
void readCounts(const ArrayView (&args)[kFitArgumentCount], FitPlan &p) {
  // Each row of kCounts ties an argument position to the FitPlan member it fills, so a new plain
  // count needs a row there and no code here.
  readPlanCounts(kArguments, args, kCounts, p);
  p.testAvailable = readScalarCount(site(kFitTestAvailable), args[kFitTestAvailable]) != 0;
  p.verbose = readScalarCount(site(kFitVerbose), args[kFitVerbose]);

  const ArrayView &options = args[kFitOptions];
  // The class and element count have to pass before the copy below, which reads kOptionCount
  // elements through a bare pointer.
  requireInt32Elements(site(kFitOptions), options, forest::kOptionCount, "one per option");
  std::copy(options.int32s(), options.int32s() + forest::kOptionCount, p.options.begin());

  requireAtLeast(site(kFitNclass), p.nclass, 1, "at least one class is needed");
  // With nclass = 1 the class vectors and per-class results still have two entries, while labels
  // are checked against nclass itself.
  p.classCount = std::max(p.nclass, 2);
  // ntree + 1 still has to fit an int (it disables the progress lines).
  if (p.ntree < 0 || p.ntree == kInt32Max) {
    refuse(site(kFitNtree), reason::kBadValue, "is %d; it must lie in 0..%lld", p.ntree,
           static_cast<long long>(kInt32Max - 1));
  }
  // p_size is tested before mtry, whose allowed range 1..p_size would otherwise be empty.
  requireAtLeast(site(kFitPSize), p.pSize, 1, "at least one variable is needed");
  requireAtLeast(site(kFitNSize), p.nSize, 1, "at least one case is needed");
  if (p.mtry < 1 || p.mtry > p.pSize) {
    refuse(site(kFitMtry), reason::kBadValue, "is %d; it must lie in 1..p_size (%d)", p.mtry,
           p.pSize);
  }
  // nodesize is the divisor in the node capacity below, so zero has to be refused before that
  // point.
  requireAtLeast(site(kFitNodesize), p.nodesize, 1, "it must be at least 1");
  // With nsum = 4 and nodesize = 5 the quotient is 0 and the capacity 2 * 0 + 1 = 1, a root and
  // nothing else.
  if (p.nsum < p.nodesize) {
    refuse(site(kFitNsum), reason::kBadValue,
           "is %d; it must be at least nodesize (%d), or a tree has no room for a split", p.nsum,
           p.nodesize);
  }
  // Held in 64 bits because the doubling can pass the int range: nsum = 100 with nodesize = 5
  // gives 41, but nsum = 1200000000 with nodesize = 1 gives 2400000001 and is refused. The
  // narrowing to int is valid only after that test.
  const std::int64_t nrnodes = forest::nodeCapacity(p.nsum, p.nodesize);
  if (nrnodes > kInt32Max) {
    refuse(site(kFitNsum), reason::kTooLarge,
           "gives a node capacity 2 * (nsum / nodesize) + 1 = %lld beyond the int32 range",
           static_cast<long long>(nrnodes));
  }
  p.nrnodes = static_cast<int>(nrnodes);
  // Widened before doubling, so an n_size of 1500000000 gives 3000000000 instead of overflowing.
  // No int nsample can equal that, so the comparison refuses it.
  const std::int64_t nsample = p.addClass() ? 2 * static_cast<std::int64_t>(p.nSize) : p.nSize;
  if (p.nsample != nsample) {
    refuse(site(kFitNsample), reason::kBadValue, "is %d; it must be %s = %lld", p.nsample,
           p.addClass() ? "2 * n_size with addclass" : "n_size", static_cast<long long>(nsample));
  }
  if (p.addClass() && p.stratify()) {
    refuse(site(kFitOptions), reason::kBadOptions,
           "sets both addclass (element 1) and stratify (element 9); unsupervised training "
           "cannot be stratified");
  }
}

void checkTrainingData(const ArrayView (&args)[kFitArgumentCount], const FitPlan &p) {
  const ArrayView &x = args[kFitX];
  requireDoubleShape(site(kFitX), x, p.pSize, p.nsample, "p_size x nsample");
  checkLabelVector(site(kFitY), args[kFitY], p.nsample, "one label per column of x", p.nclass);
  const ArrayView &cat = args[kFitCat];
  // Later value checks, here and in checkTestSet, read cat through a bare pointer and rely on its
  // having passed here.
  checkCategoryArguments(site(kFitCat), cat, p.pSize, "one per variable", site(kFitMaxcat),
                         p.maxcat);
  // With addclass the second half of x is refilled before every tree, so
  // only the real cases count.
  checkCaseValues(site(kFitX), x, p.nSize, cat.int32s(), true);
}

void checkClassVectors(const ArrayView (&args)[kFitArgumentCount], const FitPlan &p) {
  const ArrayView &classwt = args[kFitClasswt];
  // The length is required even when ipi is 0, since runTraining copies classCount weights in
  // either case. The values are examined only when ipi is nonzero.
  requireDoubleElements(site(kFitClasswt), classwt, p.classCount, "one per class");
  if (p.ipi != 0) checkClassWeights(site(kFitClasswt), classwt);
  checkCutoffVector(site(kFitCutoff), args[kFitCutoff], p.classCount);
}

void checkSampling(const ArrayView (&args)[kFitArgumentCount], const FitPlan &p) {
  const ArrayView &sampsize = args[kFitSampsize];
  requireInt32Array(site(kFitSampsize), sampsize);
  const bool replace = p.replace();
  if (!p.stratify()) {
    // The count has to be confirmed before element 0 is read on the next line; an empty sampsize
    // stops here. The draw is then measured against nsample, which under addclass is twice n_size.
    requireElementCount(site(kFitSampsize), sampsize, 1, "one draw count without stratify");
    checkDrawCount(site(kFitSampsize), sampsize.int32s()[0], 0, p.nsample, replace, false);
    return;
  }
  // One sample size per stratum; the strata are the labels 1..numel(sampsize).
  const std::size_t nstrata = sampsize.numel();
  // An empty sampsize would leave no strata to draw from.
  if (nstrata < 1 || nstrata >= static_cast<std::size_t>(kInt32Max)) {
    refuse(site(kFitSampsize), reason::kWrongSize,
           "holds %zu elements; stratified sampling needs one count per stratum", nstrata);
  }
  const ArrayView &strata = args[kFitStrata];
  requireInt32Elements(site(kFitStrata), strata, p.nSize, "one stratum label per real case");
  // Entry j counts the cases labelled j + 1. With sampsize = [3, 5] the 3 is checked against the
  // number of cases labelled 1, and the 5 against those labelled 2.
  const std::vector<std::int64_t> stratumSize = countStrata(site(kFitStrata), strata, nstrata);
  for (std::size_t j = 0; j < nstrata; ++j) {
    checkDrawCount(site(kFitSampsize), sampsize.int32s()[j], j, stratumSize[j], replace, true);
  }
}

void checkTestSet(const ArrayView (&args)[kFitArgumentCount], FitPlan &p) {
  if (!p.testAvailable) {
    // The placeholder keeps the test vote array at classCount x 1 rather than empty. The xts, yts
    // and nts arguments are not looked at on this path.
    p.nts = 1;
    return;
  }
  p.nts = readScalarCount(site(kFitNts), args[kFitNts]);
  // The sum is formed in 64 bits. It bounds nts + n_size, the column count of proxts, by the int32
  // range: with n_size = 1000, nts may reach 2147482647. Zero test cases are accepted.
  if (p.nts < 0 || static_cast<std::int64_t>(p.nts) + p.nSize > kInt32Max) {
    refuse(site(kFitNts), reason::kBadValue, "is %d; it must lie in 0..%lld", p.nts,
           static_cast<long long>(kInt32Max - p.nSize));
  }
  const ArrayView &xts = args[kFitXts];
  requireDoubleShape(site(kFitXts), xts, p.pSize, p.nts, "p_size x nts");
  checkLabelVector(site(kFitYts), args[kFitYts], p.nts, "one label per test case", p.nclass);
  // Test cases are predicted, not trained on: NaN and +-Inf go their way.
  checkCaseValues(site(kFitXts), xts, p.nts, args[kFitCat].int32s(), false);
}

// Works in two stages: each array has to be allocatable by itself, then the bytes of all that the
// call holds together are compared with the available memory.
void checkAllocations(const FitPlan &p, std::uint64_t availableBytes) {
  const FitShapes shapes = fitResultShapes(p);
  requireAllocatableResults(kModule, shapes.data(), kResultNames, kFitResultCount);
  // The votes are not a result, but runTraining takes a work array of this size when its inputs
  // bring none, as is the case for inputs built by fitInputsOf.
  const std::uint64_t testVotes = elementCount(p.classCount, p.nts);
  const std::uint64_t cells = elementCount(p.pSize, p.nsample);
  requireAllocatable(kModule, "test votes", testVotes, sizeof(double));
  requireAllocatable(kModule, "copy of x", cells, sizeof(double));

  std::uint64_t needed = 0;
  for (const ResultShape &shape : shapes) needed = addBytes(needed, resultBytes(shape));
  needed = addBytes(needed, byteCount(testVotes, sizeof(double)));
  // TrainingMatrix makes its copy only under addclass, so only then are the bytes charged. nsample
  // is already 2 * n_size in that case, so cells covers both halves.
  if (p.addClass()) needed = addBytes(needed, byteCount(cells, sizeof(double)));
  // For 10 variables and 1000 cases this adds 10000 * 3 * 4 = 120000 bytes.
  needed = addBytes(needed, byteCount(cells, kWorkingTables * sizeof(std::int32_t)));
  requireMemory(kModule, "the results and working tables of this call", needed, availableBytes);
}

}  // namespace

// Only ArgumentError becomes a return value; another exception, such as a failed allocation while
// counting strata, passes through to the caller.
std::optional<ArgumentError> checkFitArguments(const ArrayView (&args)[kFitArgumentCount], int nlhs,
                                               std::uint64_t availableBytes, FitPlan &plan) {
  try {
    if (nlhs > kFitResultCount) {
      refuseCall(kModule, reason::kResultCount, "returns at most %d results, not %d",
                 kFitResultCount, nlhs);
    }
    FitPlan p;
    readCounts(args, p);
    checkTrainingData(args, p);
    checkClassVectors(args, p);
    checkSampling(args, p);
    checkTestSet(args, p);
    checkAllocations(p, availableBytes);
    // Assigned last, so a refused call leaves the caller's plan as it was.
    plan = p;
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

// Expects a plan that passed the checks: the counts are converted to unsigned 64-bit values, where
// a negative one would wrap to a huge size. The conversion also keeps sums and products such as 2
// * ntree out of int arithmetic.
FitShapes fitResultShapes(const FitPlan &p) {
  const std::uint64_t ncl = p.classCount;
  const std::uint64_t ntree = p.ntree;
  const std::uint64_t nrnodes = p.nrnodes;
  const std::uint64_t n = p.nSize;
  const std::uint64_t mdim = p.pSize;
  const std::uint64_t nsample = p.nsample;
  auto real = [](std::uint64_t rows, std::uint64_t cols, double fill = 0.0) {
    return ResultShape{false, rows, cols, fill};
  };
  auto int32 = [](std::uint64_t rows, std::uint64_t cols) {
    return ResultShape{true, rows, cols, 0.0};
  };
  FitShapes s;
  // nrnodes, ntree and mtry travel as the fill of a 1 x 1 result, because runTraining does not
  // pass these results to the driver.
  s[kResNrnodes] = real(1, 1, p.nrnodes);
  s[kResNtree] = real(1, 1, p.ntree);
  s[kResXbestsplit] = real(nrnodes, ntree);
  s[kResClasswt] = real(ncl, 1);
  s[kResCutoff] = real(ncl, 1);
  // Two daughter entries per node: 41 nodes and 10 trees give 41 x 20 = 820 values.
  s[kResTreemap] = int32(nrnodes, 2 * ntree);
  s[kResNodestatus] = int32(nrnodes, ntree);
  s[kResNodeclass] = int32(nrnodes, ntree);
  s[kResBestvar] = int32(nrnodes, ntree);
  s[kResNdbigtree] = int32(1, ntree);
  s[kResMtry] = real(1, 1, p.mtry);
  s[kResOutcl] = int32(nsample, 1);
  s[kResCounttr] = int32(ncl, nsample);
  // A switched-off proximity result shrinks to a single 1 instead of an empty array.
  s[kResProx] = p.proximity() ? real(n, n) : real(1, 1, 1.0);
  s[kResImpmat] = p.localImportance() ? real(nsample, mdim) : real(1, 1, 1.0);
  // With 4 variables and 3 classes this is 4 x 5 when importance is on and 4 x 1 when it is off.
  s[kResImpout] = p.importance() ? real(mdim, ncl + 2) : real(mdim, 1);
  s[kResImpSD] = p.importance() ? real(mdim, ncl + 1) : real(1, 1, 0.0);
  s[kResErrtr] = real(ncl + 1, ntree);
  s[kResInbag] = int32(n, p.keepInbag() ? ntree : 1);
  s[kResOutclts] = int32(p.testAvailable ? p.nts : 1, 1);
  if (p.testAvailable) {
    const std::uint64_t nts = p.nts;
    s[kResProxts] = p.proximity() ? real(nts, nts + n) : real(1, 1, 1.0);
  } else {
    // Without a test set proxts is a single value that still depends on the proximity switch: 0
    // when on, 1 when off.
    s[kResProxts] = real(1, 1, p.proximity() ? 0.0 : 1.0);
  }
  s[kResErrts] = real(ncl + 1, ntree);
  return s;
}

}  // namespace checks
