// Sorting a variable's values when they are all distinct. Distinct values
// have one ascending order only, so any sort gives the permutation that the
// presort's quicksort gives; a radix sort gives it in a few linear passes.
// With a tie (or NaN) the order among equals would depend on the algorithm,
// and the caller must sort with the quicksort instead.
#pragma once

#include <cstddef>
#include <cstdint>

// Working arrays of sortDistinct for up to `count` values.
struct DistinctSortScratch {
  std::uint64_t *keys;   // count
  std::uint64_t *spare;  // count
  int *positions;        // count
  int *sparePositions;   // count
};

// When values[0..count) are all distinct and none is NaN: sorts them
// ascending, applies the same permutation to index, and returns true.
// Otherwise returns false and leaves both arrays as they were.
bool sortDistinct(double *values, int *index, std::ptrdiff_t count,
                  const DistinctSortScratch &scratch);
