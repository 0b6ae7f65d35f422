// MT19937 streams (see twister.h). The seeding of the exact path is a
// multiplicative congruential fill (not the reference initialisation); the
// regeneration and tempering are those of MT19937.
#include "twister.h"

namespace {

constexpr int kStateSize = 624;  // N
constexpr int kShift = 397;      // M
constexpr std::uint32_t kDefaultSeed = 4357u;
constexpr std::uint32_t kSeedMultiplier = 69069u;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr std::uint64_t kTreeStride = 0xD1B54A32D192ED03ull;

// Word k of the next generation from words k, k + 1 (cyclic) and k + M
// (cyclic), reading the words already regenerated where they are reached.
std::uint32_t twist(std::uint32_t current, std::uint32_t following, std::uint32_t shifted) {
  std::uint32_t y = (current & kUpperMask) | (following & kLowerMask);
  return shifted ^ (y >> 1) ^ ((following & 1u) ? kMatrixA : 0u);
}

std::uint64_t splitMix64(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

MersenneTwister moduleWide;

}  // namespace

void MersenneTwister::seed(std::uint32_t seed) {
  std::uint32_t x = seed | 1u;
  state_[0] = x;
  for (int k = 1; k < kStateSize; ++k) {
    x *= kSeedMultiplier;  // modulo 2^32 by unsigned wrap-around
    state_[k] = x;
  }
  left_ = 0;
}

void MersenneTwister::seedTree(std::uint64_t forestSeed, std::uint64_t tree) {
  std::uint64_t mix = forestSeed ^ (tree * kTreeStride);
  for (int k = 0; k < kStateSize; ++k)
    state_[k] = static_cast<std::uint32_t>(splitMix64(mix) >> 32);
  left_ = 0;
}

std::uint32_t MersenneTwister::reload() {
  if (left_ < -1) seed(kDefaultSeed);
  left_ = kStateSize - 1;
  position_ = 1;
  std::uint32_t *state = state_;
  // The cyclic indices k + 1 and k + M, unrolled into the three stretches
  // where they do not wrap, wrap for k + M, and wrap for k + 1.
  int k = 0;
  for (; k < kStateSize - kShift; ++k) state[k] = twist(state[k], state[k + 1], state[k + kShift]);
  for (; k < kStateSize - 1; ++k) {
    state[k] = twist(state[k], state[k + 1], state[k + kShift - kStateSize]);
  }
  state[k] = twist(state[k], state[0], state[k + kShift - kStateSize]);
  return temper(state[0]);
}

void MersenneTwister::skip(long count) {
  while (count > 0) {
    if (left_ <= 0) {
      next();  // this output regenerates the state (and seeds when never seeded)
      --count;
      continue;
    }
    const long step = count < left_ ? count : left_;
    left_ -= static_cast<int>(step);
    position_ += static_cast<int>(step);
    count -= step;
  }
}

MersenneTwister &moduleStream() { return moduleWide; }

void seedMT(std::uint32_t seed) { moduleWide.seed(seed); }

std::uint32_t reloadMT() { return moduleWide.reload(); }

std::uint32_t randomMT() { return moduleWide.next(); }

void skipMT(long count) { moduleWide.skip(count); }

void GetRNGstate() {}

void PutRNGstate() {}
