// Command-line number words: atoi/atof reading rules with saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumberText.h"

namespace {

TEST(NumberText, IntegerWordsFollowAtoiAndSaturate) {
  const struct {
    const char *word;
    int expected;
  } cases[] = {
      {"3", 3},
      {"03", 3},
      {"+3", 3},
      {"3.5", 3},
      {"  -16", -16},
      {"three", 0},
      {"", 0},
      {"12abc", 12},
      {"99999999999", std::numeric_limits<int>::max()},
      {"-99999999999999999999999", std::numeric_limits<int>::min()},
  };
  // Reading stops at the first character that cannot continue the integer, so "3.5" gives 3, and a
  // word without leading digits gives 0.
  for (const auto &c : cases) EXPECT_EQ(atlasprep::wordToInt(c.word), c.expected) << c.word;
}

TEST(NumberText, RealWordsNarrowToFloatWithoutOverflow) {
  EXPECT_EQ(atlasprep::wordToFloat("0.5"), 0.5f);
  // The exponent counts and the trailing x ends the number: 1.5 times 100.
  EXPECT_EQ(atlasprep::wordToFloat("1.5e2x"), 150.0f);
  EXPECT_EQ(atlasprep::wordToFloat("abc"), 0.0f);
  // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it becomes infinity.
  EXPECT_EQ(atlasprep::wordToFloat("1e39"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(atlasprep::wordToFloat("-1e300"), -std::numeric_limits<float>::infinity());
  // NaN is unequal even to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(atlasprep::wordToFloat("nan")));
}

}  // namespace
