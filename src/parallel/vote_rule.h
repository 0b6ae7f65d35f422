// The vote rule of the parallel engine, shared by prediction and the
// out-of-bag tallies of training: a class's score is its raw votes divided
// by its cutoff, and of two classes the higher score wins, the lower class
// number among equal scores.
#pragma once

namespace parallel {

inline double voteScore(double votes, double cutoff) { return votes / cutoff; }

// Whether class `cls` with `score` beats class `other` with `otherScore`.
inline bool outranks(double score, int cls, double otherScore, int other) {
  return score > otherScore || (score == otherScore && cls < other);
}

}  // namespace parallel
