// Generator: seeding rules, agreement with the MT19937 recurrence and
// tempering, and the uniform conversion.
#include "twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>

#include "classRF.h"

namespace {

std::vector<std::uint32_t> outputs(std::uint32_t seed, int count) {
  seedMT(seed);
  std::vector<std::uint32_t> values(count);
  for (auto &value : values) value = randomMT();
  return values;
}

}  // namespace

TEST(Twister, EvenSeedIsForcedOdd) {
  EXPECT_EQ(outputs(1234, 700), outputs(1235, 700));
  EXPECT_EQ(outputs(0, 700), outputs(1, 700));
  EXPECT_NE(outputs(1235, 10), outputs(1237, 10));
}

// For a given 624-word state the stream equals MT19937's: load the state
// that the congruential seeding produces into the standard engine.
TEST(Twister, StreamMatchesMt19937FromTheSameState) {
  constexpr std::uint32_t kSeed = 20261215u;
  std::ostringstream state;
  std::uint32_t word = kSeed | 1u;
  for (int k = 0; k < 624; ++k) {
    state << word << ' ';
    word *= 69069u;
  }
  state << 624;  // position: regenerate before the next output
  std::mt19937 reference;
  std::istringstream(state.str()) >> reference;

  seedMT(kSeed);
  for (int k = 0; k < 2000; ++k) ASSERT_EQ(randomMT(), reference()) << "output " << k;
}

TEST(Twister, ReseedingMidStreamRestartsFromTheNewSeed) {
  const auto fresh = outputs(99, 5);
  seedMT(7);
  for (int k = 0; k < 300; ++k) randomMT();
  seedMT(99);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(randomMT(), fresh[k]);
}

TEST(Twister, UniformIsOutputOverTwoToThe32MinusOne) {
  const auto raw = outputs(42, 50);
  seedMT(42);
  for (int k = 0; k < 50; ++k) {
    const double u = unif_rand();
    EXPECT_EQ(u, static_cast<double>(raw[k]) / 4294967295.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
  }
  seedMT(42);
  double r = -1.0;
  rrand_(&r);
  EXPECT_EQ(r, static_cast<double>(raw[0]) / 4294967295.0);
}
