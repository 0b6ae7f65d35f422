// Mersenne Twister MT19937 with linear-congruential seeding: the engine's
// random streams. `MersenneTwister` is one stream; the module-wide stream of
// the exact path lives in twister.cpp with internal linkage, so every module
// that links the engine keeps its own, and the free functions below act on
// it. The parallel trainer gives every tree a stream of its own.
#pragma once

#include <cstdint>

class MersenneTwister {
 public:
  // Fills the state from the low 32 bits of `seed` (forced odd); the next
  // draw regenerates.
  void seed(std::uint32_t seed);

  // The stream of tree `tree` (0-based) of a forest seeded with `forestSeed`:
  // the 624 state words are the high halves of 624 successive outputs of
  // SplitMix64 started at forestSeed XOR (tree * 0xD1B54A32D192ED03). The
  // streams of different trees share nothing, so trees can be grown in any
  // order, on any thread or machine.
  void seedTree(std::uint64_t forestSeed, std::uint64_t tree);

  // Next 32-bit output.
  std::uint32_t next() {
    if (--left_ < 0) return reload();
    return temper(state_[position_++]);
  }

  // Next uniform draw in [0, 1]: the 32-bit output divided by 2^32 - 1.
  double uniform() { return static_cast<double>(next()) / kUniformDivisor; }

  // Regenerates all 624 state words and returns the first new output; seeds
  // with the default seed first when the stream was never seeded.
  std::uint32_t reload();

  // Advances the stream by `count` outputs, exactly as `count` calls of
  // next() would, without tempering the outputs that are passed over.
  void skip(long count);

 private:
  static constexpr int kStateSize = 624;  // N
  static constexpr double kUniformDivisor = 4294967295.0;

  static std::uint32_t temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
  }

  // One word beyond the 624 is kept and never used.
  std::uint32_t state_[kStateSize + 1] = {};
  int position_ = 0;  // index of the next output's word
  // Outputs left before the next regeneration; -1 marks a stream that was
  // never seeded.
  int left_ = -1;
};

// The module-wide stream of the exact path.
MersenneTwister &moduleStream();

// The module-wide stream's operations, by their interface names.
void seedMT(std::uint32_t seed);
std::uint32_t reloadMT();
std::uint32_t randomMT();
void skipMT(long count);

// Hooks around the training loop; they keep no state.
void GetRNGstate();
void PutRNGstate();
