// Test helpers around the engine's random stream: the reference draws of a
// seed, and the number of draws an operation consumed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The first `count` uniform draws after seedMT(seed).
std::vector<double> referenceDraws(std::uint32_t seed, int count);

// Seeds with `seed`, runs `operation`, and returns how many draws it took
// (searching up to `limit` draws); -1 when not found.
int drawsConsumed(std::uint32_t seed, const std::function<void()> &operation, int limit = 100000);
