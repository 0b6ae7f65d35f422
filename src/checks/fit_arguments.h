// Argument checking and result sizing of the training module: the 23
// argument views are checked before the engine runs, and the sizes, counts
// and switches of the call come back as a `FitPlan`, together with the class
// and shape of each of the 22 results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "argument_view.h"

namespace modules {

constexpr int kFitArgumentCount = 23;
constexpr int kFitResultCount = 22;
constexpr int kOptionCount = 10;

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
  int nts = 1;  // test cases; 1 (a placeholder) without a test set
  int verbose = 0;
  std::array<int, kOptionCount> options{};

  bool addClass() const { return options[0] != 0; }
  bool importance() const { return options[1] != 0; }
  bool localImportance() const { return options[2] != 0; }
  bool proximity() const { return options[3] != 0; }
  bool keepInbag() const { return options[9] != 0; }
};

using FitShapes = std::array<ResultShape, kFitResultCount>;

// Checks the 23 arguments and the number of results asked for (`nlhs`).
// On success fills `plan` and returns nothing; otherwise returns the error
// to raise. Reads no value of an argument before its class and size passed.
std::optional<ArgumentError> checkFitArguments(const ArrayView (&args)[kFitArgumentCount], int nlhs,
                                               FitPlan &plan);

// The 22 results of a checked call.
FitShapes fitResultShapes(const FitPlan &plan);

}  // namespace modules
