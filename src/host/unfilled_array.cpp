// Unfilled Octave arrays (see unfilled_array.h). Octave's Array takes
// ownership of memory from its allocator (std::allocator, which allocates
// without constructing), and an mxArray made from the octave_value holding
// it hands that value back to Octave as it is. This unit includes Octave's
// C++ headers instead of mex.h, whose mxArray is an opaque void.
#include "unfilled_array.h"

#include <octave/oct.h>
// After oct.h, which it needs.
#include <octave/mxarray.h>

#include <memory>

namespace host {

namespace {

template <typename Value, typename Matrix>
octave_value unfilledMatrix(const dim_vector &dims) {
  std::allocator<Value> allocator;
  const octave_idx_type count = dims.safe_numel();
  Value *entries = allocator.allocate(static_cast<std::size_t>(count));
  // Once the Array is made it owns the entries and frees them itself, also
  // when making the value fails; only a failure to make it leaves them here.
  Array<Value> array;
  try {
    array = Array<Value>(entries, dims);
  } catch (...) {
    allocator.deallocate(entries, static_cast<std::size_t>(count));
    throw;
  }
  return octave_value(Matrix(array));
}

}  // namespace

void *createUnfilledArray(bool isInt32, std::uint64_t rows, std::uint64_t cols) {
  const dim_vector dims(static_cast<octave_idx_type>(rows), static_cast<octave_idx_type>(cols));
  const octave_value value = isInt32 ? unfilledMatrix<octave_int32, int32NDArray>(dims)
                                     : unfilledMatrix<double, NDArray>(dims);
  // Real arrays: the layout of complex entries (interleaved or not) does not
  // concern them.
  return new mxArray(false, value);
}

}  // namespace host
