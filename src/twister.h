// Mersenne Twister MT19937 with linear-congruential seeding: the engine's one
// random stream. The state lives in twister.cpp with internal linkage, so
// every module that links the engine keeps its own stream.
#pragma once

#include <cstdint>

// Fills the state from the low 32 bits of `seed` (forced odd); the next draw
// regenerates.
void seedMT(std::uint32_t seed);

// Regenerates all 624 state words and returns the first new output; seeds
// with the default seed first when the generator was never seeded.
std::uint32_t reloadMT();

// Next 32-bit output.
std::uint32_t randomMT();

// Advances the stream by `count` outputs, exactly as `count` calls of
// randomMT would, without tempering the outputs that are passed over.
void skipMT(long count);

// Hooks around the training loop; they keep no state.
void GetRNGstate();
void PutRNGstate();
