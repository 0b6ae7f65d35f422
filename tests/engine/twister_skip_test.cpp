// Passing over outputs of the generator without producing them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "twister.h"

TEST(Twister, SkippingOutputsLeavesTheStreamWhereThatManyDrawsWould) {
  // Counts that stop inside a generation, exactly at its end, and run over
  // several regenerations.
  for (long count : {0L, 1L, 5L, 618L, 619L, 623L, 624L, 625L, 1247L, 1248L, 5000L}) {
    seedMT(99);
    for (int k = 0; k < 5; ++k) randomMT();
    for (long k = 0; k < count; ++k) randomMT();
    std::vector<std::uint32_t> expected(700);
    for (auto &value : expected) value = randomMT();

    seedMT(99);
    for (int k = 0; k < 5; ++k) randomMT();
    skipMT(count);
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(randomMT(), expected[k]) << "after skipping " << count << ", output " << k;
    }
  }
}
