// Choosing the largest of a few scores with ties broken at random, as tree
// growing decides a leaf's class and vote counting a case's class. The two
// differ only in the draw that settles a tie (tieDraw below for growing;
// vote counting passes its own).
#pragma once

#include "twister.h"

namespace arborgrow {

// One tie event of tree growing and split search: the tied candidate wins
// when the draw is below 1/ntie formed in single precision.
inline bool tieDrawWins(int ntie, MersenneTwister &rng) {
  return rng.uniform() < static_cast<double>(1.0f / static_cast<float>(ntie));
}

// 1-based index of the largest of scoreOf(0..count-1), starting from
// `chosen` (kept when no score is ever taken, e.g. every score NaN). Each
// score equal to the best so far, a new best included, is a tie that draws
// once: drawWins(ntie, rng) decides whether it replaces the choice.
//
// Only the number of some draws matters, not their values, and those are
// passed over: the draw right after a new best, which can only choose that
// index again, and the draws of scores tied at 0 before a positive score,
// which replaces their choice. When no score is positive, the ties at 0 are
// drawn after all, in index order.
template <typename ScoreOf, typename DrawWins>
int chooseLargest(int count, ScoreOf scoreOf, DrawWins drawWins, MersenneTwister &rng, int chosen) {
  double best = 0.0;
  int ntie = 1;
  int pendingZeroTies = 0;
  for (int j = 0; j < count; ++j) {
    const double score = scoreOf(j);
    if (score > best) {
      chosen = j + 1;
      best = score;
      ++ntie;
      rng.skip(pendingZeroTies + 1);
      pendingZeroTies = 0;
    } else if (score == best) {
      ++ntie;
      if (best == 0.0) {
        ++pendingZeroTies;
      } else if (drawWins(ntie, rng)) {
        chosen = j + 1;
      }
    }
  }
  if (pendingZeroTies == 0) return chosen;
  int zeroTie = 1;
  for (int j = 0; j < count; ++j) {
    if (scoreOf(j) == 0.0) {
      ++zeroTie;
      if (drawWins(zeroTie, rng)) chosen = j + 1;
    }
  }
  return chosen;
}

}  // namespace arborgrow
