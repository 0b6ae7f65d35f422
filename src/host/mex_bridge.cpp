// Octave side of every module (see mex_bridge.h).
#include "mex_bridge.h"

#include <octave/quit.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace host {

using namespace checks;

namespace {

HostClass hostClassOf(const mxArray *array) {
  switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS:
      return HostClass::kDouble;
    case mxSINGLE_CLASS:
      return HostClass::kSingle;
    case mxINT8_CLASS:
      return HostClass::kInt8;
    case mxUINT8_CLASS:
      return HostClass::kUInt8;
    case mxINT16_CLASS:
      return HostClass::kInt16;
    case mxUINT16_CLASS:
      return HostClass::kUInt16;
    case mxINT32_CLASS:
      return HostClass::kInt32;
    case mxUINT32_CLASS:
      return HostClass::kUInt32;
    case mxINT64_CLASS:
      return HostClass::kInt64;
    case mxUINT64_CLASS:
      return HostClass::kUInt64;
    case mxLOGICAL_CLASS:
      return HostClass::kLogical;
    case mxCHAR_CLASS:
      return HostClass::kChar;
    default:
      return HostClass::kOther;
  }
}

}  // namespace

ArrayView viewOf(const mxArray *array) {
  ArrayView view;
  view.hostClass = hostClassOf(array);
  view.complex = mxIsComplex(array);
  view.sparse = mxIsSparse(array);
  view.rows = mxGetM(array);
  view.cols = mxGetN(array);
  // Only numeric and logical arrays have data the checks may read.
  if (view.hostClass != HostClass::kOther && view.hostClass != HostClass::kChar) {
    view.data = mxGetData(array);
  }
  return view;
}

void raise(const ArgumentError &error) {
  mexErrMsgIdAndTxt(error.id.c_str(), "%s", error.message.c_str());
  __builtin_unreachable();
}

mxArray *createResult(const ResultShape &shape) {
  // The array is made by Octave's own zeros(). Octave hands an array it made
  // back to the caller as it is, whereas an array from mxCreateNumericMatrix
  // is zero-filled when created and then copied into a new, again
  // zero-filled array on return: for a forest of many large trees that
  // doubles the peak memory of the call and touches every page three times.
  // "builtin" reaches the built-in even where a user function shadows it.
  mxArray *arguments[4] = {mxCreateString("zeros"),
                           mxCreateDoubleScalar(static_cast<double>(shape.rows)),
                           mxCreateDoubleScalar(static_cast<double>(shape.cols)),
                           mxCreateString(shape.isInt32 ? "int32" : "double")};
  mxArray *result = nullptr;
  mexCallMATLAB(1, &result, 4, arguments, "builtin");
  for (mxArray *argument : arguments) mxDestroyArray(argument);
  if (shape.rows == 1 && shape.cols == 1 && shape.fill != 0.0) {
    if (shape.isInt32) {
      *static_cast<std::int32_t *>(mxGetData(result)) = static_cast<std::int32_t>(shape.fill);
    } else {
      *mxGetPr(result) = shape.fill;
    }
  }
  return result;
}

void raiseInterrupt() {
  // A pending Ctrl-C becomes Octave's own interrupt; a request that Octave
  // has begun to handle already is raised as one directly.
  octave_quit();
  throw octave::interrupt_exception();
}

void raiseOutOfMemory(const char *module) {
  // Octave puts the module's name before the text.
  raise({std::string(module) + ":outOfMemory",
         "out of memory; the call was abandoned and the memory it had taken is released"});
}

void handOver(mxArray *const *results, std::size_t count, int nlhs, mxArray *plhs[]) {
  const std::size_t slots = static_cast<std::size_t>(std::max(nlhs, 1));
  for (std::size_t r = 0; r < count; ++r) {
    if (r < slots) {
      plhs[r] = results[r];
    } else {
      mxDestroyArray(results[r]);
    }
  }
}

}  // namespace host
