// Training data preparation and array helpers: presorted tables, the
// quicksort, split values, class weights, synthetic class, permutation,
// proximity counting and the packed category set.
#include "rfutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "classRF.h"
#include "distinct_sort.h"
#include "draw_stream.h"
#include "movedata.h"
#include "twister.h"

// Checks the helpers that prepare training data by calling each on tables small enough to work out
// by hand and comparing the results exactly. Larger inputs are checked against an independent
// answer: the quicksort's own order for the radix sort, and a replay of the generator's draws from
// a known seed for the helpers that use random numbers. Data matrices are stored with the variable
// running fastest, so variable m of case n sits at x[m + n * mdim]. Case numbers held in index
// tables count from 1, while the loops count from 0. Each test builds its own arrays, so their
// order does not matter.
TEST(QuickSort, OrdersTiesAsTheAlgorithmDoes) {
  std::vector<double> v{3.0, 1.0, 3.0, 2.0};
  std::vector<int> index{1, 2, 3, 4};
  R_qsort_I(v.data(), index.data(), 1, 4);
  EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 3.0, 3.0}));
  // The two 3.0 values come out as cases 3 and 1, not in their input order, so the sort is not
  // stable. This exact order is part of what is checked, since results further on depend on it.
  EXPECT_EQ(index, (std::vector<int>{2, 4, 3, 1}));
}

// The radix sort of distinct values must give the quicksort's permutation,
// and must refuse (touching nothing) whenever the order among equal values
// would depend on the algorithm.
TEST(DistinctSort, GivesTheQuicksortOrderOrRefusesTies) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 random(17);
  std::uniform_real_distribution<double> wide(-1e300, 1e300);
  std::vector<double> spread(3000);
  // Uniform draws up to 1e300 would nearly all have exponents close to the top, so each is scaled
  // by a power of two between 2^0 and 2^-899 to spread them out.
  for (double &v : spread) v = wide(random) * std::ldexp(1.0, -static_cast<int>(random() % 900));
  const struct {
    const char *name;
    std::vector<double> values;
    bool distinct;
  } cases[] = {
      {"signs, zero and infinities", {2.5, -inf, -1e-300, 0.0, inf, -7.0, 1e-310, 3.0}, true},
      {"values spread over every exponent", spread, true},
      {"one tie", {1.0, 4.0, 2.0, 4.0}, false},
      {"minus and plus zero", {-0.0, 1.0, 0.0}, false},
      {"NaN", {1.0, nan, 2.0}, false},
      {"one value", {5.0}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.values.size();
    std::vector<double> values = c.values;
    std::vector<int> index(n);
    // Positions count from 1, as the quicksort's index does, so that the two permutations can be
    // compared directly.
    for (std::size_t i = 0; i < n; ++i) index[i] = static_cast<int>(i) + 1;
    std::vector<std::uint64_t> keys(n), spareKeys(n);
    std::vector<int> positions(n), sparePositions(n);
    const bool sorted =
        sortDistinct(values.data(), index.data(), static_cast<std::ptrdiff_t>(n),
                     {keys.data(), spareKeys.data(), positions.data(), sparePositions.data()});
    ASSERT_EQ(sorted, c.distinct);
    if (!sorted) {
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(index[i], static_cast<int>(i) + 1);
        // NaN compares unequal even to itself, so an element that is still NaN needs the second
        // condition to pass.
        EXPECT_TRUE(values[i] == c.values[i] || std::isnan(values[i]));
      }
      continue;
    }
    // With all values distinct only one ascending order exists, so the quicksort run on an
    // untouched copy gives the one permutation the radix sort may return.
    std::vector<double> reference = c.values;
    std::vector<int> referenceIndex(n);
    for (std::size_t i = 0; i < n; ++i) referenceIndex[i] = static_cast<int>(i) + 1;
    R_qsort_I(reference.data(), referenceIndex.data(), 1, static_cast<int>(n));
    EXPECT_EQ(values, reference);
    EXPECT_EQ(index, referenceIndex);
  }
}

TEST(QuickSort, SortsLongRangesAndCarriesTheIndex) {
  std::mt19937 random(5);
  for (int size : {2, 11, 12, 50, 1000, 20000}) {
    std::vector<double> v(size);
    // Few distinct values: many ties pass through partition and insertion.
    for (double &value : v) value = static_cast<double>(random() % 17);
    const std::vector<double> original = v;
    std::vector<int> index(size);
    for (int i = 0; i < size; ++i) index[i] = i + 1;
    R_qsort_I(v.data(), index.data(), 1, size);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << size;
    // index[i] names the original position, counted from 1, of the value now at i, so looking it
    // up in the unsorted copy must give that value back.
    for (int i = 0; i < size; ++i) ASSERT_EQ(v[i], original[index[i] - 1]);
    // The check above would accept an index that names one of several tied positions twice.
    // Sorting it and finding exactly 1 to size proves that it is still a permutation.
    std::sort(index.begin(), index.end());
    for (int i = 0; i < size; ++i) ASSERT_EQ(index[i], i + 1);
  }
}

TEST(QuickSort, SortsOnlyTheGivenRange) {
  std::vector<double> v{9, 8, 7, 6, 5};
  std::vector<int> index{1, 2, 3, 4, 5};
  // Both bounds count from 1 and are inclusive: 2 to 4 covers 8, 7, 6 and leaves the 9 and the 5
  // at the ends in place.
  R_qsort_I(v.data(), index.data(), 2, 4);
  EXPECT_EQ(v, (std::vector<double>{9, 6, 7, 8, 5}));
  EXPECT_EQ(index, (std::vector<int>{1, 4, 3, 2, 5}));
  // A range of one element and an empty range, whose end lies before its start, must both change
  // nothing.
  R_qsort_I(v.data(), index.data(), 3, 3);
  R_qsort_I(v.data(), index.data(), 4, 3);
  EXPECT_EQ(v, (std::vector<double>{9, 6, 7, 8, 5}));
}

// A uniform draw of exactly 1.0 scaled by a count n must still name an
// element: it is brought to n - 1 wherever a draw becomes an index.
TEST(ScaledDrawIndex, KeepsADrawOfOneInsideTheRange) {
  // 1.0 * 7 gives 7, one past the last index, and is brought to 6. The other draws are only
  // truncated: 0.99999 * 7 = 6.99993 gives 6 and 0.5 * 7 = 3.5 gives 3.
  EXPECT_EQ(scaledDrawIndex(1.0, 7), 6);
  EXPECT_EQ(scaledDrawIndex(0.99999, 7), 6);
  EXPECT_EQ(scaledDrawIndex(0.5, 7), 3);
  EXPECT_EQ(scaledDrawIndex(0.0, 7), 0);
  EXPECT_EQ(scaledDrawIndex(1.0, 1), 0);
}

TEST(MakeA, SortsCasesAndRanksTies) {
  // Variable 1 numeric (3, 1, 3, 2), variable 2 constant, variable 3
  // categorical.
  std::vector<double> x{3, 5, 2, 1, 5, 1, 3, 5, 3, 2, 5, 2};
  // An entry of 1 marks a numeric variable, a larger one the number of categories.
  std::vector<int> cat{1, 1, 3};
  // The filler -7 is neither a case number, a rank nor a category, so entries that makeA leaves
  // alone stay recognisable.
  std::vector<int> a(12, -7), b(12, -7);
  makeA(x.data(), 3, 4, cat.data(), a.data(), b.data());
  auto row = [](const std::vector<int> &t, int m) {
    return std::vector<int>{t[m], t[m + 3], t[m + 6], t[m + 9]};
  };
  EXPECT_EQ(row(a, 0), (std::vector<int>{2, 4, 3, 1}));
  // For a numeric variable, a lists the cases in sorted order and b gives each case its rank. Ties
  // share a rank and no rank is skipped: 3, 1, 3, 2 has ranks 3, 1, 3, 2.
  EXPECT_EQ(row(b, 0), (std::vector<int>{3, 1, 3, 2}));
  EXPECT_EQ(row(b, 1), (std::vector<int>{1, 1, 1, 1}));
  // For a categorical variable, a holds the category code of each case in case order, and b is not
  // written.
  EXPECT_EQ(row(a, 2), (std::vector<int>{2, 1, 3, 2}));
  EXPECT_EQ(row(b, 2), (std::vector<int>{-7, -7, -7, -7}));
}

TEST(ModA, KeepsInBagCasesOnceInSortedOrder) {
  std::vector<double> x{3, 2, 1, 3, 2, 1, 4, 1, 5, 2};  // 2 variables x 5 cases
  std::vector<int> cat{1, 2};
  std::vector<int> at(10), b(10);
  makeA(x.data(), 2, 5, cat.data(), at.data(), b.data());
  // Sorted order of variable 1: cases 3 (1), 2 (2), 1 (3), 5 (4)... values 3,1,2,4,5.
  std::vector<int> a = at;
  std::vector<int> jin{1, 0, 1, 0, 1};
  std::vector<int> ncase(5, -1);
  int nuse = 0;
  modA(a.data(), &nuse, 5, 2, cat.data(), 2, ncase.data(), jin.data());
  EXPECT_EQ(nuse, 3);
  // Variable 1 holds 3, 1, 2, 4, 5, so its sorted case order is 2, 3, 1, 4, 5. Dropping cases 2
  // and 4, which are not in the bag, leaves 3, 1, 5.
  EXPECT_EQ((std::vector<int>{a[0], a[2], a[4]}), (std::vector<int>{3, 1, 5}));
  // Only the first nuse positions are rewritten; the entries behind them keep their old content
  // and must not be read as in-bag cases.
  EXPECT_EQ((std::vector<int>{a[6], a[8]}), (std::vector<int>{at[6], at[8]}));
  EXPECT_EQ((std::vector<int>{ncase[0], ncase[1], ncase[2], ncase[3]}),
            (std::vector<int>{1, 3, 5, -1}));

  a = at;
  std::vector<int> all{3, 1, 1, 1, 2};  // a case drawn three times is in bag once
  std::vector<int> untouched(5, -1);
  // With 1 instead of 2 as the largest category count, ncase is not filled, and with every case in
  // the bag the sorted table stays as it was.
  modA(a.data(), &nuse, 5, 2, cat.data(), 1, untouched.data(), all.data());
  EXPECT_EQ(nuse, 5);
  EXPECT_EQ(a, at);
  EXPECT_EQ(untouched, std::vector<int>(5, -1));
}

TEST(Xtranslate, WritesMidpointsAndPackedSets) {
  std::vector<double> x{1.0, 7.0, 2.0, 8.0};  // 2 variables x 2 cases
  std::vector<int> cat{1, 32};
  std::vector<int> bestvar{1, 2, 2, 0, 0};
  std::vector<int> bestsplit{1, 5, static_cast<int>(0x80000001u), 0, 0};
  std::vector<int> bestsplitnext{2, 0, 0, 0, 0};
  std::vector<int> nodestatus{1, 1, 1, -1, -1};
  std::vector<double> xbestsplit(5, 0.0);
  Xtranslate(x.data(), 2, 5, 2, bestvar.data(), bestsplit.data(), bestsplitnext.data(),
             xbestsplit.data(), nodestatus.data(), cat.data(), 5);
  // Node 1 splits variable 1 between cases 1 and 2, so it gets (1.0 + 2.0) / 2. Nodes 2 and 3
  // split the categorical variable and keep their packed set as a number, negative when bit 31 is
  // set. The nodes with status -1 are not written.
  EXPECT_EQ(xbestsplit, (std::vector<double>{1.5, 5.0, -2147483647.0, 0.0, 0.0}));
}

// The midpoint keeps its exact value (sum first, then halved) wherever the
// sum is finite, subnormal values included; only two finite values whose sum
// overflows are halved first.
TEST(Xtranslate, MidpointStaysFiniteNearTheDoubleMaximum) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double left, right, expected;
  };
  const std::vector<Case> cases{
      {1.0, 2.0, 1.5},
      {kTiny, 2 * kTiny, 2 * kTiny},  // (1 + 2) / 2 rounds to even; halves first would give 1
      {-kMax, kMax, 0.0},
      {0.5 * kMax, 0.5 * kMax, 0.5 * kMax},
      {0.6 * kMax, 0.9 * kMax, 0.3 * kMax + 0.45 * kMax},
      {kMax, kMax, kMax},
      {-0.9 * kMax, -0.6 * kMax, -0.45 * kMax - 0.3 * kMax},
      {-kMax, -kMax, -kMax},
      {kMax, kInf, kInf},
  };
  for (const Case &c : cases) {
    std::vector<double> x{c.left, c.right};  // 1 variable x 2 cases
    std::vector<int> cat{1}, bestvar{1}, bestsplit{1}, bestsplitnext{2}, nodestatus{1};
    double xbestsplit = 0.0;
    Xtranslate(x.data(), 1, 1, 2, bestvar.data(), bestsplit.data(), bestsplitnext.data(),
               &xbestsplit, nodestatus.data(), cat.data(), 1);
    // The comparison is exact because a change in rounding would move a split. For 0.6 and 0.9 of
    // the maximum the sum would be 1.5 times the maximum and overflow, so the halves 0.3 and 0.45
    // are added instead.
    EXPECT_EQ(xbestsplit, c.expected) << c.left << " and " << c.right;
  }
}

TEST(NormClassWt, TurnsClassWeightsIntoCaseWeights) {
  struct Case {
    int useWt;
    std::vector<double> classwt;
    std::vector<int> freq;
    std::vector<double> expected;
  };
  // With useWt set, the weights are scaled to sum to 1 and divided by the class's share of the
  // cases: 1 and 3 become 0.25 and 0.75, and 0.25 / (30 / 100) is about 0.83. Without it the given
  // weights are ignored and each class present gets 1. A class without cases gets 0, which avoids
  // a division by zero.
  const std::vector<Case> cases{
      {0, {9, 9}, {30, 70}, {1.0, 1.0}},
      {1, {1, 3}, {30, 70}, {100 * 0.25 / 30, 100 * 0.75 / 70}},
      {0, {1, 1, 1}, {30, 0, 70}, {1.0, 0.0, 1.0}},
      {1, {1, 1, 2}, {30, 0, 70}, {100 * 0.25 / 30, 0.0, 100 * 0.5 / 70}},
  };
  for (const Case &c : cases) {
    std::vector<double> classwt = c.classwt;
    std::vector<int> freq = c.freq;
    normClassWt(nullptr, 100, static_cast<int>(freq.size()), c.useWt, classwt.data(), freq.data());
    for (std::size_t j = 0; j < freq.size(); ++j) EXPECT_DOUBLE_EQ(classwt[j], c.expected[j]);
  }
}

TEST(CreateClass, CopiesEachValueFromTheSameVariableOfADrawnRealCase) {
  constexpr int kMdim = 2, kReal = 5, kTotal = 8;
  std::vector<double> x(kMdim * kTotal, -1.0);
  for (int n = 0; n < kReal; ++n) {
    x[2 * n] = 10 + n;
    x[2 * n + 1] = 20 + n;
  }
  std::vector<double> before = x;
  const auto draws = referenceDraws(3, kMdim * (kTotal - kReal));
  EXPECT_EQ(drawsConsumed(3, [&] { createClass(x.data(), kReal, kTotal, kMdim); }),
            kMdim * (kTotal - kReal));
  for (int n = kReal; n < kTotal; ++n) {
    for (int m = 0; m < kMdim; ++m) {
      // Each value uses its own draw, case by case and variable by variable within a case, so one
      // synthetic case can mix several real ones. A draw of 0.5 gives 0.5 * 5 = 2.5, hence real
      // case 2.
      const int k = static_cast<int>(draws[(n - kReal) * kMdim + m] * kReal);
      EXPECT_EQ(x[m + n * kMdim], before[m + k * kMdim]);
    }
  }
  // When all cases are real there is nothing to fill, and the generator must not move.
  EXPECT_EQ(drawsConsumed(3, [&] { createClass(x.data(), kTotal, kTotal, kMdim); }), 0);
}

TEST(PermuteOOB, ShufflesOnlyOutOfBagValuesOfOneVariable) {
  constexpr int kMdim = 2, kCases = 9;
  std::vector<double> x(kMdim * kCases);
  for (int i = 0; i < kMdim * kCases; ++i) x[i] = i;
  std::vector<int> in{1, 0, 0, 1, 0, 0, 1, 0, 0};
  const std::vector<double> before = x;
  // Six of the nine cases are out of the bag, and the shuffle takes one draw for each of them.
  EXPECT_EQ(drawsConsumed(11, [&] { permuteOOB(1, x.data(), in.data(), kCases, kMdim); }), 6);
  std::vector<double> oobBefore, oobAfter;
  for (int n = 0; n < kCases; ++n) {
    EXPECT_EQ(x[n * kMdim], before[n * kMdim]);
    if (in[n] != 0) {
      EXPECT_EQ(x[1 + n * kMdim], before[1 + n * kMdim]);
    } else {
      oobBefore.push_back(before[1 + n * kMdim]);
      oobAfter.push_back(x[1 + n * kMdim]);
    }
  }
  EXPECT_NE(oobBefore, oobAfter);
  std::sort(oobAfter.begin(), oobAfter.end());
  // The values were filled in ascending order, so oobBefore is already sorted, and equality shows
  // that none was lost or repeated.
  EXPECT_EQ(oobBefore, oobAfter);

  std::vector<int> allIn(kCases, 1);
  EXPECT_EQ(drawsConsumed(11, [&] { permuteOOB(0, x.data(), allIn.data(), kCases, kMdim); }), 0);
}

TEST(ComputeProximity, CountsPairsSharingATerminalNode) {
  std::vector<int> node{4, 4, 7};
  std::vector<double> prox(9, 0.0);
  computeProximity(prox.data(), 0, node.data(), nullptr, nullptr, 3);
  // Cases 0 and 1 share node 4, so the count goes up in both symmetric entries, while the diagonal
  // stays 0.
  EXPECT_EQ(prox, (std::vector<double>{0, 1, 0, 1, 0, 0, 0, 0, 0}));

  // Cases 0, 1 out of bag in one node; case 2 in bag elsewhere; case 3 in bag
  // with case 0.
  std::vector<int> nodes{4, 4, 7, 4};
  std::vector<int> inbag{0, 0, 1, 1};
  std::vector<double> p(16, 0.0);
  std::vector<int> pairs(16, 0);
  computeProximity(p.data(), 1, nodes.data(), inbag.data(), pairs.data(), 4);
  auto at = [](int i, int j) { return i + 4 * j; };
  EXPECT_EQ(p[at(0, 1)], 0.0);
  EXPECT_EQ(pairs[at(0, 1)], 0);
  EXPECT_EQ(p[at(0, 2)], 0.0);
  EXPECT_EQ(pairs[at(2, 0)], 1);
  EXPECT_EQ(p[at(0, 3)], 1.0);
  EXPECT_EQ(p[at(3, 1)], 1.0);
  EXPECT_EQ(pairs[at(2, 3)], 1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[at(i, i)], 0.0);

  // One case or none forms no pair; these calls only have to return.
  computeProximity(p.data(), 0, nodes.data(), nullptr, nullptr, 1);
  computeProximity(p.data(), 0, nodes.data(), nullptr, nullptr, 0);
}

TEST(PackedCategorySet, PacksAndUnpacksBitsOfCategories) {
  std::vector<int> bits{1, 0, 1};
  // Category k sets bit k - 1, so categories 1 and 3 give 1 + 4 = 5.
  EXPECT_EQ(pack(3, bits.data()), 5);
  EXPECT_EQ(pack(0, bits.data()), 0);

  std::vector<int> unpacked(32, 9);
  unpack(5u, unpacked.data());
  // unpack stops after the highest set bit, so the fourth entry keeps its filler 9 and a caller
  // must clear the array first. myunpack_ below clears all 32 entries itself.
  EXPECT_EQ((std::vector<int>(unpacked.begin(), unpacked.begin() + 4)),
            (std::vector<int>{1, 0, 1, 9}));

  std::vector<int> icat(32, 9);
  int nBits = 4, word = 5;
  arborgrow::myunpack_(&nBits, &word, icat.data());
  std::vector<int> expected(32, 0);
  expected[0] = expected[2] = 1;
  EXPECT_EQ(icat, expected);

  // Category 32 in the left set sets the sign bit; every reader recovers it.
  std::vector<int> with32(32, 0);
  with32[0] = with32[31] = 1;
  const int packed = pack(32, with32.data());
  EXPECT_LT(packed, 0);
  nBits = 32;
  arborgrow::myunpack_(&nBits, const_cast<int *>(&packed), icat.data());
  EXPECT_EQ(icat, with32);
}
