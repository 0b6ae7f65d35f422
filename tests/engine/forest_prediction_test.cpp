// Forest prediction: vote counting, the cutoff-weighted decision and its
// random tie-break, the per-tree outputs and proximities.
#include <gtest/gtest.h>

#include <vector>

#include "classRF.h"
#include "draw_stream.h"
#include "twister.h"

namespace {

// A forest of root leaves (one node per tree, capacity 3) whose classes are
// given, so the votes of every case are known.
struct LeafForest {
  int mdim = 1, nclass, maxcat = 1, nrnodes = 3, ntree;
  std::vector<int> nodestatus, bestvar, treemap, nodeclass, treeSize, cat{1};
  std::vector<double> xbestsplit;
  std::vector<double> cutoff;

  LeafForest(const std::vector<int> &leafClasses, int classes)
      : nclass(classes), ntree(static_cast<int>(leafClasses.size())) {
    nodestatus.assign(nrnodes * ntree, 0);
    bestvar.assign(nrnodes * ntree, 0);
    treemap.assign(2 * nrnodes * ntree, 0);
    nodeclass.assign(nrnodes * ntree, 0);
    xbestsplit.assign(nrnodes * ntree, 0.0);
    treeSize.assign(ntree, 1);
    cutoff.assign(nclass, 1.0 / nclass);
    for (int t = 0; t < ntree; ++t) {
      nodestatus[t * nrnodes] = -1;
      nodeclass[t * nrnodes] = leafClasses[t];
    }
  }

  struct Result {
    std::vector<int> jet, jts, node;
    std::vector<double> countts, prox;
  };
  Result predict(int ntest, bool keepPred, bool withProx, bool nodes, int initialJet = 0) {
    Result r;
    std::vector<double> x(ntest, 1.0);
    r.jet.assign(ntest, initialJet);
    r.countts.assign(nclass * ntest, -1.0);
    r.jts.assign(ntest * (keepPred ? ntree : 1), -1);
    r.node.assign(ntest * (nodes ? ntree : 1), -1);
    r.prox.assign(ntest * ntest, 0.0);
    double pid = 0.0;
    int keep = keepPred, prox = withProx, keepNodes = nodes;
    classForest(&mdim, &ntest, &nclass, &maxcat, &nrnodes, &ntree, x.data(), xbestsplit.data(),
                &pid, cutoff.data(), r.countts.data(), treemap.data(), nodestatus.data(),
                cat.data(), nodeclass.data(), r.jts.data(), r.jet.data(), bestvar.data(),
                r.node.data(), treeSize.data(), &keep, &prox, r.prox.data(), &keepNodes);
    return r;
  }
};

}  // namespace

TEST(ClassForest, EqualVotesAreBrokenByDrawsAboveOneOverNtie) {
  // Two classes with 5 votes each: class 1 draws (ntie 2, no change possible),
  // class 2 ties (ntie 3) and wins when its draw exceeds 1/3.
  LeafForest forest({1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, 2);
  for (std::uint32_t seed = 1; seed < 30; ++seed) {
    const auto draws = referenceDraws(seed, 2);
    seedMT(seed);
    const auto r = forest.predict(1, false, false, false);
    EXPECT_EQ(r.jet[0], draws[1] > 1.0 / 3.0 ? 2 : 1) << seed;
    EXPECT_EQ(drawsConsumed(seed, [&] { forest.predict(1, false, false, false); }), 2);
  }
}

TEST(ClassForest, ZeroVotesTieWithTheInitialMaximum) {
  // Votes 0, 7, 7: class 1 ties with 0 (draw > 1/2 takes it), class 2 is a
  // new maximum (its draw changes nothing), class 3 ties with ntie 4.
  std::vector<int> leaves(14, 2);
  for (int t = 7; t < 14; ++t) leaves[t] = 3;
  LeafForest forest(leaves, 3);
  for (std::uint32_t seed = 1; seed < 30; ++seed) {
    const auto draws = referenceDraws(seed, 3);
    seedMT(seed);
    const auto r = forest.predict(1, false, false, false);
    EXPECT_EQ(r.jet[0], draws[2] > 0.25 ? 3 : 2) << seed;
    EXPECT_EQ(drawsConsumed(seed, [&] { forest.predict(1, false, false, false); }), 3);
  }
}

TEST(ClassForest, ClearsVotesAndKeepsPerTreeColumnsWhenAsked) {
  LeafForest forest({1, 3, 3}, 3);
  const auto kept = forest.predict(2, true, false, true);
  EXPECT_EQ(kept.countts, (std::vector<double>{1, 0, 2, 1, 0, 2}));
  EXPECT_EQ(kept.jet, (std::vector<int>{3, 3}));
  EXPECT_EQ(kept.jts, (std::vector<int>{1, 1, 3, 3, 3, 3}));
  EXPECT_EQ(kept.node, (std::vector<int>(6, 1)));
  const auto single = forest.predict(2, false, false, false);
  EXPECT_EQ(single.jts, (std::vector<int>{3, 3}));
  EXPECT_EQ(single.node, (std::vector<int>{1, 1}));
}

TEST(ClassForest, NoTreesLeaveTheDecisionAsPassedIn) {
  LeafForest forest({}, 2);
  const auto r = forest.predict(3, false, false, false, 7);
  EXPECT_EQ(r.countts, std::vector<double>(6, 0.0));
  EXPECT_EQ(r.jet, (std::vector<int>{7, 7, 7}));
}

TEST(ClassForest, ProximityIsTheShareOfTreesWithACommonLeaf) {
  // Cases with values 0, 1, 2; three trees split at 0.5, one at 1.5: the
  // second and third case share a leaf in 3 of 4 trees, the first two in 1.
  const int nrnodes = 3, ntree = 4;
  int mdim = 1, ntest = 3, nclass = 2, maxcat = 1, nr = nrnodes, nt = ntree;
  std::vector<int> nodestatus, bestvar, treemap, nodeclass, treeSize(ntree, 3), cat{1};
  std::vector<double> xbestsplit;
  const double splits[ntree] = {0.5, 0.5, 0.5, 1.5};
  for (int t = 0; t < ntree; ++t) {
    nodestatus.insert(nodestatus.end(), {1, -1, -1});
    bestvar.insert(bestvar.end(), {1, 0, 0});
    treemap.insert(treemap.end(), {2, 3, 0, 0, 0, 0});
    nodeclass.insert(nodeclass.end(), {0, 1, 2});
    xbestsplit.insert(xbestsplit.end(), {splits[t], 0, 0});
  }
  std::vector<double> x{0.0, 1.0, 2.0}, cutoff{0.5, 0.5}, countts(6), proxMat(9, 0.0);
  std::vector<int> jts(3), jet(3), node(3);
  double pid = 0;
  int keepPred = 0, prox = 1, nodes = 0;
  classForest(&mdim, &ntest, &nclass, &maxcat, &nr, &nt, x.data(), xbestsplit.data(), &pid,
              cutoff.data(), countts.data(), treemap.data(), nodestatus.data(), cat.data(),
              nodeclass.data(), jts.data(), jet.data(), bestvar.data(), node.data(),
              treeSize.data(), &keepPred, &prox, proxMat.data(), &nodes);
  EXPECT_EQ(proxMat, (std::vector<double>{1.0, 0.25, 0.0, 0.25, 1.0, 0.75, 0.0, 0.75, 1.0}));
  EXPECT_EQ(countts, (std::vector<double>{4, 0, 1, 3, 0, 4}));
  EXPECT_EQ(jet[0], 1);
}
