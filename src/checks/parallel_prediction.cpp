// Argument checking of sylvaparallel's prediction call (see
// parallel_prediction.h).
#include "parallel_prediction.h"

#include <utility>

#include "argument_checks.h"
#include "packed_forest_checks.h"
#include "parallel_forest.h"

namespace checks {

namespace {

// Builds a prediction plan in stages, each relying on the one before. The shape of x gives the
// variables and cases, the options are checked against that shape, and the forest against the
// resulting variables, classes and categories. The tree count then known allows the result sizes
// to be tested before anything is predicted. The plan borrows the arrays of x, cat and cutoff,
// which must stay alive while it is used.
constexpr const char *kModule = kParallelModule;

constexpr int kPositionForest = 2;
constexpr int kPositionPredictionX = 3;

constexpr const char *kPredictionFields[] = {"nclass",   "cat",   "cutoff",   "threads",
                                             "keepPred", "nodes", "proximity"};
constexpr std::size_t kPredictionFieldCount =
    sizeof(kPredictionFields) / sizeof(kPredictionFields[0]);

}  // namespace

std::optional<ArgumentError> checkParallelPrediction(const StructView &forest, const ArrayView &x,
                                                     const StructView &optionsView,
                                                     ParallelPrediction &plan) {
  try {
    const FieldViews &options = requireFields(optionsView, kPredictionFields, kPredictionFieldCount,
                                              "options", kPositionOptions);
    FieldSites sites("options", kPositionOptions);
    ParallelPrediction out;
    const ArgumentSite xSite{kModule, kPositionPredictionX, "x"};
    requireDoubleArray(xSite, x);
    // Zero cases are accepted, zero variables are not. Both upper limits protect the casts to int
    // that follow.
    if (x.rows < 1 || x.rows > static_cast<std::size_t>(kInt32Max) ||
        x.cols > static_cast<std::size_t>(kInt32Max)) {
      refuse(xSite, reason::kWrongSize,
             "is %zu x %zu; every case (column) needs its variables (rows)", x.rows, x.cols);
    }
    out.x = x.doubles();
    out.mdim = static_cast<int>(x.rows);
    out.ncase = static_cast<int>(x.cols);
    // Read before the cutoffs and the forest, which both depend on it.
    out.nclass = readAtLeast(sites("nclass"), options.at("nclass"), 1);
    // Categorical values must be category codes; numeric ones may be NaN
    // (sent right) or infinite.
    out.cat = checkCategories(sites, options, xSite, x, false, out.maxcat).int32s();
    out.cutoff = readCutoffs(sites, options, out.nclass);
    out.threads = readThreads(sites, options);
    out.keepPred = readFlag(sites("keepPred"), options.at("keepPred"));
    out.nodes = readFlag(sites("nodes"), options.at("nodes"));
    out.proximity = readFlag(sites("proximity"), options.at("proximity"));
    // Either form of forest is accepted and recognised by its struct. The flag and the matching
    // view must be set before treeCount is called below.
    out.isPacked = isPackedForest(forest);
    if (out.isPacked) {
      out.packed =
          viewPackedForest(forest, kPositionForest, "forest", out.mdim, out.nclass, out.cat);
    } else {
      out.trees = viewForest(forest, kPositionForest, "forest", out.mdim, out.nclass, out.cat);
    }
    const std::uint64_t ntree = out.treeCount();
    requireAllocatable(kModule, "votes", elementCount(out.nclass, out.ncase), sizeof(double));
    // Any one of the three options triggers this check of one int32 per case and tree: 1000 cases
    // and 500 trees need 2000000 bytes.
    if (out.keepPred || out.nodes || out.proximity) {
      requireAllocatable(kModule, "per-tree results", elementCount(out.ncase, ntree),
                         sizeof(std::int32_t));
    }
    if (out.proximity) {
      // This grows with the square of the cases: 1000 cases need 8000000 bytes.
      requireAllocatable(kModule, "proximity", elementCount(out.ncase, out.ncase), sizeof(double));
    }
    // The caller's plan is replaced only after every check has passed.
    plan = std::move(out);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace checks
