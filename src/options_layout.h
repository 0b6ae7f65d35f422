// Positions of the switches in the training driver's `Options` vector: ten
// int32 elements, each a flag (nonzero: on) except `kTrace`, the progress
// interval in trees (0: no progress lines). The training module checks the
// vector, the engine reads it, the native harness and tools fill it: all by
// these names.
#pragma once

namespace forest {

enum Option : int {
  kAddClass = 0,         // unsupervised: a synthetic second class
  kImportance = 1,       // permutation importance
  kLocalImportance = 2,  // casewise importance
  kProximity = 3,        // proximities among the training (and test) cases
  kOobProximity = 4,     // proximities from out-of-bag cases only
  kTrace = 5,            // progress interval
  kKeepForest = 6,       // every tree in its own slot
  kReplace = 7,          // sample with replacement
  kStratify = 8,         // one sample size per stratum
  kKeepInbag = 9,        // in-bag counts per case and tree
};

constexpr int kOptionCount = 10;

}  // namespace forest
