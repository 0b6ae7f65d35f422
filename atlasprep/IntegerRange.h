// The range of whole numbers the tool takes from headers and region files
// and writes to region files: ITK's image regions and the region-file format
// keep indices and lengths in 32-bit signed integers, and several readers
// keep byte counts and slice numbers in them too.
#pragma once

#include <cstdint>
#include <limits>

namespace atlasprep {

constexpr std::int64_t kLargestToolInteger = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kSmallestToolInteger = std::numeric_limits<std::int32_t>::min();

constexpr bool inToolIntegerRange(std::int64_t value) {
  return value >= kSmallestToolInteger && value <= kLargestToolInteger;
}

}  // namespace atlasprep
