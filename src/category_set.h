// The packed category set of a categorical split as the forest arrays store
// it: `xbestsplit` holds a whole number whose low 32 bits are the left set
// (bit i set sends category i + 1 left). One decoding for every reader.
#pragma once

#include <cstdint>

#include "forest_layout.h"

namespace forest {

// The left set stored in `xbestsplit`: the low 32 bits of the value
// truncated to a 64-bit integer. The value must lie within the 64-bit
// range (every value training writes does; a reader of foreign arrays
// checks that first).
inline std::uint32_t categoryWord(double stored) {
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(stored));
}

// The bits a left set of a variable with `categories` categories may hold.
inline std::uint32_t categoryMask(int categories) {
  return categories >= kMaxCategories ? ~std::uint32_t{0} : (std::uint32_t{1} << categories) - 1u;
}

}  // namespace forest
