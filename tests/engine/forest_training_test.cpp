// Whole training calls on real data (iris, glass, house votes): the tree
// invariants, error rates, reproducibility from the clock seed, tree
// placement, sampling, unsupervised mode, importance, proximity, the
// progress text, and the guards of the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <numeric>
#include <string>

#include "classRF.h"
#include "draw_stream.h"
#include "forest_harness.h"
#include "rfutils.h"
#include "training_clock.h"

namespace {

// Shared between train, which sets it, and fixedClock, which reports it. The engine takes its
// clock as a plain function pointer, so the second cannot be captured and has to live at namespace
// scope.
std::time_t fixedSecond = 0;
// Has the signature of std::time, including the optional output pointer, so it can stand in for it
// in engine::trainingClock.
std::time_t fixedClock(std::time_t *out) {
  if (out != nullptr) *out = fixedSecond;
  return fixedSecond;
}

harness::Dataset dataset(const std::string &name) {
  return harness::loadDataset(std::string(ENGINE_TEST_DATA) + "/" + name);
}

// The training and test parts of a dataset by its split file.
struct SplitDataset {
  harness::Dataset train, test;
};
SplitDataset splitDataset(const std::string &name) {
  SplitDataset parts;
  harness::loadSplit(std::string(ENGINE_TEST_DATA) + "/" + name, parts.train, parts.test);
  return parts;
}

// Trains with the clock stopped at `second`.
harness::TrainedForest train(const harness::Dataset &data, const harness::TrainOptions &options,
                             std::time_t second = 1700000000,
                             const harness::Dataset *test = nullptr, bool labelTest = true) {
  // The second must be stored and the clock installed before trainForest runs, because the engine
  // derives its seed from the clock during that call. Afterwards std::time goes back in, so that
  // later code sees the real clock again.
  fixedSecond = second;
  engine::trainingClock = &fixedClock;
  auto forest = harness::trainForest(data, options, test, labelTest);
  engine::trainingClock = &std::time;
  return forest;
}

// The errtr array holds nclass + 1 rates per tree, the overall rate first and then one per class.
// The index therefore picks the overall rate after the last tree: with 3 classes and 300 trees it
// is 4 * 299 = 1196.
double finalOobError(const harness::TrainedForest &f) {
  return f.errtr[(f.nclass + 1) * (f.ntree - 1)];
}

// Checks the invariants prediction relies on for the tree in slot `t`.
void expectValidTree(const harness::TrainedForest &f, int t, int treeSize) {
  // Offset of the slot in the arrays with one entry per node; treemap has two entries per node and
  // uses twice this offset. The product is formed in ptrdiff_t so that a large forest does not
  // overflow int.
  const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(t) * f.nrnodes;
  SCOPED_TRACE("slot " + std::to_string(t));
  // A tree starts as one root and each split adds two nodes, so its size can only be 1, 3, 5 and
  // so on.
  ASSERT_EQ(treeSize % 2, 1);
  ASSERT_GE(treeSize, 1);
  ASSERT_LE(treeSize, f.nrnodes);
  // Counts the split nodes met so far in node order, which is enough to predict where the children
  // of the next one must be.
  int splits = 0;
  for (int k = 0; k < f.nrnodes; ++k) {
    const int status = f.nodestatus[base + k];
    const int left = f.treemap[2 * base + 2 * k], right = f.treemap[2 * base + 2 * k + 1];
    // Entries past the end of the tree must be zero, so nothing of another tree is left in the
    // slot.
    if (k >= treeSize) {
      ASSERT_EQ(status, 0);
      ASSERT_EQ(left, 0);
      ASSERT_EQ(f.nodeclass[base + k], 0);
      ASSERT_EQ(f.xbestsplit[base + k], 0.0);
      continue;
    }
    if (status == 1) {
      ++splits;
      const int m = f.bestvar[base + k];
      ASSERT_GE(m, 1);
      ASSERT_LE(m, f.mdim);
      // Child numbers are one-based and handed out in pairs in the order of the splits: the first
      // split owns nodes 2 and 3, the second 4 and 5, whatever leaves lie between them.
      ASSERT_EQ(left, 2 * splits);
      ASSERT_EQ(right, 2 * splits + 1);
      // The one-based number of this node is k + 1. Children come strictly later than their
      // parent, so a descent through the tree moves forward at every step and must end.
      ASSERT_LT(k + 1, left);
      ASSERT_LE(right, treeSize);
      ASSERT_EQ(f.nodeclass[base + k], 0);
      if (f.cat[m - 1] > 1) {
        // For a categorical variable the split value is a bit mask kept in a double, one bit per
        // category. Going through int64 first keeps the conversion defined for a negative value as
        // well, which then wraps to its low 32 bits.
        const auto word =
            static_cast<std::uint32_t>(static_cast<std::int64_t>(f.xbestsplit[base + k]));
        // No bit may be set beyond the last category; with 2 categories the mask must lie in 0 to
        // 3. A shift by 32 would be undefined for a 32-bit word, and with 32 categories every bit
        // is valid anyway.
        if (f.cat[m - 1] < 32) {
          ASSERT_EQ(word >> f.cat[m - 1], 0u);
        }
      }
    } else {
      ASSERT_EQ(status, -1);
      ASSERT_EQ(left, 0);
      ASSERT_EQ(right, 0);
      ASSERT_EQ(f.xbestsplit[base + k], 0.0);
      // A leaf must carry a real class here. Forests with classless leaves, as in
      // LeafWithoutClassCastsNoVote, would fail this check.
      ASSERT_GE(f.nodeclass[base + k], 1);
      ASSERT_LE(f.nodeclass[base + k], f.nclass);
    }
  }
  // The root plus two children per split must account for every node, so no node is orphaned or
  // counted twice.
  ASSERT_EQ(treeSize, 2 * splits + 1);
}

}  // namespace

TEST(ForestTraining, EveryTreeSatisfiesTheArrayInvariants) {
  for (const char *name : {"weka_iris", "weka_glass", "mlbench_HouseVotes84"}) {
    SCOPED_TRACE(name);
    harness::TrainOptions options;
    options.ntree = 50;
    options.nodesize = 3;
    const auto f = train(dataset(name), options);
    for (int t = 0; t < f.ntree; ++t) expectValidTree(f, t, f.ndbigtree[t]);
  }
}

TEST(ForestTraining, OutOfBagErrorIsInTheUsualRange) {
  struct Case {
    const char *name;
    double low, high;
  };
  // The bands are wide because the rate depends on the random draws; they catch a forest that
  // learns badly or suspiciously well, not small changes. Exact results are the matter of the
  // regression test.
  for (const Case &c : {Case{"weka_iris", 0.02, 0.08}, Case{"weka_glass", 0.15, 0.30},
                        Case{"mlbench_HouseVotes84", 0.02, 0.08}}) {
    harness::TrainOptions options;
    options.ntree = 300;
    const double error = finalOobError(train(dataset(c.name), options));
    EXPECT_GE(error, c.low) << c.name;
    EXPECT_LE(error, c.high) << c.name;
  }
}

TEST(ForestTraining, SameSecondGivesBitIdenticalForestOtherSecondDiffers) {
  const auto iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 20;
  // Importance and proximity are switched on so that their draws and their outputs take part in
  // the comparison too.
  options.importance = true;
  options.proximity = true;
  const auto first = train(iris, options, 1234567);
  const auto again = train(iris, options, 1234567);
  const auto other = train(iris, options, 1234568);
  EXPECT_EQ(first.nodestatus, again.nodestatus);
  EXPECT_EQ(first.bestvar, again.bestvar);
  EXPECT_EQ(first.treemap, again.treemap);
  EXPECT_EQ(first.nodeclass, again.nodeclass);
  // Compares the bytes rather than the values: 0.0 and -0.0 count as different, and a NaN equals
  // itself if its bits agree. The latter matters for errtr below, where a class with no out-of-bag
  // case yet has the rate 0/0.
  EXPECT_EQ(0, std::memcmp(first.xbestsplit.data(), again.xbestsplit.data(),
                           first.xbestsplit.size() * sizeof(double)));
  EXPECT_EQ(first.counttr, again.counttr);
  EXPECT_EQ(
      0, std::memcmp(first.errtr.data(), again.errtr.data(), first.errtr.size() * sizeof(double)));
  EXPECT_EQ(first.imprt, again.imprt);
  EXPECT_EQ(first.prox, again.prox);
  // One second more must already give another forest; otherwise the equalities above could hold
  // simply because the seed is ignored.
  EXPECT_NE(first.xbestsplit, other.xbestsplit);
  EXPECT_NE(first.counttr, other.counttr);
}

TEST(ForestTraining, WithoutKeepForestOnlyTheLastTreeStaysInSlotOne) {
  const auto glass = dataset("weka_glass");
  harness::TrainOptions options;
  options.ntree = 7;
  const auto kept = train(glass, options, 42);
  options.keepForest = false;
  const auto last = train(glass, options, 42);
  // Tree sizes and error rates cover all seven trees, so their equality shows that where a tree is
  // stored has no influence on the draws or the votes.
  EXPECT_EQ(last.ndbigtree, kept.ndbigtree);
  EXPECT_EQ(last.errtr, kept.errtr);
  const int n = kept.nrnodes;
  // Copies the n entries of the zero-based slot t, so slot 6 is the seventh and last tree of the
  // kept forest.
  auto slot = [n](const std::vector<int> &v, int t) {
    return std::vector<int>(v.begin() + t * n, v.begin() + (t + 1) * n);
  };
  EXPECT_EQ(slot(last.nodestatus, 0), slot(kept.nodestatus, 6));
  EXPECT_EQ(slot(last.nodeclass, 0), slot(kept.nodeclass, 6));
  // With two entries per node a slot of treemap is 2 * n long, so slot 6 runs from 12 * n to 14 *
  // n.
  EXPECT_EQ(std::vector<int>(last.treemap.begin(), last.treemap.begin() + 2 * n),
            std::vector<int>(kept.treemap.begin() + 12 * n, kept.treemap.begin() + 14 * n));
  EXPECT_EQ(std::vector<double>(last.xbestsplit.begin(), last.xbestsplit.begin() + n),
            std::vector<double>(kept.xbestsplit.begin() + 6 * n, kept.xbestsplit.begin() + 7 * n));
  // Whatever the arrays hold beyond the first slot must still be zero: the earlier trees were
  // overwritten in place and not spread over other slots.
  for (std::size_t i = n; i < last.nodestatus.size(); ++i) {
    ASSERT_EQ(last.nodestatus[i], 0);
    ASSERT_EQ(last.bestvar[i], 0);
    ASSERT_EQ(last.nodeclass[i], 0);
    ASSERT_EQ(last.xbestsplit[i], 0.0);
  }
  for (std::size_t i = 2 * n; i < last.treemap.size(); ++i) ASSERT_EQ(last.treemap[i], 0);
}

TEST(ForestTraining, NoCaseOutOfBagGivesZeroOverZeroRates) {
  const auto iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 3;
  // Drawing as many cases as there are, without putting any back, takes each case exactly once. No
  // case is then ever out of bag and every error rate divides zero by zero.
  options.replace = false;
  options.sampsize = {iris.ncase};
  options.keepInbag = true;
  const auto f = train(iris, options);
  for (double rate : f.errtr) {
    EXPECT_TRUE(std::isnan(rate));
    // The division 0/0 on x86-64 yields the default NaN, whose sign bit is set.
    EXPECT_TRUE(std::signbit(rate));
  }
  // A case without a single out-of-bag vote keeps the class 0, which is no valid class number.
  EXPECT_EQ(f.outcl, std::vector<int>(iris.ncase, 0));
  EXPECT_EQ(f.inbag, std::vector<int>(iris.ncase * 3, 1));
  char text[16];
  // The sign of the NaN shows in printed text, so a change of sign would alter the progress
  // output.
  std::snprintf(text, sizeof text, "%f", f.errtr[0]);
  EXPECT_STREQ(text, "-nan");
}

TEST(ForestTraining, SamplingWithoutReplacementDrawsExactlyTheSampleSize) {
  const auto glass = dataset("weka_glass");
  harness::TrainOptions options;
  options.ntree = 10;
  options.replace = false;
  options.sampsize = {100};
  options.keepInbag = true;
  const auto f = train(glass, options);
  // Column t of inbag holds one mark per case. Without replacement no case is drawn twice, so the
  // number of marks equals the sample size; with replacement repeated cases would make it smaller.
  for (int t = 0; t < 10; ++t) {
    const int inBag =
        std::count(f.inbag.begin() + t * glass.ncase, f.inbag.begin() + (t + 1) * glass.ncase, 1);
    EXPECT_EQ(inBag, 100);
  }
}

TEST(ForestTraining, StratifiedSamplingDrawsPerStratum) {
  const auto iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 5;
  options.replace = false;
  options.stratify = true;
  options.keepInbag = true;
  options.strata = iris.cl;  // one stratum per class
  // With stratified sampling sampsize has one entry per stratum, here 5 cases of class 1, 10 of
  // class 2 and 20 of class 3.
  options.sampsize = {5, 10, 20};
  const auto f = train(iris, options);
  for (int t = 0; t < 5; ++t) {
    int perStratum[3] = {0, 0, 0};
    // Adding up the marks counts cases correctly because each mark is 0 or 1. Labels start at 1,
    // hence the shift.
    for (int n = 0; n < iris.ncase; ++n) perStratum[iris.cl[n] - 1] += f.inbag[t * iris.ncase + n];
    EXPECT_EQ(perStratum[0], 5);
    EXPECT_EQ(perStratum[1], 10);
    EXPECT_EQ(perStratum[2], 20);
  }
}

// Unstratified sampling repeats an attempt while some class got no weight,
// 11 attempts at most; the in-bag marks show which attempt was kept. The
// expected attempt is recomputed from the seed the clock second gives.
TEST(ForestTraining, SamplingRedrawsWhileAClassIsEmpty) {
  const auto iris = dataset("weka_iris");
  constexpr std::time_t kSecond = 1600000000;
  // Repeats the engine's way from clock second to seed: srand, one rand, then twice the value plus
  // one, which is odd and so never zero.
  std::srand(static_cast<unsigned>(kSecond));
  const std::uint32_t seed = 2u * static_cast<std::uint32_t>(std::rand()) + 1u;
  // An empty classwt stands for no weights given; then any drawn case is enough for its class to
  // count as present.
  struct Case {
    const char *name;
    int sampsize;
    std::vector<double> classwt;
  };
  for (const Case &c : {Case{"large sample, first attempt", 20, {}},
                        Case{"four draws, kept at the second attempt", 4, {}},
                        Case{"class of weight 0, eleventh attempt", 20, {0.0, 1.0, 1.0}}}) {
    SCOPED_TRACE(c.name);
    const int n = iris.ncase;
    // Enough draws for all eleven attempts, which follow each other in the stream. With a sample
    // of 20, attempt 0 uses draws 0 to 19 and attempt 10 uses draws 200 to 219.
    const auto draws = referenceDraws(seed, 11 * c.sampsize);
    std::vector<int> expected;
    for (int attempt = 0; attempt < 11; ++attempt) {
      // The marks are cleared for each attempt, since cases drawn only in a rejected attempt must
      // not show up in the bag.
      expected.assign(n, 0);
      bool weighted[3] = {false, false, false};
      for (int i = 0; i < c.sampsize; ++i) {
        const int k = scaledDrawIndex(draws[attempt * c.sampsize + i], n);
        expected[k] = 1;
        const int j = iris.cl[k] - 1;
        weighted[j] = weighted[j] || c.classwt.empty() || c.classwt[j] > 0.0;
      }
      // Leaving the loop keeps the marks of this attempt. If no attempt succeeds, as with a class
      // of weight 0, the loop runs out and the marks of the eleventh remain, just as the engine
      // accepts its last attempt.
      if (weighted[0] && weighted[1] && weighted[2]) break;
    }
    harness::TrainOptions options;
    options.ntree = 1;
    options.sampsize = {c.sampsize};
    options.classwt = c.classwt;
    options.keepInbag = true;
    EXPECT_EQ(train(iris, options, kSecond).inbag, expected);
  }
}

// A fully grown tree over every case (drawn without replacement) must give
// every training case its own class: the split values have to agree with
// the partition growing made. In unsupervised mode this holds only when the
// presorted tables describe the synthetic values of the current tree.
TEST(ForestTraining, FullTreeReclassifiesItsTrainingCases) {
  for (bool unsupervised : {false, true}) {
    SCOPED_TRACE(unsupervised ? "unsupervised" : "supervised");
    const auto iris = dataset("weka_iris");
    harness::TrainOptions options;
    // More than one tree is needed in unsupervised mode: tables left over from an earlier tree's
    // synthetic values can only do harm from the second tree on.
    options.ntree = 4;
    options.addClass = unsupervised;
    options.replace = false;
    // Unsupervised mode adds one synthetic case per real case, so the full sample is 300 instead
    // of 150 for iris.
    options.sampsize = {unsupervised ? 2 * iris.ncase : iris.ncase};
    // Letting each node try all variables keeps a node from missing a separating variable because
    // it was not among those drawn.
    options.mtry = iris.mdim;
    options.keepInbag = true;
    const auto f = train(iris, options);
    // Only the real cases are recorded, all of them in bag.
    EXPECT_EQ(f.inbag, std::vector<int>(4 * iris.ncase, 1));
    // The last tree's synthetic cases are still in f.x.
    harness::TrainedForest lastTree = f;
    // Reduces the copy to a forest of one tree by moving the zero-based slot 3 into slot 0. The
    // earlier trees grew on synthetic values since replaced, so their votes would say nothing
    // about the cases now in f.x.
    lastTree.ntree = 1;
    const int n = f.nrnodes;
    for (auto *v : {&lastTree.nodestatus, &lastTree.bestvar, &lastTree.nodeclass}) {
      std::copy(v->begin() + 3 * n, v->begin() + 4 * n, v->begin());
    }
    std::copy(f.xbestsplit.begin() + 3 * n, f.xbestsplit.begin() + 4 * n,
              lastTree.xbestsplit.begin());
    std::copy(f.treemap.begin() + 6 * n, f.treemap.begin() + 8 * n, lastTree.treemap.begin());
    lastTree.ndbigtree[0] = f.ndbigtree[3];

    harness::Dataset cases = iris;
    cases.ncase = f.nsample;
    cases.x = f.x;
    cases.cl.assign(f.nsample, 2);
    // In unsupervised mode the real cases come first and form class 1, the synthetic ones follow
    // as class 2; the iris labels play no part there.
    for (int c = 0; c < f.nsample; ++c)
      cases.cl[c] = unsupervised ? (c < iris.ncase ? 1 : 2) : iris.cl[c];
    const auto p = harness::predictForest(lastTree, cases);
    // Cases whose whole value vector repeats with another class cannot be
    // separated; everything else must come back with its own class.
    int wrong = 0;
    // Looks for a case with identical values but another label. No split can tell such a pair
    // apart, so at least one of the two must come back wrong.
    for (int c = 0; c < f.nsample; ++c) {
      bool conflicting = false;
      for (int d = 0; d < f.nsample && !conflicting; ++d) {
        conflicting =
            cases.cl[d] != cases.cl[c] &&
            std::equal(cases.x.begin() + c * iris.mdim, cases.x.begin() + (c + 1) * iris.mdim,
                       cases.x.begin() + d * iris.mdim);
      }
      if (!conflicting && p.jet[c] != cases.cl[c]) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Two classes apart on one variable whose values lie near the largest (or
// the most negative) double: every split value must fall between them, so
// that out of bag and in a new prediction each case gets its own class.
TEST(ForestTraining, SeparatesClassesNearTheDoubleMaximum) {
  constexpr double kMax = std::numeric_limits<double>::max();
  for (double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign > 0 ? "near +max" : "near -max");
    harness::Dataset data;
    data.mdim = 1;
    data.nclass = 2;
    data.cat = {1};
    for (int c = 0; c < 40; ++c) {
      const bool second = c % 2 == 1;
      // Class 1 spans about 0.55 to 0.571 and class 2 about 0.901 to 0.935 of the maximum, so
      // every value is finite. The sum of any two values overflows, though, so a midpoint computed
      // as (a + b) / 2 would be infinite.
      data.x.push_back(sign * (second ? 0.9 : 0.55) * kMax * (1.0 + c * 1e-3));
      data.cl.push_back(second ? 2 : 1);
    }
    data.ncase = 40;
    harness::TrainOptions options;
    options.ntree = 20;
    const auto f = train(data, options);
    for (double split : f.xbestsplit) ASSERT_TRUE(std::isfinite(split));
    EXPECT_EQ(finalOobError(f), 0.0);
    EXPECT_EQ(harness::predictForest(f, data).jet, data.cl);
  }
}

// All cases of class 1, whose weight is 0: every tree is a root leaf of no
// weight, and its class is drawn among tied zero weights, so some trees have
// no class at all. Those trees vote for nobody; nothing is indexed with 0.
TEST(ForestTraining, LeafWithoutClassCastsNoVote) {
  auto iris = dataset("weka_iris");
  // Class 2 exists only by nclass and its weight; no case belongs to it, so no node can be split
  // usefully.
  std::fill(iris.cl.begin(), iris.cl.end(), 1);
  iris.nclass = 2;
  harness::TrainOptions options;
  options.ntree = 60;
  options.classwt = {0.0, 1.0};
  options.importance = true;
  options.localImportance = true;
  options.keepInbag = true;
  harness::Dataset test = iris;
  const auto f = train(iris, options, 77, &test);
  int classless = 0;
  std::vector<int> expectedVotes(iris.ncase, 0);
  for (int t = 0; t < f.ntree; ++t) {
    ASSERT_EQ(f.ndbigtree[t], 1);
    // Each tree is only its root, so the first node of the slot decides the whole tree; class 0
    // there means that the tree has no vote.
    const bool voting = f.nodeclass[t * f.nrnodes] != 0;
    if (!voting) ++classless;
    for (int c = 0; c < iris.ncase; ++c) {
      // Training votes come only from trees that did not have the case in their bag, and only if
      // the tree has a class to vote for.
      if (voting && f.inbag[t * iris.ncase + c] == 0) ++expectedVotes[c];
    }
  }
  // Both kinds of tree must occur, or the vote checks below would prove nothing about their
  // mixture.
  EXPECT_GT(classless, 0);
  EXPECT_LT(classless, f.ntree);
  for (int c = 0; c < iris.ncase; ++c) {
    ASSERT_EQ(f.counttr[2 * c] + f.counttr[2 * c + 1], expectedVotes[c]) << c;
    // Test cases are never in a bag, so each gets one vote from every tree with a class: 60 minus
    // the classless trees, the same for all cases.
    ASSERT_EQ(f.countts[2 * c] + f.countts[2 * c + 1], f.ntree - classless) << c;
  }

  const auto p = harness::predictForest(f, test, true);
  for (int c = 0; c < iris.ncase; ++c) {
    EXPECT_EQ(p.countts[2 * c] + p.countts[2 * c + 1], f.ntree - classless);
  }
}

TEST(ForestTraining, ImportanceRestoresDataAndIgnoresUnusedVariables) {
  auto iris = dataset("weka_iris");
  // A fifth, constant variable can never split a node.
  harness::Dataset wide = iris;
  wide.mdim = 5;
  wide.cat = {1, 1, 1, 1, 1};
  wide.x.clear();
  for (int c = 0; c < iris.ncase; ++c) {
    // Values are stored case by case, so the constant has to follow the four real values of each
    // case and becomes the variable with index 4.
    wide.x.insert(wide.x.end(), iris.x.begin() + 4 * c, iris.x.begin() + 4 * (c + 1));
    wide.x.push_back(3.0);
  }
  harness::TrainOptions options;
  options.ntree = 30;
  options.importance = true;
  options.localImportance = true;
  const auto f = train(wide, options);
  // Measuring importance permutes the values of a variable in place; the data must be back in its
  // old order at the end.
  EXPECT_EQ(f.x, wide.x);
  const int mdim = 5, nclass = 3;
  // The columns of imprt are one per class, then the overall one, then Gini, with one row per
  // variable. The matrix of deviations has no Gini column, hence one step less below.
  for (int k = 0; k < nclass + 2; ++k) EXPECT_EQ(f.imprt[4 + k * mdim], 0.0) << k;
  for (int k = 0; k < nclass + 1; ++k) EXPECT_EQ(f.impsd[4 + k * mdim], 0.0) << k;
  // Petal variables matter most for iris: overall column and Gini column.
  for (int column : {nclass, nclass + 1}) {
    EXPECT_GT(f.imprt[2 + column * mdim], f.imprt[1 + column * mdim]);
    EXPECT_GT(f.imprt[3 + column * mdim], f.imprt[1 + column * mdim]);
  }
  for (double v : f.impsd) EXPECT_GE(v, 0.0);
}

TEST(ForestTraining, CasewiseImportanceIsNanForCasesNeverOutOfBag) {
  const auto iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 1;
  options.importance = true;
  options.localImportance = true;
  options.keepInbag = true;
  const auto f = train(iris, options);
  for (int c = 0; c < iris.ncase; ++c) {
    for (int m = 0; m < iris.mdim; ++m) {
      // With a single tree a case is either in its bag or out of it. The check works both ways:
      // in-bag cases must be NaN and out-of-bag cases must not be.
      EXPECT_EQ(std::isnan(f.impmat[m + c * iris.mdim]), f.inbag[c] == 1);
    }
  }
}

TEST(ForestTraining, ProximityAgreesWithForestPrediction) {
  // The underscore keeps the dataset from hiding the function train, which is called below.
  const auto [train_, test] = splitDataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 25;
  options.proximity = true;
  const auto f = train(train_, options, 5, &test);
  const int n = train_.ncase, nt = test.ncase;
  const auto onTraining = harness::predictForest(f, train_, false, true);
  // Training counts shared leaves tree by tree while prediction does so over the finished forest;
  // both must arrive at the same shares.
  for (int i = 0; i < n * n; ++i) ASSERT_DOUBLE_EQ(f.prox[i], onTraining.proxMat[i]);
  const auto onTest = harness::predictForest(f, test, false, true, true);
  for (int i = 0; i < nt; ++i) {
    for (int j = 0; j < nt; ++j) ASSERT_DOUBLE_EQ(f.proxts[i + nt * j], onTest.proxMat[i + nt * j]);
  }
  for (int i = 0; i < nt; ++i) {
    for (int k = 0; k < n; ++k) {
      // The first nt columns of proxts relate test cases to each other, and the n columns after
      // them relate test to training cases, so training case k is in column nt + k. Only the range
      // is checked for this part.
      const double v = f.proxts[i + nt * (nt + k)];
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 1.0);
    }
  }

  // With oobprox only pairs with an in-bag case count; each cell stays a
  // fraction of counted trees.
  options.oobProximity = true;
  const auto g = train(train_, options, 5);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(g.prox[i + n * i], 1.0);
    for (int j = 0; j < n; ++j) {
      ASSERT_EQ(g.prox[i + n * j], g.prox[j + n * i]);
      ASSERT_LE(g.prox[i + n * j], 1.0);
    }
  }
}

TEST(ForestTraining, TestSetVotesGiveErrorRates) {
  const auto [train_, test] = splitDataset("weka_glass");
  harness::TrainOptions options;
  options.ntree = 100;
  const auto f = train(train_, options, 9, &test);
  int wrong = 0;
  // Counts the test cases whose final class differs from the label; the rate after the last tree
  // must be exactly this count over ntest.
  for (int c = 0; c < test.ncase; ++c) wrong += f.outclts[c] != test.cl[c];
  const double lastRate = f.errts[(f.nclass + 1) * (f.ntree - 1)];
  EXPECT_DOUBLE_EQ(lastRate, static_cast<double>(wrong) / test.ncase);
  EXPECT_LT(lastRate, 0.4);
  // The same forest predicted afresh decides like the training call, ties
  // aside: compare the vote counts.
  const auto p = harness::predictForest(f, test);
  // Votes are compared instead of classes, since a tie is settled by a random draw and may fall
  // differently in the two calls.
  for (std::size_t i = 0; i < p.countts.size(); ++i) ASSERT_EQ(p.countts[i], f.countts[i]);
}

TEST(ForestTraining, PrintsHeaderProgressAndReport) {
  const auto iris = dataset("weka_iris");
  harness::Dataset test = iris;
  harness::TrainOptions options;
  options.ntree = 12;
  // A progress line is due after every fifth tree, so 12 trees give lines for 5 and 10 but none
  // for the last.
  options.trace = 5;
  testing::internal::CaptureStdout();
  const auto f = train(iris, options, 3, &test);
  // The output has to leave the stdio buffer before the captured text is read, or its end could be
  // missing.
  std::fflush(stdout);
  const std::string text = testing::internal::GetCapturedStdout();
  const std::string header = "ntree      OOB      1      2      3|    Test      1      2      3\n";
  // Searching backwards from position 0 can only match at the very start, so the header must be
  // the first thing printed.
  EXPECT_EQ(text.rfind(header, 0), 0u) << text;
  EXPECT_NE(text.find("\n    5: "), std::string::npos);
  EXPECT_NE(text.find("\n   10: "), std::string::npos);
  EXPECT_EQ(text.find("\n   12: "), std::string::npos);
  char line[200];
  // Four rates per tree, overall and three classes, so the fifth tree starts at index 4 * 4 = 16.
  const double *r = &f.errtr[4 * 4];
  const double *s = &f.errts[4 * 4];
  std::snprintf(line, sizeof line,
                "    5: %6.2f%%%6.2f%%%6.2f%%%6.2f%%| %6.2f%%%6.2f%%%6.2f%%%6.2f%%\n", 100 * r[0],
                100 * r[1], 100 * r[2], 100 * r[3], 100 * s[0], 100 * s[1], 100 * s[2], 100 * s[3]);
  EXPECT_NE(text.find(line), std::string::npos) << text;
  // The node capacity follows from 2 * (150 / 1) + 1 = 301 with a node size of 1.
  EXPECT_NE(text.find("\nmdim 4, nclass 3, nrnodes 301, nsample 150, ntest 150\n"
                      "\noobprox 0, mdim 4, nsample0 150, Ntree 12, mtry 2, mimp 1"
                      "\nstratify 0, replace 1\n"),
            std::string::npos)
      << text;

  options.trace = 0;
  options.verbose = true;
  options.ntree = 3;
  testing::internal::CaptureStdout();
  train(iris, options, 86400 * 365);
  std::fflush(stdout);
  const std::string quiet = testing::internal::GetCapturedStdout();
  std::time_t stamp = 86400 * 365;
  const std::string when = std::ctime(&stamp);
  // The text of ctime ends in a newline, so the messages need no separator. It is in local time,
  // but both sides are formatted in the same zone. Comparing the whole text also shows that
  // nothing else is printed with trace at 0.
  EXPECT_EQ(quiet, "tree num 0 created at " + when + "tree num 1 created at " + when +
                       "tree num 2 created at " + when);
}

TEST(ForestTraining, RefusesNodeCapacityBelowThree) {
  const auto iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 2;
  options.nodesize = 200;  // capacity 2 * (150 / 200) + 1 = 1
  // A split needs room for the root and two children. The call runs in a child process that has to
  // die with this word on stderr, so the test program itself goes on.
  EXPECT_DEATH(train(iris, options), "precondition");
}
