// Plain description of one host argument array (class, realness, shape and
// data address), of a refused argument (error identifier and message) and
// of a result array to create (class, shape, initial value).
// The argument checks of every module work on these views only, so they run
// the same inside Octave and in native test programs. A view's data is
// column-major, `rows` x `cols` elements (trailing dimensions folded into
// `cols`, as mxGetN does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace checks {

// Host array classes the checks tell apart; anything else (cell, struct,
// function handle, ...) is `kOther`.
enum class HostClass {
  kDouble,
  kSingle,
  kInt8,
  kUInt8,
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kInt64,
  kUInt64,
  kLogical,
  kChar,
  kOther,
};

struct ArrayView {
  HostClass hostClass = HostClass::kOther;
  bool complex = false;
  bool sparse = false;
  std::size_t rows = 0;
  std::size_t cols = 0;
  const void *data = nullptr;  // real part; may be null for an empty array

  std::size_t numel() const { return rows * cols; }
  const double *doubles() const { return static_cast<const double *>(data); }
  const std::int32_t *int32s() const { return static_cast<const std::int32_t *>(data); }
};

// A refused argument: `id` is "<module>:<reason>", `message` names the
// argument and what is wrong with it.
struct ArgumentError {
  std::string id;
  std::string message;
};

// Class, shape and initial single value of one result array.
struct ResultShape {
  bool isInt32 = false;  // int32, else double
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  double fill = 0.0;  // written into a 1 x 1 result; every other result starts at 0
};

// The elements of a result as the modules create it, for native callers:
// zeros, a 1 x 1 result holding `fill`.
template <typename T>
std::vector<T> initialValues(const ResultShape &shape) {
  std::vector<T> values(shape.rows * shape.cols, T(0));
  if (values.size() == 1) values[0] = static_cast<T>(shape.fill);
  return values;
}

}  // namespace checks
