// Descent of cases through one tree when there is nothing to read: cases
// without variables reach the root leaf without any value being read (the
// data pointer may be null), and a count of zero cases writes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "classTree.h"

TEST(Descent, CasesWithoutVariablesEndAtTheRootLeafWithoutReadingData) {
  // One tree of capacity 3 whose root is a leaf of class 2.
  std::vector<int> treemap(6, 0), nodestatus{-1, 0, 0}, bestvar(3, 0), nodeclass{2, 0, 0};
  std::vector<double> xbestsplit(3, 0.0);
  std::vector<int> cat;  // no variables
  const int cases = 11;  // more than one group of cases stepping together
  std::vector<int> jts(cases, -1), nodex(cases, -1);
  predictClassTree(nullptr, cases, 0, treemap.data(), nodestatus.data(), xbestsplit.data(),
                   bestvar.data(), nodeclass.data(), 1, cat.data(), 2, jts.data(), nodex.data(), 1);
  EXPECT_EQ(jts, std::vector<int>(cases, 2));
  EXPECT_EQ(nodex, std::vector<int>(cases, 1));

  std::vector<int> untouched{-1};
  predictClassTree(nullptr, 0, 0, treemap.data(), nodestatus.data(), xbestsplit.data(),
                   bestvar.data(), nodeclass.data(), 1, cat.data(), 2, untouched.data(),
                   untouched.data(), 1);
  EXPECT_EQ(untouched, std::vector<int>{-1});
}
