// Descent of cases through one hand-built tree, and the categorical
// partition searches of split search.
#include "classTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "draw_stream.h"
#include "rfutils.h"

namespace {

// Node 1 splits numeric variable 1 at 2.5; node 2 splits categorical
// variable 2 (32 categories) with left set {1, 32}; leaves 3, 4, 5.
struct HandTree {
  // Status 1 marks a split, -1 a leaf and 0 an unused slot; five of the seven slots are in use.
  std::vector<int> nodestatus{1, 1, -1, -1, -1, 0, 0};
  std::vector<int> bestvar{1, 2, 0, 0, 0, 0, 0};
  // Holds a left and right daughter for each node, numbered from 1: node 1 leads to 2 and 3, node
  // 2 to 4 and 5.
  std::vector<int> treemap{2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<int> nodeclass{0, 0, 3, 1, 2, 0, 0};
  // A categorical split stores its left set as a bit mask, category l in bit l - 1. Categories 1
  // and 32 give 0x80000001, and the cast through int makes the stored double negative
  // (-2147483647), since category 32 occupies the sign bit.
  std::vector<double> xbestsplit{
      2.5, static_cast<double>(static_cast<int>(0x80000001u)), 0, 0, 0, 0, 0};
  // A 1 marks a numeric variable; a larger number is the count of categories.
  std::vector<int> cat{1, 32};

  void predict(std::vector<double> x, std::vector<int> &classes, std::vector<int> &nodes) {
    // x holds the cases one after another with two values each, so half its length is the number
    // of cases.
    const int n = static_cast<int>(x.size() / 2);
    // Prefilled with -1, which is neither a class nor a node number, so a case that was skipped
    // shows up.
    classes.assign(n, -1);
    nodes.assign(n, -1);
    predictClassTree(x.data(), n, 2, treemap.data(), nodestatus.data(), xbestsplit.data(),
                     bestvar.data(), nodeclass.data(), 5, cat.data(), 3, classes.data(),
                     nodes.data(), 32);
  }
};

}  // namespace

TEST(PredictClassTree, FollowsNumericAndCategoricalSplits) {
  HandTree tree;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<int> classes, nodes;
  tree.predict({2.5, 1,  // equal to the split value: left, category 1: left
                2.5, 32, 2.5, 31, 3.0, 1, nan, 1, 1.0, 33, 1.0, nan},
               classes, nodes);
  // Cases 4 and 5 go right at the root, as 3.0 exceeds 2.5 and NaN fails the comparison. The last
  // two pass the root but have no bit in the mask (category 33 and NaN), so they go right to node
  // 5, as category 31 does.
  EXPECT_EQ(nodes, (std::vector<int>{4, 4, 5, 3, 3, 5, 5}));
  EXPECT_EQ(classes, (std::vector<int>{1, 1, 2, 3, 3, 2, 2}));
}

// With a leaf at the root there is no split to follow, so the values in x cannot affect the
// result.
TEST(PredictClassTree, RootLeafGivesEveryCaseNodeOne) {
  std::vector<int> nodestatus{-1, 0, 0}, bestvar(3, 0), treemap(6, 0), nodeclass{2, 0, 0};
  std::vector<double> xbestsplit(3, 0.0), x{1, 2, 3};
  std::vector<int> cat{1}, classes(3), nodes(3);
  predictClassTree(x.data(), 3, 1, treemap.data(), nodestatus.data(), xbestsplit.data(),
                   bestvar.data(), nodeclass.data(), 1, cat.data(), 2, classes.data(), nodes.data(),
                   1);
  EXPECT_EQ(classes, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(nodes, (std::vector<int>{1, 1, 1}));
}

namespace {

// Class-by-category weights (2 classes x 32 columns) from per-category pairs.
std::vector<double> categoryTable(const std::vector<std::pair<double, double>> &weights) {
  // The class index runs fastest, so category l (from 0) fills entries 2l and 2l + 1. Categories
  // not listed keep zero weight.
  std::vector<double> table(2 * 32, 0.0);
  for (std::size_t l = 0; l < weights.size(); ++l) {
    table[2 * l] = weights[l].first;
    table[2 * l + 1] = weights[l].second;
  }
  return table;
}

}  // namespace

TEST(Catmax, ExhaustiveSearchKeepsTheLastCategoryRight) {
  // Category 3 is pure class 2, categories 1, 2 pure class 1.
  auto table = categoryTable({{2, 0}, {3, 0}, {0, 4}});
  std::vector<double> classpop{5, 4};
  // critmax goes in as the score to beat and comes out as the best found; the very low start lets
  // the first partition win.
  double parentDen = 9, critmax = -1e25;
  int nclass = 2, lcat = 3, ncatsp = -1, nhit = -1, maxcat = 3, ncmax = 10, ncsplit = 512;
  // Three categories are within ncmax = 10, so the partitions are enumerated and the random stream
  // must stay untouched.
  EXPECT_EQ(drawsConsumed(1,
                          [&] {
                            catmax_(&parentDen, table.data(), classpop.data(), &nclass, &lcat,
                                    &ncatsp, &critmax, &nhit, &maxcat, &ncmax, &ncsplit);
                          }),
            0);
  EXPECT_EQ(nhit, 1);
  // The complement, category 3 alone on the left, scores the same; mask 3 (bits 0 and 1) fixes
  // which of the two forms is returned.
  EXPECT_EQ(ncatsp, 3);  // categories 1 and 2 left
  // The left side holds weights 5 and 0 and scores 25 / 5, the right side holds 0 and 4 and scores
  // 16 / 4.
  EXPECT_DOUBLE_EQ(critmax, 5.0 + 4.0);
  // No improvement on a second call with the same best.
  catmax_(&parentDen, table.data(), classpop.data(), &nclass, &lcat, &ncatsp, &critmax, &nhit,
          &maxcat, &ncmax, &ncsplit);
  // An equal score is no hit; only a strictly higher one counts.
  EXPECT_EQ(nhit, 0);
}

TEST(Catmax, RandomPartitionsAboveTenCategoriesDrawPerCategory) {
  std::vector<std::pair<double, double>> weights;
  for (int l = 0; l < 11; ++l) weights.emplace_back(l % 3, (l + 1) % 2);
  auto table = categoryTable(weights);
  std::vector<double> classpop{0, 0, 0};
  // Three classes: the third class has no weight.
  std::vector<double> table3(3 * 32, 0.0);
  // Copies the two-class table into columns of three, leaving the third class at zero in each
  // category.
  for (int l = 0; l < 11; ++l) {
    table3[3 * l] = table[2 * l];
    table3[3 * l + 1] = table[2 * l + 1];
    classpop[0] += table[2 * l];
    classpop[1] += table[2 * l + 1];
  }
  double parentDen = classpop[0] + classpop[1], critmax = -1e25;
  int nclass = 3, lcat = 11, ncatsp = 0, nhit = 0, maxcat = 11, ncmax = 10, ncsplit = 512;
  // Eleven categories exceed ncmax, so ncsplit = 512 random partitions are tried with one draw per
  // category, 5632 in all. A change in that number would shift the random stream for whatever
  // draws next.
  EXPECT_EQ(drawsConsumed(6,
                          [&] {
                            catmax_(&parentDen, table3.data(), classpop.data(), &nclass, &lcat,
                                    &ncatsp, &critmax, &nhit, &maxcat, &ncmax, &ncsplit);
                          }),
            512 * 11);
  EXPECT_EQ(nhit, 1);
  EXPECT_EQ(ncatsp & ~0x7FF, 0);  // only bits of the 11 categories
}

TEST(Catmaxb, CutsCategoriesOrderedByClassOneShare) {
  // 12 categories; class-1 shares: category l has share (l % 4) / 4.
  std::vector<std::pair<double, double>> weights;
  std::vector<double> catCount;
  double class1 = 0, class2 = 0;
  for (int l = 0; l < 12; ++l) {
    weights.emplace_back(l % 4, 4 - l % 4);
    catCount.push_back(4);
    class1 += l % 4;
    class2 += 4 - l % 4;
  }
  auto table = categoryTable(weights);
  std::vector<double> classCount{class1, class2};
  // The total is 12 categories of weight 4, made up of 18 for class 1 and 30 for class 2.
  double totalWt = 48, critmax = -1e25;
  int nclass = 2, nCat = 12, nbest = -1, nhit = 0;
  catmaxb_(&totalWt, table.data(), classCount.data(), &nclass, &nCat, &nbest, &critmax, &nhit,
           catCount.data());
  ASSERT_EQ(nhit, 1);
  // The best cut separates shares {0, 1/4} from {1/2, 3/4}.
  int expected = 0;
  for (int l = 0; l < 12; ++l) {
    if (l % 4 < 2) expected |= 1 << l;
  }
  // Low class-1 shares go left, giving mask 0x333. That cut scores 450 / 24 + 306 / 24 = 31.5,
  // while cutting off only share 0 or only share 3/4 gives 30.
  EXPECT_EQ(nbest, expected);
}
