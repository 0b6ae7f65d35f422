// A generator that draws before any seeding produces the stream of the
// default seed 4357. Runs alone in its process so nothing seeds first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "twister.h"

TEST(UnseededGenerator, DrawsTheStreamOfTheDefaultSeed) {
  constexpr int kDraws = 1300;  // crosses two regenerations
  std::vector<std::uint32_t> unseeded(kDraws);
  for (auto &value : unseeded) value = randomMT();
  seedMT(4357u);
  for (int k = 0; k < kDraws; ++k) ASSERT_EQ(randomMT(), unseeded[k]) << "draw " << k;
}
