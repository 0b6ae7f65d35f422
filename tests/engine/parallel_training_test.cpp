// The parallel trainer and predictor on real data: a forest depends only on
// (data, options, seed) whatever the thread count; parts grown apart merge
// into exactly the whole forest; the vote counts, error curves, test votes
// and proximities equal what the kept trees give case by case; accuracy and
// importance agree with the exact driver; an interrupt stops a call cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "call_inputs.h"
#include "forest_builder.h"
#include "forest_harness.h"
#include "host_native.h"
#include "interrupt.h"
#include "rfutils.h"
#include "stop_request.h"
#include "tallies.h"
#include "task_runner.h"
#include "training_clock.h"
#include "tree_stages.h"

namespace {

using parallel::ForestResult;
using parallel::TrainingProblem;

// Stands in for std::time, with the same signature and the same optional output, so that whatever
// the exact driver takes from the clock is identical on each run.
std::time_t fixedClock(std::time_t *out) {
  const std::time_t second = 1765000000;
  if (out != nullptr) *out = second;
  return second;
}

harness::Dataset dataset(const std::string &name) {
  return harness::loadDataset(std::string(ENGINE_TEST_DATA) + "/" + name);
}

// Wide synthetic data: 660 cases of 200 variables, a third of them with five
// integer values (many ties), the rest uniform; three classes decided by
// four variables with 10 % label noise. The last 60 cases are the test set.
constexpr const char *kWide = "wide";
constexpr int kWideCases = 660, kWideTest = 60, kWideVariables = 200;

// Values are stored case by case, mdim to a case. The generator is seeded with a constant and
// drawn in a fixed order, first a case's values and then its label noise, so each call returns the
// same data. Adding or moving a draw changes the cases after it.
harness::Dataset wideDataset() {
  std::mt19937 stream(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  harness::Dataset d;
  d.mdim = kWideVariables;
  d.ncase = kWideCases;
  d.nclass = 3;
  d.cat.assign(kWideVariables, 1);
  for (int n = 0; n < kWideCases; ++n) {
    for (int m = 0; m < kWideVariables; ++m) {
      d.x.push_back(m % 3 == 0 ? std::floor(5.0 * unit(stream)) : unit(stream));
    }
    // Taken only once the case's values are in: a later push_back may move the storage, so the
    // pointer serves this iteration alone.
    const double *row = &d.x[static_cast<std::size_t>(n) * kWideVariables];
    // Variables 1 and 4 are uniform, 3 and 6 take whole values from 0 to 4. With 0.7 and 0.6 the
    // first sum is 1.3 and adds 1; with 2 and 3 the second sum is 5 and adds 1, so the label is 2,
    // stored below as class 3.
    int label = (row[1] + row[4] > 1.0 ? 1 : 0) + (row[3] + row[6] >= 5.0 ? 1 : 0);
    // The noise draws among the three labels, the present one included, so about a third of the
    // redrawn labels stay as they were and roughly 7 % of the cases really change class.
    if (unit(stream) < 0.1) label = static_cast<int>(3.0 * unit(stream));
    // Classes count from 1 because the engine's results use 0 for a case without a class.
    d.cl.push_back(label + 1);
  }
  return d;
}

// Row numbers count from 1 here, so the last 60 of 660 cases are rows 601 to 660.
std::vector<int> wideTestRows() {
  std::vector<int> rows(kWideTest);
  std::iota(rows.begin(), rows.end(), kWideCases - kWideTest + 1);
  return rows;
}

// A problem over `train` (and `test`, when given) with every feature on.
struct ProblemData {
  harness::Dataset train, test;
  std::vector<double> cutoff;
  std::vector<int> strata;
  // Holds raw pointers into the data beside it, such as cutoff and strata, so it must not outlive
  // this object. Returning a ProblemData by value keeps them good, because a moved vector hands
  // over its buffer; a copy would still point into the object it was copied from.
  TrainingProblem problem;

  ProblemData(const std::string &name, int ntree) {
    if (name == kWide) {
      harness::splitCases(wideDataset(), wideTestRows(), train, test);
    } else {
      harness::loadSplit(std::string(ENGINE_TEST_DATA) + "/" + name, train, test);
    }
    // Equal cutoffs make the class with the most votes win. They have to be filled before the
    // problem is built from them, and an option set that assigns other cutoffs must set
    // problem.cutoff again, since the assignment may move the buffer.
    cutoff.assign(train.nclass, 1.0 / train.nclass);
    problem = harness::scalableProblem(train, train.nclass, cutoff, &test);
    TrainingProblem &p = problem;
    p.ntree = ntree;
    p.importance = true;
    p.localImportance = true;
    p.proximity = true;
    p.keepInbag = true;
    p.seed = 20261216;
  }
};

void expectSameTrees(const parallel::CompactTrees &a, const parallel::CompactTrees &b) {
  // The first tree and the start offsets are compared as well as the nodes, so the same nodes
  // divided differently among the trees do not pass.
  EXPECT_EQ(a.firstTree, b.firstTree);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.nodestatus, b.nodestatus);
  EXPECT_EQ(a.bestvar, b.bestvar);
  EXPECT_EQ(a.treemap, b.treemap);
  EXPECT_EQ(a.nodeclass, b.nodeclass);
  EXPECT_EQ(a.xbestsplit, b.xbestsplit);
}

// Bit for bit: NaN equals NaN of the same bits.
void expectSameBits(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
  // A failed ASSERT leaves this helper but not its caller, so one differing array reports a single
  // entry and the arrays after it are still compared.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // A NaN is unequal even to itself, so two results that are both undefined here have to be
    // passed over before the exact comparison. A NaN against a number still fails.
    if (std::isnan(a[k]) && std::isnan(b[k])) continue;
    ASSERT_EQ(a[k], b[k]) << what << " entry " << k;
  }
}

// Every array of two predictions is the same.
void expectSamePrediction(const parallel::Prediction &a, const parallel::Prediction &b) {
  EXPECT_EQ(a.votes, b.votes);
  EXPECT_EQ(a.decided, b.decided);
  EXPECT_EQ(a.treeClass, b.treeClass);
  EXPECT_EQ(a.treeNode, b.treeNode);
  EXPECT_EQ(a.prox, b.prox);
}

// The integer arrays are compared whole. The arrays of doubles outside the trees go through
// expectSameBits, because == on vectors would reject two matching results that hold a NaN in the
// same place.
void expectSameResult(const ForestResult &a, const ForestResult &b) {
  expectSameTrees(a.trees, b.trees);
  EXPECT_EQ(a.outcl, b.outcl);
  EXPECT_EQ(a.counttr, b.counttr);
  EXPECT_EQ(a.outclts, b.outclts);
  EXPECT_EQ(a.inbag, b.inbag);
  expectSameBits(a.classwt, b.classwt, "classwt");
  expectSameBits(a.errtr, b.errtr, "errtr");
  expectSameBits(a.countts, b.countts, "countts");
  expectSameBits(a.errts, b.errts, "errts");
  expectSameBits(a.imprt, b.imprt, "imprt");
  expectSameBits(a.impsd, b.impsd, "impsd");
  expectSameBits(a.impmat, b.impmat, "impmat");
  expectSameBits(a.prox, b.prox, "prox");
  expectSameBits(a.proxts, b.proxts, "proxts");
}

// Option sets that together reach every sampling and proximity path.
struct Variant {
  const char *name;
  const char *dataset;
  // Runs on a problem already built with its defaults and changes it in place. It is a plain
  // function pointer, so the lambdas below capture nothing and keep what the problem points to
  // either in the ProblemData or in static arrays.
  void (*apply)(ProblemData &);
};

// GoogleTest finds this overload by the type's namespace and prints the variant's name in
// messages; without it the parameter would appear as raw bytes.
void PrintTo(const Variant &variant, std::ostream *out) { *out << variant.name; }

// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
const Variant kVariants[] = {
    {"glass_all_features", "weka_glass", [](ProblemData &) {}},
    {"votes_stratified_without_replacement", "mlbench_HouseVotes84",
     [](ProblemData &d) {
       // The classes serve as strata, copied into the ProblemData so that the pointer stays good.
       // With one sample size per stratum, a tree draws 40 cases from each of the two, 80 in all,
       // and without replacement each stratum must hold at least 40.
       d.strata = d.train.cl;
       d.problem.strata = d.strata.data();
       d.problem.replace = false;
       d.problem.sampsize = {40, 40};
       d.problem.oobProximity = true;
       d.problem.nodesize = 3;
     }},
    {"iris_unsupervised", "weka_iris",
     [](ProblemData &d) {
       // Unsupervised training takes no labels, and with no classes to check against the test set
       // goes too. The forest then has two classes whatever the dataset has, so nclass and the
       // cutoffs must change together: the three cutoffs set for iris would not fit.
       d.problem.addClass = true;
       d.problem.cl = nullptr;
       d.problem.nclass = 2;
       d.problem.xts = nullptr;
       d.problem.clts = nullptr;
       d.problem.ntest = 0;
       d.cutoff = {0.5, 0.5};
       d.problem.cutoff = d.cutoff.data();
     }},
    {"glass_weighted_cutoffs_no_replacement", "weka_glass",
     [](ProblemData &d) {
       // Static, because the problem keeps the pointer after this lambda has returned. There is
       // one weight and one cutoff for each of the six classes, and the cutoffs add up to 1.
       static const double weights[] = {1, 2, 1, 1, 3, 1};
       d.problem.classwt = weights;
       d.cutoff = {0.1, 0.3, 0.1, 0.2, 0.2, 0.1};
       d.problem.cutoff = d.cutoff.data();
       d.problem.replace = false;
       d.problem.sampsize = {100};
     }},
    {"wide_ties_fractional_weights", kWide,
     [](ProblemData &d) {
       // Fractions such as 0.7 have no exact binary form, so the last bits of their sums depend on
       // the order of addition. Together with the many tied values this lets a path that adds
       // cases in another order show itself, which whole-number weights could hide.
       static const double weights[] = {0.7, 1.3, 2.1};
       d.problem.classwt = weights;
       d.cutoff = {0.3, 0.3, 0.4};
       d.problem.cutoff = d.cutoff.data();
     }},
};

class ParallelTrainer : public ::testing::TestWithParam<Variant> {
 protected:
  ProblemData data(int ntree) {
    ProblemData d(GetParam().dataset, ntree);
    GetParam().apply(d);
    return d;
  }
};

TEST_P(ParallelTrainer, TheForestIsTheSameForAnyThreadCount) {
  ProblemData d = data(24);
  // Between the runs nothing but the thread count changes, so a difference can come only from how
  // the work was shared out.
  d.problem.threads = 1;
  const ForestResult one = parallel::trainForest(d.problem);
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    d.problem.threads = threads;
    expectSameResult(one, parallel::trainForest(d.problem));
  }
}

// Tree growing may leave the case table's rows unpartitioned and sort a
// drawn variable's node cases by their presorted positions instead; that
// must grow the forest that partitioning grows.
TEST_P(ParallelTrainer, SortingNodeCasesGrowsTheForestThatPartitioningGrows) {
  ProblemData d = data(12);
  // Infinity forces partitioned rows and 0 forces sorting, whatever the shape of the variant's
  // data. Left to its default, the choice could fall the same way in both runs and the test would
  // compare a path with itself.
  d.problem.partitionRatio = std::numeric_limits<double>::infinity();
  const ForestResult partitioned = parallel::trainForest(d.problem);
  d.problem.partitionRatio = 0.0;
  expectSameResult(partitioned, parallel::trainForest(d.problem));
}

// Partitioned case tables may carry each case's tie-rank in its entries
// instead of leaving split search to look it up; that must grow the forest
// that plain entries grow.
TEST_P(ParallelTrainer, PackedCaseEntriesGrowTheForestThatPlainEntriesGrow) {
  ProblemData d = data(12);
  // Packed entries concern partitioned tables alone, so partitioning is forced first. In a variant
  // that sorted instead, the switch below would have nothing to act on.
  d.problem.partitionRatio = std::numeric_limits<double>::infinity();
  d.problem.packCaseEntries = false;
  const ForestResult plain = parallel::trainForest(d.problem);
  d.problem.packCaseEntries = true;
  expectSameResult(plain, parallel::trainForest(d.problem));
}

TEST_P(ParallelTrainer, PartsGrownApartMergeIntoTheWholeForest) {
  ProblemData d = data(20);
  d.problem.threads = 2;
  const ForestResult whole = parallel::trainForest(d.problem);
  std::vector<parallel::ForestPart> parts;
  // Both ends of a range are included: seven trees, then one tree alone, then twelve, which makes
  // the 20 of the whole forest. The uneven sizes and the differing thread counts below must leave
  // no trace in the merged result.
  for (auto range : {std::pair<int, int>{0, 6}, {7, 7}, {8, 19}}) {
    d.problem.firstTree = range.first;
    d.problem.lastTree = range.second;
    d.problem.threads = range.first == 7 ? 1 : 3;
    parts.push_back(parallel::trainPart(d.problem));
  }
  // The problem still carries the last part's range, 8 to 19, and its thread count. The merge must
  // cover all 20 trees regardless, taking the ranges from the parts.
  expectSameResult(whole, parallel::mergeParts(d.problem, parts));
}

// Padded arrays that a trainer asked for, filled beforehand with values no
// training writes, so that an entry it leaves unwritten shows.
struct PaddedArrays {
  // What the trainer asked for: the node count of each tree and the common slot length, kept so
  // that expectPaddedTrees can check the request itself.
  std::vector<int> sizes;
  int nrnodes = 0;
  std::vector<int> nodestatus, bestvar, nodeclass, treemap;
  std::vector<double> xbestsplit;

  // Gives the trainer a callback that it calls once the tree sizes are known, and that returns
  // where to write. The callback captures this object's address, so the object must stay in place
  // and alive until training or merging returns.
  parallel::PaddedForestArrays request() {
    return [this](const std::vector<int> &treeSizes, int capacity) {
      sizes = treeSizes;
      nrnodes = capacity;
      // Each tree gets a slot of the full capacity: ten trees with a capacity of 50 need 500
      // entries, and 1000 in treemap, which has two per node. The product is taken in std::size_t
      // because it could exceed an int.
      const std::size_t entries = treeSizes.size() * static_cast<std::size_t>(capacity);
      for (std::vector<int> *ints : {&nodestatus, &bestvar, &nodeclass}) ints->assign(entries, -7);
      treemap.assign(2 * entries, -7);
      xbestsplit.assign(entries, -7.5);
      // The pointers are taken after the assignments above, which may move the storage.
      return forest::TreeSlot{nodestatus.data(), bestvar.data(), treemap.data(), nodeclass.data(),
                              xbestsplit.data()};
    };
  }
};

// Each padded slot holds its compact tree's nodes, then zeros.
void expectPaddedTrees(const parallel::CompactTrees &compact, const PaddedArrays &padded) {
  ASSERT_EQ(padded.sizes.size(), static_cast<std::size_t>(compact.count()));
  // The common slot length must be exactly the largest tree's size, so that tree has no padding at
  // all.
  EXPECT_EQ(padded.nrnodes, compact.largest());
  for (int t = 0; t < compact.count(); ++t) {
    SCOPED_TRACE("tree " + std::to_string(t));
    ASSERT_EQ(padded.sizes[t], compact.size(t));
    // The two layouts place a tree differently. With trees of 3 and 5 nodes the padded slots are 5
    // long, so the second tree begins at entry 5 there but at entry 3 of the compact arrays, where
    // the trees follow each other without gaps.
    const std::size_t at = static_cast<std::size_t>(t) * padded.nrnodes;
    const std::size_t from = static_cast<std::size_t>(compact.start[t]);
    for (int k = 0; k < padded.nrnodes; ++k) {
      const bool inTree = k < compact.size(t);
      EXPECT_EQ(padded.nodestatus[at + k], inTree ? compact.nodestatus[from + k] : 0);
      EXPECT_EQ(padded.bestvar[at + k], inTree ? compact.bestvar[from + k] : 0);
      EXPECT_EQ(padded.nodeclass[at + k], inTree ? compact.nodeclass[from + k] : 0);
      EXPECT_EQ(padded.xbestsplit[at + k], inTree ? compact.xbestsplit[from + k] : 0.0);
      for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(padded.treemap[2 * at + 2 * k + side],
                  inTree ? compact.treemap[2 * from + 2 * k + side] : 0);
      }
    }
  }
}

// Trees written padded into the caller's arrays (as the module takes them)
// are the compact forest's, with every other result the same.
TEST_P(ParallelTrainer, PaddedTreesAreTheCompactTreesWithZerosPastThem) {
  ProblemData d = data(10);
  d.problem.threads = 3;
  const ForestResult compact = parallel::trainForest(d.problem);
  PaddedArrays grown;
  ForestResult padded = parallel::trainForest(d.problem, grown.request());
  // The nodes went into the caller's arrays, so the result itself holds no trees.
  EXPECT_EQ(padded.trees.count(), 0);
  expectPaddedTrees(compact.trees, grown);
  // The nodes have just been compared in their padded form. Putting the compact trees into the
  // result lets expectSameResult compare the remaining arrays without failing on the empty ones.
  padded.trees = compact.trees;
  expectSameResult(compact, padded);

  std::vector<parallel::ForestPart> parts;
  for (auto range : {std::pair<int, int>{0, 3}, {4, 9}}) {
    d.problem.firstTree = range.first;
    d.problem.lastTree = range.second;
    parts.push_back(parallel::trainPart(d.problem));
  }
  PaddedArrays merged;
  // Merging takes the same kind of request as training, and the slot length must again come from
  // the largest tree of the whole forest, not of a single part.
  ForestResult mergedResult = parallel::mergeParts(d.problem, parts, merged.request());
  expectPaddedTrees(compact.trees, merged);
  mergedResult.trees = compact.trees;
  expectSameResult(compact, mergedResult);
}

TEST_P(ParallelTrainer, VotesCurvesAndProximitiesAreThoseOfTheKeptTrees) {
  // Recounts the forest's results from two of its outputs, the trees and the in-bag matrix: the
  // trees classify the cases, and plain loops add up votes and proximities that must equal what
  // training tallied as it went.
  ProblemData d = data(15);
  d.problem.threads = 2;
  const ForestResult f = parallel::trainForest(d.problem);
  const TrainingProblem &p = d.problem;
  const int nclass = p.addClass ? 2 : p.nclass;
  const int n = p.nsample;
  const int ntree = p.ntree;

  // Every training case down every tree; out of bag where the in-bag
  // matrix says so. Unsupervised, the real cases are checked.
  const parallel::Prediction all = parallel::predictForest(
      f.trees.view(), p.x, p.mdim, n, p.cat, p.maxcat, nclass, p.cutoff, true, true, false, 1);
  // Votes lie case by case with nclass counts each, so class c of case i, counted from 1, is entry
  // i * nclass + c - 1. The in-bag matrix and the tree results lie tree by tree with n entries
  // each.
  std::vector<int> counts(static_cast<std::size_t>(nclass) * n, 0);
  std::vector<double> prox(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<int> pairs(prox.size(), 0);
  for (int t = 0; t < ntree; ++t) {
    for (int i = 0; i < n; ++i) {
      const bool inBag = f.inbag[static_cast<std::size_t>(t) * n + i] != 0;
      const int c = all.treeClass[static_cast<std::size_t>(t) * n + i];
      // A tree votes only on cases it did not train on. Class 0 means the tree gave the case no
      // class, so it adds nothing and must not reach the index below, which would fall one short.
      if (!inBag && c != 0) ++counts[static_cast<std::size_t>(i) * nclass + c - 1];
      // Running over all ordered pairs meets each pair twice, once from either side, so both
      // halves of the matrix fill without being mirrored.
      for (int j = 0; j < n; ++j) {
        const bool jInBag = f.inbag[static_cast<std::size_t>(t) * n + j] != 0;
        if (i == j || (p.oobProximity && !inBag && !jInBag)) continue;
        ++pairs[static_cast<std::size_t>(j) * n + i];
        if (all.treeNode[static_cast<std::size_t>(t) * n + i] ==
            all.treeNode[static_cast<std::size_t>(t) * n + j]) {
          prox[static_cast<std::size_t>(j) * n + i] += 1.0;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < nclass; ++c) {
      ASSERT_EQ(f.counttr[static_cast<std::size_t>(i) * nclass + c],
                counts[static_cast<std::size_t>(i) * nclass + c])
          << "case " << i << " class " << c + 1;
    }
    for (int j = 0; j < n; ++j) {
      // The diagonal is fixed at 1, as the loops above pass over it. Elsewhere the count of shared
      // end nodes is divided by the number of trees, so sharing one in 6 of 15 trees gives 0.4.
      // With oobProximity the divisor is the pair's own count of trees, raised to at least 1 so
      // that a pair never counted gives 0 and not 0/0.
      const std::size_t cell = static_cast<std::size_t>(j) * n + i;
      const double expected =
          i == j ? 1.0 : prox[cell] / (p.oobProximity ? std::max(pairs[cell], 1) : ntree);
      ASSERT_EQ(f.prox[cell], expected) << "pair " << i << ", " << j;
    }
  }

  // The last error rate is the one of the final votes.
  if (!p.addClass) {
    int voted = 0, wrong = 0;
    for (int i = 0; i < n; ++i) {
      // decideClass reads doubles, so the case's nclass whole counts are converted on the way.
      std::vector<double> v(counts.begin() + static_cast<std::ptrdiff_t>(i) * nclass,
                            counts.begin() + static_cast<std::ptrdiff_t>(i + 1) * nclass);
      const int decided = parallel::decideClass(v.data(), p.cutoff, nclass);
      EXPECT_EQ(f.outcl[i], decided);
      // A case with no decision counts neither as voted nor as wrong, which keeps it out of the
      // error rate's divisor.
      if (decided == 0) continue;
      ++voted;
      wrong += decided != p.cl[i] ? 1 : 0;
    }
    // The curve holds nclass + 1 rates per tree, the overall one first, so this is the overall
    // rate after the last tree.
    EXPECT_EQ(f.errtr[static_cast<std::size_t>(nclass + 1) * (ntree - 1)],
              static_cast<double>(wrong) / voted);
  }

  // The unsupervised variant has no test set, so its checks end here.
  if (p.xts == nullptr) return;
  const parallel::Prediction test =
      parallel::predictForest(f.trees.view(), p.xts, p.mdim, p.ntest, p.cat, p.maxcat, nclass,
                              p.cutoff, false, false, false, 3);
  EXPECT_EQ(f.countts, test.votes);
  EXPECT_EQ(f.outclts, test.decided);
}

INSTANTIATE_TEST_SUITE_P(Variants, ParallelTrainer, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

TEST(ParallelTrainer, TheSeedDecidesTheForest) {
  ProblemData d("weka_glass", 5);
  const ForestResult first = parallel::trainForest(d.problem);
  expectSameResult(first, parallel::trainForest(d.problem));
  d.problem.seed += 1;
  // Differing split values are enough to show that the seed matters; the trees may differ in size
  // as well.
  EXPECT_NE(first.trees.xbestsplit, parallel::trainForest(d.problem).trees.xbestsplit);
}

TEST(ParallelTrainer, AccuracyAndImportanceAgreeWithTheExactDriver) {
  // The two drivers do not grow the same trees, so they can agree only statistically. 300 trees
  // make the error rates steady enough for the tolerances below.
  ProblemData d("weka_glass", 300);
  d.problem.proximity = false;
  d.problem.localImportance = false;
  d.problem.threads = 2;
  const ForestResult parallel = parallel::trainForest(d.problem);

  harness::TrainOptions options;
  options.ntree = 300;
  options.importance = true;
  // The clock is replaced for the exact driver's run and put back right after it, since the
  // pointer is global and would reach later tests.
  engine::trainingClock = &fixedClock;
  const harness::TrainedForest exact = harness::trainForest(d.train, options, &d.test, true);
  engine::trainingClock = &std::time;

  const int nclass = d.problem.nclass;
  // With six classes the curve has seven rates per tree, so the overall rate after tree 300 stands
  // at 7 * 299 = 2093.
  const std::size_t last = static_cast<std::size_t>(nclass + 1) * (options.ntree - 1);
  EXPECT_NEAR(parallel.errtr[last], exact.errtr[last], 0.06);
  EXPECT_NEAR(parallel.errts[last], exact.errts[last], 0.08);
  // The overall permutation importance ranks the same variable first.
  const int mdim = d.problem.mdim;
  // The importances lie in columns of mdim values, one column per class and then the overall one.
  // Skipping nclass columns reaches it, and the result is the position of its largest value, the
  // first of them on a tie.
  auto strongest = [&](const std::vector<double> &imprt) {
    const auto overall = imprt.begin() + static_cast<std::ptrdiff_t>(mdim) * nclass;
    return std::max_element(overall, overall + mdim) - overall;
  };
  EXPECT_EQ(strongest(parallel.imprt), strongest(exact.imprt));
}

TEST(ParallelTrainer, RefusesPartsThatDoNotMakeOneForest) {
  ProblemData d("weka_iris", 6);
  d.problem.proximity = false;
  // Takes the problem by value, so setting the range leaves the caller's problem as it was.
  auto part = [&](int first, int last, TrainingProblem p) {
    p.firstTree = first;
    p.lastTree = last;
    return parallel::trainPart(p);
  };
  const parallel::ForestPart head = part(0, 2, d.problem);
  // Changed copies of the data: a single value moved by 0.5, and two labels exchanged so that the
  // class sizes stay the same. Either must be enough for a part to count as grown on other data.
  std::vector<double> otherX = d.train.x;
  otherX[5] += 0.5;
  std::vector<int> otherLabels = d.train.cl;
  std::swap(otherLabels.front(), otherLabels.back());
  struct Mismatch {
    const char *what;  // expected in the message
    std::function<void(TrainingProblem &)> change;
    std::vector<std::pair<int, int>> ranges;
  };
  // The head covers trees 0 to 2. A second part from 2 repeats tree 2, and one from 4 leaves out
  // tree 3. The remaining cases have the fitting range 3 to 5, so the changed setting alone must
  // cause the refusal.
  const Mismatch cases[] = {
      {"comes twice", [](TrainingProblem &) {}, {{2, 5}}},
      {"no part", [](TrainingProblem &) {}, {{4, 5}}},
      {"seed", [](TrainingProblem &p) { p.seed += 1; }, {{3, 5}}},
      {"forest of 7 trees", [](TrainingProblem &p) { p.ntree = 7; }, {{3, 5}}},
      {"other data", [&](TrainingProblem &p) { p.x = otherX.data(); }, {{3, 5}}},
      {"other data", [&](TrainingProblem &p) { p.cl = otherLabels.data(); }, {{3, 5}}},
      {"other options", [](TrainingProblem &p) { p.mtry = 1; }, {{3, 5}}},
      {"other options", [](TrainingProblem &p) { p.nodesize = 3; }, {{3, 5}}},
      {"other options", [](TrainingProblem &p) { p.importance = false; }, {{3, 5}}},
  };
  for (const Mismatch &mismatch : cases) {
    SCOPED_TRACE(mismatch.what);
    TrainingProblem other = d.problem;
    mismatch.change(other);
    std::vector<parallel::ForestPart> parts{head};
    for (auto range : mismatch.ranges) parts.push_back(part(range.first, range.second, other));
    try {
      parallel::mergeParts(d.problem, parts);
      ADD_FAILURE() << "not refused";
    } catch (const std::invalid_argument &refused) {
      // Checking the message keeps a case from passing because the merge refused it for some other
      // reason.
      EXPECT_NE(std::string(refused.what()).find(mismatch.what), std::string::npos)
          << refused.what();
    }
  }
  // The counterpart: the same head with a matching second part merges, so the refusals above were
  // not due to the head.
  std::vector<parallel::ForestPart> parts{head, part(3, 5, d.problem)};
  EXPECT_NO_THROW(parallel::mergeParts(d.problem, parts));
}

TEST(ParallelTrainer, PredictionIsTheSameForAnyThreadCount) {
  ProblemData d("mlbench_HouseVotes84", 30);
  d.problem.proximity = false;
  const ForestResult f = parallel::trainForest(d.problem);
  auto predict = [&](int threads) {
    return parallel::predictForest(f.trees.view(), d.train.x.data(), d.problem.mdim, d.train.ncase,
                                   d.problem.cat, d.problem.maxcat, d.problem.nclass,
                                   d.problem.cutoff, true, true, true, threads);
  };
  const parallel::Prediction one = predict(1);
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    expectSamePrediction(one, predict(threads));
  }
}

// Blocks of cases of any size (one case, odd sizes, one block short of all
// cases, more than all) classify into arrays left dirty by the caller, on
// one thread or several, exactly as one block of every case does.
TEST(ParallelTrainer, BlockBoundariesDoNotChangeThePrediction) {
  ProblemData d("weka_glass", 30);
  d.problem.proximity = false;
  const ForestResult f = parallel::trainForest(d.problem);
  const parallel::ForestView view = f.trees.view();
  const TrainingProblem &p = d.problem;
  const int n = d.train.ncase;
  const std::size_t perTree = static_cast<std::size_t>(n) * view.count();
  auto predict = [&](int blockCases, int threads) {
    // No class, node or vote count is negative, so an entry that one block layout writes and
    // another leaves out shows as a difference. The last member, the proximities, stays empty
    // because predictInto is given no array for them.
    constexpr int kDirty = -7;
    parallel::Prediction a{std::vector<double>(static_cast<std::size_t>(p.nclass) * n, kDirty),
                           std::vector<int>(n, kDirty),
                           std::vector<int>(perTree, kDirty),
                           std::vector<int>(perTree, kDirty),
                           {}};
    parallel::predictInto(view, d.train.x.data(), p.mdim, n, p.cat, p.maxcat, p.nclass, p.cutoff,
                          {a.votes.data(), a.decided.data(), a.treeClass.data(), a.treeNode.data()},
                          threads, blockCases);
    return a;
  };
  const parallel::Prediction whole = predict(n, 1);
  EXPECT_EQ(f.outcl.size(), whole.decided.size());
  // No case is left undecided, so the comparisons below are between real decisions.
  EXPECT_EQ(std::count(whole.decided.begin(), whole.decided.end(), 0), 0);
  for (int blockCases : {1, 7, 64, n - 1, n + 5}) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE("blocks of " + std::to_string(blockCases) + " cases, " +
                   std::to_string(threads) + " threads");
      expectSamePrediction(whole, predict(blockCases, threads));
    }
  }
}

TEST(ParallelTrainer, AnInterruptStopsTheCallAndTheNextCallIsWhole) {
  ProblemData d("weka_glass", 40);
  d.problem.threads = 3;
  const ForestResult reference = parallel::trainForest(d.problem);
  // The request stays pending until it is cleared, which is why it stops both the training and the
  // prediction that follow. Without the reset below, the next training call would be stopped as
  // well.
  host::requestInterrupt(true);
  EXPECT_THROW(parallel::trainForest(d.problem), engine::Interrupted);
  EXPECT_THROW(parallel::predictForest(reference.trees.view(), d.test.x.data(), d.problem.mdim,
                                       d.test.ncase, d.problem.cat, d.problem.maxcat,
                                       d.problem.nclass, d.problem.cutoff, false, false, true, 2),
               engine::Interrupted);
  host::requestInterrupt(false);
  expectSameResult(reference, parallel::trainForest(d.problem));

  // Parts and their merge likewise.
  std::vector<parallel::ForestPart> parts;
  for (auto range : {std::pair<int, int>{0, 19}, {20, 39}}) {
    d.problem.firstTree = range.first;
    d.problem.lastTree = range.second;
    // The first poll passes and the second one stops the part, so the call is abandoned after it
    // has begun. The same range is then grown again, and the merge at the end shows that the
    // repeated parts are whole.
    host::requestInterruptAtPoll(2);
    EXPECT_THROW(parallel::trainPart(d.problem), engine::Interrupted);
    host::requestInterrupt(false);
    parts.push_back(parallel::trainPart(d.problem));
  }
  // The merge's replays run unordered: the calling thread polls as they
  // start and then every 50 ms, longer than these 40 replays take.
  host::requestInterruptAtPoll(1);
  EXPECT_THROW(parallel::mergeParts(d.problem, parts), engine::Interrupted);
  host::requestInterrupt(false);
  expectSameResult(reference, parallel::mergeParts(d.problem, parts));
}

// Votes added by ranges of cases, the trees arriving in any order on several
// threads, are those of one tally taking the trees in tree order: the same
// votes and classes of every case, and the same error counts after each
// tree, with one range, with ranges that split the classes' cases, and with
// more ranges than cases.
TEST(ParallelTrainer, VotesAddedByRangesAreThoseOfTheTreesInTreeOrder) {
  constexpr int kCases = 5, kTests = 4, kClasses = 3, kTrees = 60, kThreads = 4;
  const std::vector<double> cutoff{0.5, 0.3, 0.2};
  const std::vector<int> labels{1, 2, 3, 1, 2}, testLabels{3, 1, 1, 2};
  std::mt19937 draws(7);
  std::vector<std::vector<int>> oobCase(kTrees), oobClass(kTrees), testClass(kTrees);
  for (int t = 0; t < kTrees; ++t) {
    for (int n = 0; n < kCases; ++n) {
      // About a third of the cases are in bag and cast no vote in this tree, so the lists differ
      // in length from tree to tree and may even be empty.
      if (draws() % 3 == 0) continue;  // in bag
      oobCase[t].push_back(n);
      oobClass[t].push_back(static_cast<int>(draws() % (kClasses + 1)));  // 0: no vote
    }
    for (int n = 0; n < kTests; ++n)
      testClass[t].push_back(static_cast<int>(draws() % kClasses) + 1);
  }
  parallel::VoteTally oob(kCases, kClasses, cutoff, labels.data());
  parallel::VoteTally test(kTests, kClasses, cutoff, testLabels.data());
  parallel::ErrorCounts oobCounts(kClasses), testCounts(kClasses);
  std::vector<parallel::ErrorCounts> oobAfter, testAfter;
  // The reference takes the trees one by one in tree order. The counts are copied after each tree
  // because the same objects go on changing with the next.
  for (int t = 0; t < kTrees; ++t) {
    for (std::size_t i = 0; i < oobCase[t].size(); ++i)
      oob.add(oobCase[t][i], oobClass[t][i], oobCounts);
    for (int n = 0; n < kTests; ++n) test.add(n, testClass[t][n], testCounts);
    oobAfter.push_back(oobCounts);
    testAfter.push_back(testCounts);
  }
  auto same = [](const parallel::ErrorCounts &a, const parallel::ErrorCounts &b) {
    return a.casesWithVotes == b.casesWithVotes && a.errors == b.errors &&
           a.casesOfClass == b.casesOfClass && a.errorsOfClass == b.errorsOfClass;
  };
  for (int ranges : {1, 2, 9}) {
    parallel::TreeOrderVotes votes(kCases, kTests, kClasses, kTrees, cutoff, labels.data(),
                                   testLabels.data(), ranges);
    // Trees in a scrambled order, each added once by whichever thread takes it.
    std::vector<int> order(kTrees);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), draws);
    std::atomic<int> next{0};
    // The threads work on copies made anew for each number of ranges, so the original lists are
    // there for the next round.
    std::vector<std::vector<int>> cases = oobCase, classes = oobClass, tests = testClass;
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&] {
        // The atomic increment gives each position of the order to exactly one thread, so no tree
        // is added twice or left out. Which thread gets it, and when, differs from run to run.
        for (int i = next++; i < kTrees; i = next++) {
          const int t = order[i];
          votes.add(t, cases[t], classes[t], tests[t]);
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
    // The votes and counts are read only after the last tree has been waited for.
    votes.waitForTree(kTrees - 1);
    EXPECT_EQ(votes.oob().votes(), oob.votes()) << ranges << " ranges";
    EXPECT_EQ(votes.oob().decided(), oob.decided()) << ranges << " ranges";
    EXPECT_EQ(votes.test().votes(), test.votes()) << ranges << " ranges";
    EXPECT_EQ(votes.test().decided(), test.decided()) << ranges << " ranges";
    for (int t = 0; t < kTrees; ++t) {
      EXPECT_TRUE(same(votes.oobCounts(t), oobAfter[t])) << ranges << " ranges, tree " << t;
      EXPECT_TRUE(same(votes.testCounts(t), testAfter[t])) << ranges << " ranges, tree " << t;
    }
  }
}

// A Ctrl-C that comes while the workers classify (the second poll of the
// calling thread, 50 ms after they started) stops the prediction; the next
// one is whole.
TEST(ParallelTrainer, AnInterruptDuringPredictionStopsItAndTheNextIsWhole) {
  ProblemData d("weka_glass", 100);
  // Only the trees matter here, so the extra results are switched off.
  d.problem.importance = d.problem.localImportance = d.problem.proximity = false;
  d.problem.keepInbag = false;
  const ForestResult f = parallel::trainForest(d.problem);
  // The test cases again and again: long enough to outlast several polls.
  constexpr int kCopies = 2000;
  std::vector<double> cases;
  for (int copy = 0; copy < kCopies; ++copy) {
    cases.insert(cases.end(), d.test.x.begin(), d.test.x.end());
  }
  const int n = d.test.ncase * kCopies;
  auto predict = [&] {
    return parallel::predictForest(f.trees.view(), cases.data(), d.problem.mdim, n, d.problem.cat,
                                   d.problem.maxcat, d.problem.nclass, d.problem.cutoff, true,
                                   false, false, 2);
  };
  const parallel::Prediction reference = predict();
  // Armed after the reference run, so that the polls of that run do not use it up.
  host::requestInterruptAtPoll(2);
  EXPECT_THROW(predict(), engine::Interrupted);
  host::requestInterrupt(false);
  const parallel::Prediction again = predict();
  // Node numbers and proximities were not asked for, so votes, decisions and each tree's classes
  // are what there is to compare.
  EXPECT_EQ(reference.votes, again.votes);
  EXPECT_EQ(reference.decided, again.decided);
  EXPECT_EQ(reference.treeClass, again.treeClass);
}

// The presort gives up between variables once asked to stop, and the
// presort on the runner's threads stops on a Ctrl-C; presorted again, the
// table is the one a single thread builds.
TEST(ParallelTrainer, AnInterruptStopsThePresortAndTheNextPresortIsWhole) {
  const harness::Dataset wide = wideDataset();
  // The sizes suffice for the settings, so the problem names no data; the presort gets the values
  // and categories directly.
  parallel::TrainingProblem p;
  p.mdim = wide.mdim;
  p.nsample = wide.ncase;
  p.ntree = 1;
  p.mtry = 3;
  p.sampsize = {wide.ncase};
  const stages::Settings s = parallel::settingsFor(p);
  stages::PresortedTables single(s, wide.cat.data());
  single.build(s, wide.x.data(), wide.cat.data());

  engine::StopRequest stop;
  // Requested before the presort starts, so it has to give up at a check of its own. It reports
  // WorkAbandoned, whereas the caller of the parallel presort below gets Interrupted.
  stop.request();
  stages::PresortedTables stopped(s, wide.cat.data());
  EXPECT_THROW(presortRows(wide.x.data(), s.mdim, s.nsample, wide.cat.data(), stopped.orderRows(),
                           stopped.rankRows(), 0, s.mdim, &stop),
               engine::WorkAbandoned);

  parallel::TaskRunner runner(3);
  stages::PresortedTables shared(s, wide.cat.data());
  host::requestInterruptAtPoll(1);
  EXPECT_THROW(parallel::presortInParallel(shared, s, wide.x.data(), wide.cat.data(), runner),
               engine::Interrupted);
  host::requestInterrupt(false);
  // The same table and runner serve again after the interrupted attempt, so whatever it left half
  // filled must be overwritten and its threads must be ready for new work.
  parallel::presortInParallel(shared, s, wide.x.data(), wide.cat.data(), runner);
  const std::size_t cells = static_cast<std::size_t>(s.cells());
  // Unpartitioned tables keep each case's presorted position beside its rank, which doubles the
  // entries to compare.
  const std::size_t rankCells = cells * (single.unpartitioned ? 2 : 1);
  EXPECT_TRUE(std::equal(single.order.get(), single.order.get() + cells, shared.order.get()));
  EXPECT_TRUE(std::equal(single.ranksAndPositions.get(), single.ranksAndPositions.get() + rankCells,
                         shared.ranksAndPositions.get()));
}

TEST(ExactDriver, AnInterruptStopsTrainingBetweenTrees) {
  const harness::Dataset iris = dataset("weka_iris");
  harness::TrainOptions options;
  options.ntree = 5;
  // Pending before training begins, and cleared before the second call, which must then run to its
  // end.
  host::requestInterrupt(true);
  EXPECT_THROW(harness::trainForest(iris, options), engine::Interrupted);
  host::requestInterrupt(false);
  EXPECT_NO_THROW(harness::trainForest(iris, options));
}

}  // namespace
