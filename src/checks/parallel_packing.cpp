// Argument checking of sylvaparallel's "pack" and "unpack" calls (see
// parallel_packing.h).
#include "parallel_packing.h"

#include <utility>

#include "argument_checks.h"
#include "packed_forest_checks.h"
#include "parallel_forest.h"

namespace checks {

namespace {

// Checks the options first, because the class count and categories in them are what the trees are
// checked against. The flag then selects the reader for argument 2, packed or padded, and just one
// of the plan's two views is filled.
constexpr int kPositionForest = 2;
constexpr int kPositionPackingOptions = 3;

constexpr const char *kPackingFields[] = {"nclass", "cat"};
constexpr std::size_t kPackingFieldCount = sizeof(kPackingFields) / sizeof(kPackingFields[0]);

}  // namespace

std::optional<ArgumentError> checkParallelPacking(const StructView &forest,
                                                  const StructView &optionsView, bool unpacking,
                                                  ParallelPacking &plan) {
  try {
    const FieldViews &options = requireFields(optionsView, kPackingFields, kPackingFieldCount,
                                              "options", kPositionPackingOptions);
    FieldSites sites("options", kPositionPackingOptions);
    ParallelPacking out;
    const int nclass = readAtLeast(sites("nclass"), options.at("nclass"), 1);
    out.nclass = nclass;
    const ArgumentSite catSite = sites("cat");
    const ArrayView &cat = options.at("cat");
    requireInt32Array(catSite, cat);
    // No data matrix comes with these calls, so the length of cat defines the number of variables:
    // 5 entries give mdim 5. The upper limit keeps the cast to int below exact.
    if (cat.numel() < 1 || cat.numel() > static_cast<std::size_t>(kInt32Max)) {
      refuse(catSite, reason::kWrongSize, "must hold one entry per variable");
    }
    checkCategoryCounts(catSite, cat);
    out.mdim = static_cast<int>(cat.numel());
    if (unpacking) {
      out.packed =
          viewPackedForest(forest, kPositionForest, "packed", out.mdim, nclass, cat.int32s());
    } else {
      out.trees = viewForest(forest, kPositionForest, "forest", out.mdim, nclass, cat.int32s());
    }
    // Assigned last, so a refused call leaves the caller's plan as it was.
    plan = std::move(out);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace checks
