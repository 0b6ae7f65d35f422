// Tree growing and split search on small hand-made samples: split choice,
// routing of cases, leaf classes and their random tie-break, capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "buildtree.h"
#include "classRF.h"
#include "draw_stream.h"
#include "findbestsplit.h"
#include "movedata.h"
#include "rfutils.h"
#include "twister.h"

namespace {

// Every case in bag once, weight of one case of class j = weight[j - 1].
struct GrowFixture {
  int mdim, nsample, nclass, maxcat, nrnodes, ndsize, mtry;
  std::vector<double> x, win, tclasspop, classpop, tclasscat, wl, wr, tgini, xbestsplit;
  std::vector<int> cl, cat, a, b, ncase, treemap, bestvar, bestsplit, bestsplitnext, nodestatus,
      nodepop, nodestart, ta, idmove, mind, varUsed, nodeclass;
  int ndbigtree = 0;

  GrowFixture(std::vector<double> data, std::vector<int> classes, std::vector<int> kinds,
              std::vector<double> classWeight, int capacity = 0)
      : mdim(static_cast<int>(kinds.size())),
        nsample(static_cast<int>(classes.size())),
        nclass(static_cast<int>(classWeight.size())),
        x(std::move(data)),
        cl(std::move(classes)),
        cat(std::move(kinds)) {
    maxcat = 1;
    for (int c : cat) maxcat = std::max(maxcat, c);
    nrnodes = capacity > 0 ? capacity : 2 * nsample + 1;
    ndsize = 1;
    mtry = mdim;
    win.assign(nsample, 0.0);
    tclasspop.assign(nclass, 0.0);
    for (int n = 0; n < nsample; ++n) {
      win[n] = classWeight[cl[n] - 1];
      tclasspop[cl[n] - 1] += win[n];
    }
    a.assign(mdim * nsample, 0);
    b.assign(mdim * nsample, 0);
    makeA(x.data(), mdim, nsample, cat.data(), a.data(), b.data());
    std::vector<int> jin(nsample, 1);
    ncase.assign(nsample, 0);
    int nuse = 0;
    modA(a.data(), &nuse, nsample, mdim, cat.data(), maxcat, ncase.data(), jin.data());
    if (maxcat == 1) {
      for (int n = 0; n < nsample; ++n) ncase[n] = n + 1;
    }
    classpop.assign(nclass * nrnodes, 0.0);
    tclasscat.assign(nclass * 32, 0.0);
    wl.assign(nclass, 0.0);
    wr.assign(nclass, 0.0);
    tgini.assign(mdim, 0.0);
    xbestsplit.assign(nrnodes, 0.0);
    for (auto *v : {&treemap}) v->assign(2 * nrnodes, 0);
    for (auto *v :
         {&bestvar, &bestsplit, &bestsplitnext, &nodestatus, &nodepop, &nodestart, &nodeclass}) {
      v->assign(nrnodes, 0);
    }
    ta.assign(nsample, 0);
    idmove.assign(nsample, 0);
    mind.assign(mdim, 0);
    varUsed.assign(mdim, 0);
  }

  void grow() {
    int ncand = mdim, nuse = nsample;
    arborgrow::buildtree_(a.data(), b.data(), cl.data(), cat.data(), &maxcat, &mdim, &nsample,
                          &nclass, treemap.data(), bestvar.data(), bestsplit.data(),
                          bestsplitnext.data(), tgini.data(), nodestatus.data(), nodepop.data(),
                          nodestart.data(), classpop.data(), tclasspop.data(), tclasscat.data(),
                          ta.data(), &nrnodes, idmove.data(), &ndsize, ncase.data(), &mtry,
                          varUsed.data(), nodeclass.data(), &ndbigtree, win.data(), wr.data(),
                          wl.data(), &ncand, &nuse, mind.data());
    Xtranslate(x.data(), mdim, nrnodes, nsample, bestvar.data(), bestsplit.data(),
               bestsplitnext.data(), xbestsplit.data(), nodestatus.data(), cat.data(), ndbigtree);
  }

  struct Split {
    int status, var, nbest;
    double dec;
  };
  Split search(int first, int last) {
    int splitvar = 0, nbest = 0, splitstat = 0, ncand = mdim;
    double splitdec = 0.0;
    arborgrow::findbestsplit_(a.data(), b.data(), cl.data(), &mdim, &nsample, &nclass, cat.data(),
                              &maxcat, &first, &last, tclasspop.data(), tclasscat.data(), &splitvar,
                              &splitdec, &nbest, ncase.data(), &splitstat, &mtry, win.data(),
                              wr.data(), wl.data(), &ncand, mind.data());
    return {splitstat, splitvar, nbest, splitdec};
  }
};

}  // namespace

TEST(FindBestSplit, FindsTheSeparatingCutOfTheInformativeVariable) {
  // Variable 1 is noise-free: cases with value <= 3 are class 1.
  GrowFixture f({1, 5, 2, 9, 3, 9, 4, 1, 5, 5, 6, 1}, {1, 1, 1, 2, 2, 2}, {1, 1}, {1.0, 1.0});
  seedMT(8);
  const auto split = f.search(1, 6);
  EXPECT_EQ(split.status, 0);
  EXPECT_EQ(split.var, 1);
  EXPECT_EQ(split.nbest, 3);
  // Daughters score 3 + 3 against 18 / 6 for the parent.
  EXPECT_DOUBLE_EQ(split.dec, 3.0);
}

// The running sums of the scan give the same best cut as scoring every cut
// from scratch (continuous random values and weights: no ties).
TEST(FindBestSplit, ScanFindsTheCutOfHighestGiniScore) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  constexpr int kMdim = 3, kCases = 40, kClasses = 3;
  for (int round = 0; round < 20; ++round) {
    std::vector<double> x(kMdim * kCases);
    std::vector<int> cl(kCases);
    for (double &v : x) v = uniform(random);
    for (int &c : cl) c = 1 + static_cast<int>(random() % kClasses);
    GrowFixture f(x, cl, {1, 1, 1}, {0.7, 1.3, 2.1});
    double best = -1e300;
    for (int m = 0; m < kMdim; ++m) {
      std::vector<int> order(kCases);
      for (int p = 0; p < kCases; ++p) order[p] = f.a[m + p * kMdim] - 1;
      for (int cut = 1; cut < kCases; ++cut) {
        double left[kClasses] = {}, right[kClasses] = {};
        for (int p = 0; p < kCases; ++p) {
          (p < cut ? left : right)[cl[order[p]] - 1] += f.win[order[p]];
        }
        double crit = 0.0;
        for (const double *side : {left, right}) {
          double num = 0.0, den = 0.0;
          for (int j = 0; j < kClasses; ++j) {
            num += side[j] * side[j];
            den += side[j];
          }
          crit += num / den;
        }
        best = std::max(best, crit);
      }
    }
    double parentNum = 0.0, parentDen = 0.0;
    for (double w : f.tclasspop) {
      parentNum += w * w;
      parentDen += w;
    }
    seedMT(round + 1);
    const auto split = f.search(1, kCases);
    ASSERT_EQ(split.status, 0);
    EXPECT_NEAR(split.dec + parentNum / parentDen, best, 1e-9) << "round " << round;
  }
}

TEST(FindBestSplit, AdmitsOnlyCutsBetweenDistinctValuesWithWeightAboveTheFloor) {
  struct Case {
    const char *name;
    std::vector<double> x;
    std::vector<int> cl;
    std::vector<double> weight;
    int first, last;
    int status;
  };
  // With x = 1, 2, 2, 2 the only cut leaves the first case alone on the left.
  const std::vector<Case> cases{
      {"constant values", {2, 2, 2, 2}, {1, 2, 1, 2}, {1, 1}, 1, 4, -1},
      {"single case", {1, 2, 3, 4}, {1, 2, 1, 2}, {1, 1}, 2, 2, -1},
      {"left side below the floor", {1, 2, 2, 2}, {1, 2, 2, 2}, {1e-6, 1}, 1, 4, -1},
      // 1e-5 in double exceeds the floor, which is 1e-5 rounded to single
      // precision (9.99999974737875e-06).
      {"left side of exactly 1e-5", {1, 2, 2, 2}, {1, 2, 2, 2}, {1e-5, 1}, 1, 4, 0},
  };
  for (const Case &c : cases) {
    GrowFixture f(c.x, c.cl, {1}, c.weight);
    seedMT(3);
    EXPECT_EQ(f.search(c.first, c.last).status, c.status) << c.name;
  }
}

TEST(FindBestSplit, TiedCutsDrawWithSinglePrecisionQuotient) {
  // Cuts after position 1 and after position 3 score the same; the first
  // improvement draws (ntie 2, no change), the tie draws with ntie 3.
  for (std::uint32_t seed = 1; seed < 40; ++seed) {
    GrowFixture f({1, 2, 3, 4}, {1, 2, 2, 1}, {1}, {1, 1});
    const auto draws = referenceDraws(seed, 3);  // choice, improvement, tie
    seedMT(seed);
    const auto split = f.search(1, 4);
    const int expected = draws[2] < static_cast<double>(1.0f / 3.0f) ? 3 : 1;
    EXPECT_EQ(split.nbest, expected) << "seed " << seed;
    EXPECT_EQ(drawsConsumed(seed, [&] { GrowFixture(f).search(1, 4); }), 3);
  }
}

TEST(BuildTree, GrowsAPureTreeAndRoutesCasesInSortedOrder) {
  GrowFixture f({1, 5, 2, 9, 3, 9, 4, 1, 5, 5, 6, 1}, {1, 1, 1, 2, 2, 2}, {1, 1}, {1.0, 1.0});
  seedMT(8);
  f.grow();
  EXPECT_EQ(f.ndbigtree, 3);
  EXPECT_EQ((std::vector<int>(f.nodestatus.begin(), f.nodestatus.begin() + 4)),
            (std::vector<int>{1, -1, -1, 0}));
  EXPECT_EQ(f.treemap[0], 2);
  EXPECT_EQ(f.treemap[1], 3);
  EXPECT_EQ(f.nodeclass[0], 0);
  EXPECT_EQ(f.nodeclass[1], 1);
  EXPECT_EQ(f.nodeclass[2], 2);
  EXPECT_DOUBLE_EQ(f.xbestsplit[0], 3.5);
  EXPECT_EQ(f.varUsed, (std::vector<int>{1, 0}));
  EXPECT_DOUBLE_EQ(f.tgini[0], 3.0);
  // ncase over the root's range: left cases then right cases, each by value.
  EXPECT_EQ(f.ncase, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(BuildTree, CapacityThreeSplitsOnlyTheRoot) {
  GrowFixture f({1, 2, 3, 4, 5, 6}, {1, 2, 1, 2, 1, 2}, {1}, {1, 1}, 3);
  seedMT(4);
  f.grow();
  EXPECT_EQ(f.ndbigtree, 3);
  EXPECT_EQ(f.nodestatus[0], 1);
  EXPECT_EQ(f.nodestatus[1], -1);
  EXPECT_EQ(f.nodestatus[2], -1);
  EXPECT_GT(f.nodeclass[1], 0);
  EXPECT_GT(f.nodeclass[2], 0);
}

TEST(BuildTree, RejectsCapacityThatCannotHoldTheRootsDaughters) {
  for (int capacity : {1, 0, -1, 4}) {
    GrowFixture f({1, 2, 3, 4}, {1, 2, 1, 2}, {1}, {1, 1}, 5);
    f.nrnodes = capacity;
    EXPECT_DEATH(f.grow(), "precondition") << capacity;
  }
}

TEST(BuildTree, LeafClassTiesDrawLikeTheTable) {
  // Root without a split (constant variable), class totals 2, 2, 1: draws
  // at class 1 (ntie 2) and class 2 (ntie 3), none at class 3.
  for (std::uint32_t seed = 1; seed < 40; ++seed) {
    GrowFixture f({7, 7, 7, 7, 7}, {1, 1, 2, 2, 3}, {1}, {1, 1, 1});
    const auto draws = referenceDraws(seed, 3);  // choice, class 1, class 2
    seedMT(seed);
    f.grow();
    ASSERT_EQ(f.ndbigtree, 1);
    const int expected = draws[2] < static_cast<double>(1.0f / 3.0f) ? 2 : 1;
    EXPECT_EQ(f.nodeclass[0], expected) << "seed " << seed;
  }
  // Totals 0, 5: a tie at class 1 (taken when below 1/2), then class 2 is
  // the new maximum; two draws, class 2 whatever they are.
  GrowFixture g({7, 7}, {2, 2}, {1}, {1, 1});
  EXPECT_EQ(drawsConsumed(5, [&] { g.grow(); }), 1 + 2);
  EXPECT_EQ(g.nodeclass[0], 2);
}

TEST(BuildTree, SingleClassDaughtersDrawAsScoringEveryClass) {
  // One variable; the root's cut after case 2 leaves a class-3 daughter and
  // a class-2 daughter. Draws: 1 for the variable, 1 after each of the two
  // new bests of the scan (cuts after cases 1 and 2), then 3 and 2 for the
  // leaves (a tie at each zero class before the sole class, and its new
  // best).
  GrowFixture f({1, 2, 3, 4}, {3, 3, 2, 2}, {1}, {1, 1, 1});
  EXPECT_EQ(drawsConsumed(9, [&] { f.grow(); }), 1 + 2 + 3 + 2);
  ASSERT_EQ(f.ndbigtree, 3);
  EXPECT_EQ(f.nodeclass[1], 3);
  EXPECT_EQ(f.nodeclass[2], 2);
  EXPECT_EQ(f.nodestatus[1], -1);
  EXPECT_EQ(f.nodestatus[2], -1);
}

TEST(BuildTree, SplitsCategoricalVariableWithCategory32Left) {
  // Two classes, 32 categories: split search orders categories by class-1
  // share. Category 32 is the only class-2 category, so the left set is
  // {32} and categories absent from the node (share 0) go left too.
  std::vector<double> x;
  std::vector<int> cl;
  for (int code : {1, 5, 9, 32, 32, 12, 20, 32}) {
    x.push_back(code);
    cl.push_back(code == 32 ? 2 : 1);
  }
  GrowFixture f(x, cl, {32}, {1, 1});
  seedMT(2);
  f.grow();
  ASSERT_EQ(f.nodestatus[0], 1);
  EXPECT_LT(f.xbestsplit[0], 0.0);
  const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(f.xbestsplit[0]));
  EXPECT_TRUE(word & 0x80000000u);
  for (int code : {1, 5, 9, 12, 20}) EXPECT_FALSE(word & (1u << (code - 1))) << code;
  EXPECT_TRUE(word & (1u << 1));  // category 2 does not occur: left
  const int leftLeaf = f.treemap[0] - 1;
  EXPECT_EQ(f.nodeclass[leftLeaf], 2);
}

// A daughter left out of the row partition keeps no order, but every open
// daughter's positions hold its cases as the full partition orders them.
TEST(PartitionRows, OpenDaughtersGetTheirCasesInOrder) {
  // Two numeric rows of 12 cases; the node is positions 2..11 (cases 1 and
  // 10 are outside it), split after position 6 of row 0: cases 2, 7, 9, 4
  // and 3 go left.
  constexpr int kCases = 12;
  const std::vector<int> splitRow{1, 2, 7, 9, 4, 3, 11, 5, 12, 6, 8, 10};
  const std::vector<int> otherRow{1, 5, 3, 12, 8, 2, 6, 11, 9, 4, 7, 10};
  const std::vector<int> kinds{1, 1};
  const arborgrow::NodeRange node{2, 11};
  constexpr int kNbest = 6;
  auto partitioned = [&](arborgrow::OpenDaughters open) {
    std::vector<int> table = splitRow;
    table.insert(table.end(), otherRow.begin(), otherRow.end());
    std::vector<int> ncase(kCases), ta(kCases);
    std::vector<unsigned char> idmove(kCases);
    const auto order = arborgrow::CaseTable::byVariable(table.data(), kCases);
    const arborgrow::GrowSettings settings{kinds.data(), 1, 2, 2, 0, 0, 0, 0};
    arborgrow::GrowScratch scratch{};
    scratch.ta = ta.data();
    scratch.idmove = idmove.data();
    EXPECT_EQ(arborgrow::routeCases(order, settings, scratch, ncase.data(), node, 1, kNbest),
              kNbest);
    arborgrow::partitionRows(order, settings, scratch, node, 1, -1, open);
    return std::vector<int>(table.begin() + kCases, table.end());
  };
  const std::vector<int> full = partitioned({true, true});
  // Each side in row 1's order.
  EXPECT_EQ(full, (std::vector<int>{1, 3, 2, 9, 4, 7, 5, 12, 8, 6, 11, 10}));
  struct Case {
    arborgrow::OpenDaughters open;
    int firstKept, lastKept;  // 1-based positions that must match the full partition
  };
  for (const Case &c : {Case{{true, false}, 2, kNbest}, Case{{false, true}, kNbest + 1, 11},
                        Case{{false, false}, 1, 0}}) {
    const std::vector<int> rows = partitioned(c.open);
    for (int p = c.firstKept; p <= c.lastKept; ++p) {
      EXPECT_EQ(rows[p - 1], full[p - 1]) << "left " << c.open.left << " position " << p;
    }
    // Outside the node nothing moves.
    EXPECT_EQ(rows[0], otherRow[0]);
    EXPECT_EQ(rows[kCases - 1], otherRow[kCases - 1]);
  }
}
