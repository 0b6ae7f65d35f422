// MT19937 generator state and its three operations. The seeding is a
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
constexpr std::uint32_t kTemperingMaskB = 0x9D2C5680u;
constexpr std::uint32_t kTemperingMaskC = 0xEFC60000u;

// One word beyond the 624 is kept and never used.
std::uint32_t state[kStateSize + 1];
std::uint32_t *next;
// Outputs left before the next regeneration; -1 marks a generator that was
// never seeded.
int left = -1;

std::uint32_t temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & kTemperingMaskB;
  y ^= (y << 15) & kTemperingMaskC;
  return y ^ (y >> 18);
}

// Word k of the next generation from words k, k + 1 (cyclic) and k + M
// (cyclic), reading the words already regenerated where they are reached.
std::uint32_t twist(std::uint32_t current, std::uint32_t following, std::uint32_t shifted) {
  std::uint32_t y = (current & kUpperMask) | (following & kLowerMask);
  return shifted ^ (y >> 1) ^ ((following & 1u) ? kMatrixA : 0u);
}

}  // namespace

void seedMT(std::uint32_t seed) {
  std::uint32_t x = seed | 1u;
  state[0] = x;
  for (int k = 1; k < kStateSize; ++k) {
    x *= kSeedMultiplier;  // modulo 2^32 by unsigned wrap-around
    state[k] = x;
  }
  left = 0;
}

std::uint32_t reloadMT() {
  if (left < -1) seedMT(kDefaultSeed);
  left = kStateSize - 1;
  next = state + 1;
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

std::uint32_t randomMT() {
  if (--left < 0) return reloadMT();
  return temper(*next++);
}

void skipMT(long count) {
  while (count > 0) {
    if (left <= 0) {
      randomMT();  // this output regenerates the state (and seeds when never seeded)
      --count;
      continue;
    }
    const long step = count < left ? count : left;
    left -= static_cast<int>(step);
    next += step;
    count -= step;
  }
}

void GetRNGstate() {}

void PutRNGstate() {}
