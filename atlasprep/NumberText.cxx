// Conversion of command-line words to numbers with atoi/atof reading rules and
// saturation instead of undefined narrowing.
#include "NumberText.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace atlasprep {

int wordToInt(const char *word) {
  constexpr int kDecimal = 10;
  const long long value = std::strtoll(word, nullptr, kDecimal);
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

float wordToFloat(const char *word) {
  const double value = std::strtod(word, nullptr);
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return value > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(value);
}

}  // namespace atlasprep
