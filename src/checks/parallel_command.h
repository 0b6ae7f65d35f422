// The first argument of sylvaparallel, the command, and the numbers of
// arguments and results each command takes:
//   "train" and "predict" 4 arguments, "merge" 5, "pack" and "unpack" 3,
//   "memory" 1; "predict" up to 5 results, the others 1.
#pragma once

#include <optional>
#include <string>

#include "argument_view.h"

namespace checks {

enum class ParallelCommand { kTrain, kMerge, kPredict, kPack, kUnpack, kMemory };

// `command` is the text of argument 1, or nothing when the call has no
// argument or argument 1 is not text.
std::optional<ArgumentError> checkParallelCall(const std::optional<std::string> &command, int nrhs,
                                               int nlhs, ParallelCommand &out);

}  // namespace checks
