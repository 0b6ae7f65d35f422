// Radix sort of distinct doubles (see distinct_sort.h).
#include "distinct_sort.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kDigitBits = 8;
constexpr int kBuckets = 1 << kDigitBits;
constexpr int kDigits = 64 / kDigitBits;
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// An unsigned key in the order of the double: negative values have all bits
// flipped, the others only the sign bit. (-0 sorts before +0 here; the two
// compare equal as doubles and count as a tie.)
std::uint64_t orderedKey(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

double valueOf(std::uint64_t key) {
  const std::uint64_t bits = (key & kSignBit) != 0 ? key & ~kSignBit : ~key;
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

bool sortDistinct(double *values, int *index, std::ptrdiff_t count,
                  const DistinctSortScratch &scratch) {
  std::ptrdiff_t counts[kDigits][kBuckets] = {};
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    if (std::isnan(values[i])) return false;
    const std::uint64_t key = orderedKey(values[i]);
    scratch.keys[i] = key;
    scratch.positions[i] = static_cast<int>(i);
    for (int d = 0; d < kDigits; ++d) ++counts[d][(key >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  std::uint64_t *keys = scratch.keys;
  std::uint64_t *spareKeys = scratch.spare;
  int *order = scratch.positions;
  int *spareOrder = scratch.sparePositions;
  for (int d = 0; d < kDigits; ++d) {
    std::ptrdiff_t *next = counts[d];
    // A digit every key shares leaves the order as it is.
    if (count > 0 && next[(keys[0] >> (d * kDigitBits)) & (kBuckets - 1)] == count) continue;
    std::ptrdiff_t start = 0;
    for (int b = 0; b < kBuckets; ++b) {
      const std::ptrdiff_t size = next[b];
      next[b] = start;
      start += size;
    }
    const int shift = d * kDigitBits;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      const std::ptrdiff_t to = next[(keys[i] >> shift) & (kBuckets - 1)]++;
      spareKeys[to] = keys[i];
      spareOrder[to] = order[i];
    }
    std::swap(keys, spareKeys);
    std::swap(order, spareOrder);
  }
  // Equal neighbours (-0 and +0 among them) are a tie.
  for (std::ptrdiff_t i = 0; i + 1 < count; ++i) {
    if (valueOf(keys[i]) == valueOf(keys[i + 1])) return false;
  }
  for (std::ptrdiff_t i = 0; i < count; ++i) spareOrder[i] = index[order[i]];
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    values[i] = valueOf(keys[i]);
    index[i] = spareOrder[i];
  }
  return true;
}
