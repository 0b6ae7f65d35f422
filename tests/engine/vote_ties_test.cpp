// Tie-breaking of vote decisions where classes without votes tie at score 0
// before any class with votes: the draws of those ties are passed over when
// a positive score follows, and decide when none does. Either way the
// stream must move exactly as one draw per tie, and the decision must be the
// one those draws give.
#include <gtest/gtest.h>

#include <vector>

#include "classRF.h"
#include "draw_stream.h"

namespace {

constexpr std::uint32_t kSeed = 2024;

// Reference decision of one case: every class whose score equals the running
// best draws once, replacing the choice when the draw exceeds 1/ntie.
int referenceDecision(const std::vector<double> &scores, const std::vector<double> &draws,
                      int &drawsUsed) {
  int decided = 0, ntie = 1;
  double best = 0.0;
  drawsUsed = 0;
  for (std::size_t j = 0; j < scores.size(); ++j) {
    if (scores[j] > best) {
      best = scores[j];
      decided = static_cast<int>(j) + 1;
    }
    if (scores[j] == best) {
      ++ntie;
      if (draws[drawsUsed++] > 1.0 / ntie) decided = static_cast<int>(j) + 1;
    }
  }
  return decided;
}

}  // namespace

TEST(VoteTies, LeadingClassesWithoutVotesDrawOnceEachWhateverFollows) {
  const std::vector<std::vector<double>> voteTables = {
      {0, 0, 0, 0, 3, 0, 3},  // zero ties, a positive best, then a real tie
      {0, 0, 0, 0, 0, 0, 0},  // nothing but zero ties: their draws decide
      {2, 0, 0, 0, 0, 0, 1},  // positive first: no zero tie at all
      {0, 5, 0, 5, 0, 5, 0},
  };
  const int nclass = 7;
  std::vector<double> cutoff(nclass, 1.0 / nclass);
  for (const auto &votes : voteTables) {
    std::vector<double> scores(nclass);
    for (int j = 0; j < nclass; ++j) scores[j] = (votes[j] / 1.0) / cutoff[j];
    // Many seeds so that the zero ties' draws both win and lose.
    for (std::uint32_t seed = kSeed; seed < kSeed + 40; seed += 2) {
      int expectedDraws = 0;
      const int expected = referenceDecision(scores, referenceDraws(seed, 64), expectedDraws);

      std::vector<double> countts = votes;
      std::vector<int> jts{0}, clts{1}, jet{0}, nclts(nclass, 1);
      std::vector<double> errts(nclass + 1);
      // A tree without a vote for the case (jts 0) leaves countts as given.
      const int used = drawsConsumed(seed, [&] {
        TestSetError(countts.data(), jts.data(), clts.data(), jet.data(), 1, nclass, 1,
                     errts.data(), 0, nclts.data(), cutoff.data());
      });
      EXPECT_EQ(used, expectedDraws) << "seed " << seed;
      EXPECT_EQ(jet[0], expected) << "seed " << seed;
    }
  }
}
