// Argument checking and result sizing of the training module: the 23
// argument views are checked before the engine runs, and the sizes, counts
// and switches of the call come back as a `FitPlan`, together with the class
// and shape of each of the 22 results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "argument_checks.h"
#include "argument_view.h"
#include "options_layout.h"

namespace checks {

constexpr const char *kFitModule = "sylvafit";
constexpr int kFitArgumentCount = 23;
constexpr int kFitResultCount = 22;

// 0-based positions of the training module's arguments.
enum FitArgument {
  kFitX,
  kFitY,
  kFitNclass,
  kFitNtree,
  kFitMtry,
  kFitCat,
  kFitMaxcat,
  kFitSampsize,
  kFitStrata,
  kFitOptions,
  kFitIpi,
  kFitClasswt,
  kFitCutoff,
  kFitNodesize,
  kFitNsum,
  kFitNSize,
  kFitPSize,
  kFitNsample,
  kFitTestAvailable,
  kFitXts,
  kFitYts,
  kFitNts,
  kFitVerbose,
};

// 0-based positions of the training module's results.
enum FitResult {
  kResNrnodes,
  kResNtree,
  kResXbestsplit,
  kResClasswt,
  kResCutoff,
  kResTreemap,
  kResNodestatus,
  kResNodeclass,
  kResBestvar,
  kResNdbigtree,
  kResMtry,
  kResOutcl,
  kResCounttr,
  kResProx,
  kResImpmat,
  kResImpout,
  kResImpSD,
  kResErrtr,
  kResInbag,
  kResOutclts,
  kResProxts,
  kResErrts,
};

// Everything the module needs after the checks, as the engine takes it.
struct FitPlan {
  int nclass = 0;      // argument 3 as given
  int classCount = 0;  // the driver's class count: nclass, at least 2
  int ntree = 0;
  int mtry = 0;
  int maxcat = 1;
  int ipi = 0;
  int nodesize = 0;
  int nsum = 0;
  int nSize = 0;    // real cases
  int pSize = 0;    // variables
  int nsample = 0;  // columns of x
  int nrnodes = 0;  // 2 * (nsum / nodesize) + 1
  bool testAvailable = false;
  bool testLabelled = true;  // the module's test sets carry labels; native callers may not
  int nts = 1;               // test cases; 1 (a placeholder) without a test set
  int verbose = 0;
  std::array<int, forest::kOptionCount> options{};

  bool isSet(forest::Option option) const { return options[option] != 0; }
  bool addClass() const { return isSet(forest::kAddClass); }
  bool importance() const { return isSet(forest::kImportance); }
  bool localImportance() const { return isSet(forest::kLocalImportance); }
  bool proximity() const { return isSet(forest::kProximity); }
  bool keepForest() const { return isSet(forest::kKeepForest); }
  bool replace() const { return isSet(forest::kReplace); }
  bool stratify() const { return isSet(forest::kStratify); }
  bool keepInbag() const { return isSet(forest::kKeepInbag); }
};

using FitShapes = std::array<ResultShape, kFitResultCount>;

// Checks the 23 arguments and the number of results asked for (`nlhs`),
// and that the results and working tables of the call fit in
// `availableBytes` of memory (see available_memory.h). On success fills
// `plan` and returns nothing; otherwise returns the error to raise. Reads no
// value of an argument before its class and size passed.
std::optional<ArgumentError> checkFitArguments(const ArrayView (&args)[kFitArgumentCount], int nlhs,
                                               std::uint64_t availableBytes, FitPlan &plan);

// The 22 results of a checked call.
FitShapes fitResultShapes(const FitPlan &plan);

}  // namespace checks
