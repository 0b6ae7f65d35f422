// Test helpers around the engine's random stream (see draw_stream.h).
#include "draw_stream.h"

#include "classRF.h"
#include "twister.h"

std::vector<double> referenceDraws(std::uint32_t seed, int count) {
  seedMT(seed);
  std::vector<double> draws(count);
  for (double &draw : draws) draw = unif_rand();
  return draws;
}

int drawsConsumed(std::uint32_t seed, const std::function<void()> &operation, int limit) {
  seedMT(seed);
  operation();
  // Three following draws identify the position in the stream.
  const double next[3] = {unif_rand(), unif_rand(), unif_rand()};
  const std::vector<double> stream = referenceDraws(seed, limit + 3);
  for (int k = 0; k < limit; ++k) {
    if (stream[k] == next[0] && stream[k + 1] == next[1] && stream[k + 2] == next[2]) return k;
  }
  return -1;
}
