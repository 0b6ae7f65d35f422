// The per-tree vote counting of training: out-of-bag decisions and error
// rates (oob), test-set votes and error rates (TestSetError).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "classRF.h"
#include "twister.h"

TEST(OutOfBagVotes, DecideByShareOverCutoffAndRateErrorsPerClass) {
  // Three classes, four cases; case 2 was never out of bag, no case of
  // class 3 was.
  std::vector<int> cl{1, 2, 3, 1};
  std::vector<int> counttr{3, 1, 0,   // case 0: class 1
                           0, 0, 0,   // case 1: never out of bag
                           0, 4, 1,   // case 2: class 2 (wrong)
                           1, 0, 1};  // case 3: cutoff favours class 3 (wrong)
  std::vector<int> out{4, 0, 5, 2};
  std::vector<double> cutoff{0.5, 0.3, 0.2};
  std::vector<int> jest{0, 9, 0, 0}, jerr(4, -1), unused(4, 0);
  std::vector<double> errtr(4, -1.0);
  seedMT(1);
  oob(4, 3, unused.data(), cl.data(), unused.data(), jerr.data(), counttr.data(), out.data(),
      errtr.data(), jest.data(), cutoff.data());
  EXPECT_EQ(jest, (std::vector<int>{1, 9, 2, 3}));
  EXPECT_EQ(jerr, (std::vector<int>{0, 0, 1, 1}));
  EXPECT_DOUBLE_EQ(errtr[0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(errtr[1], 0.5);
  EXPECT_TRUE(std::isnan(errtr[2]));  // the only class-2 case was never out of bag
  EXPECT_DOUBLE_EQ(errtr[3], 1.0);
}

TEST(TestSetVotes, AccumulateTreeVotesAndRateErrors) {
  std::vector<double> countts(2 * 3, 0.0);
  std::vector<int> clts{1, 2, 2}, nclts{1, 2}, jet(3, 0), outclts;
  std::vector<double> cutoff{0.5, 0.5}, errts(3, 0.0);
  // Tree 1 votes 1, 2, 1; tree 2 votes 1, 2, 0 (a leaf without a class).
  std::vector<int> tree1{1, 2, 1}, tree2{1, 2, 0};
  TestSetError(countts.data(), tree1.data(), clts.data(), jet.data(), 3, 2, 1, errts.data(), 1,
               nclts.data(), cutoff.data());
  EXPECT_DOUBLE_EQ(errts[0], 1.0 / 3.0);
  TestSetError(countts.data(), tree2.data(), clts.data(), jet.data(), 3, 2, 2, errts.data(), 1,
               nclts.data(), cutoff.data());
  EXPECT_EQ(countts, (std::vector<double>{2, 0, 0, 2, 1, 0}));
  EXPECT_EQ(jet, (std::vector<int>{1, 2, 1}));
  EXPECT_DOUBLE_EQ(errts[0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(errts[1], 0.0);
  EXPECT_DOUBLE_EQ(errts[2], 0.5);

  // Without labels the votes still decide, and no rate is written.
  std::vector<double> untouched(3, -1.0);
  TestSetError(countts.data(), tree1.data(), clts.data(), jet.data(), 3, 2, 3, untouched.data(), 0,
               nclts.data(), cutoff.data());
  EXPECT_EQ(untouched, std::vector<double>(3, -1.0));
}
