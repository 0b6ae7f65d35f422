// Packed forests: a forest of fully grown trees over thousands of distinct
// split values needs two-byte value codes, decodes into exactly the node arrays
// it was packed from and predicts exactly as they do on any thread count;
// trees numbered otherwise than training numbers them are refused.
#include "packed_forest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "forest_builder.h"
#include "forest_predictor.h"
#include "noise_problem.h"

namespace {

using engine_tests::NoiseProblem;

constexpr int kCases = NoiseProblem::kCases, kVariables = NoiseProblem::kVariables,
              kClasses = NoiseProblem::kClasses;

// Each test gets its own forest of six fully grown trees, trained on two threads from the noise
// problem. The tests compare a packed copy with trees_, so nothing here depends on what the labels
// are or how well the forest predicts.
class PackedForest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy may change ntree and threads while noise_ stays const. It still points into
    // noise_'s arrays, which outlive the training call.
    parallel::TrainingProblem p = noise_.problem;
    p.ntree = 6;
    p.threads = 2;
    trees_ = parallel::trainForest(p).trees;
  }

  // Sizes the four arrays for one prediction and hands out pointers into them. The pointers hold
  // until a vector is resized, so the vectors must outlive the call that writes through them. The
  // fill of -1 is no valid vote count, class or node, so an entry that just one of two compared
  // predictions writes shows up as a difference.
  parallel::PredictionArrays arraysOf(std::vector<double> &votes, std::vector<int> &decided,
                                      std::vector<int> &treeClass, std::vector<int> &treeNode) {
    const std::size_t perTree = static_cast<std::size_t>(kCases) * trees_.count();
    votes.assign(static_cast<std::size_t>(kClasses) * kCases, -1.0);
    decided.assign(kCases, -1);
    treeClass.assign(perTree, -1);
    treeNode.assign(perTree, -1);
    return {votes.data(), decided.data(), treeClass.data(), treeNode.data()};
  }

  const NoiseProblem noise_{false};
  parallel::CompactTrees trees_;
};

TEST_F(PackedForest, DecodesIntoTheNodeArraysItWasPackedFrom) {
  const parallel::PackedForest packed = parallel::packForest(trees_.view(), kVariables, kClasses);
  EXPECT_EQ(packed.variableWidth, 1);
  // Leaf classes take one byte, splits on tables of over 256 values two.
  EXPECT_EQ(packed.narrow.size(), static_cast<std::size_t>(trees_.count() + packed.middle.size()));
  // A binary tree has one leaf more than it has splits, which is why the one-byte codes above
  // outnumber the two-byte codes by one per tree: 1901 nodes are 950 splits and 951 leaves. Trees
  // of a single leaf would meet that count with no two-byte code at all, so their presence is
  // checked separately.
  EXPECT_FALSE(packed.middle.empty());
  // Trees grown on 3000 cases have at most 2999 splits each, so six of them hold at most 17994
  // split values, well within the 65536 that two bytes can number.
  EXPECT_TRUE(packed.wide.empty());
  const parallel::PackedView view = packed.view();
  ASSERT_EQ(view.count(), trees_.count());
  for (int t = 0; t < trees_.count(); ++t) {
    const int size = trees_.size(t);
    ASSERT_EQ(view.size(t), size);
    std::vector<int> status(size), variable(size), treemap(2 * size), leafClass(size);
    std::vector<double> split(size);
    view.decodeTree(
        t, {status.data(), variable.data(), treemap.data(), leafClass.data(), split.data()});
    const forest::TreeSlot original = trees_.slot(t);
    EXPECT_EQ(status, std::vector<int>(original.nodestatus, original.nodestatus + size));
    EXPECT_EQ(variable, std::vector<int>(original.bestvar, original.bestvar + size));
    EXPECT_EQ(treemap, std::vector<int>(original.treemap, original.treemap + 2 * size));
    EXPECT_EQ(leafClass, std::vector<int>(original.nodeclass, original.nodeclass + size));
    for (int k = 0; k < size; ++k) {
      // Bit for bit: the same value, and the same sign of zero.
      EXPECT_EQ(std::signbit(split[k]), std::signbit(original.xbestsplit[k]));
      EXPECT_EQ(split[k], original.xbestsplit[k]) << "tree " << t << " node " << k;
    }
  }
}

TEST_F(PackedForest, PredictsAsTheTreesItWasPackedFromOnAnyThreadCount) {
  std::vector<double> votes, packedVotes;
  std::vector<int> decided, treeClass, treeNode, packedDecided, packedClass, packedNode;
  parallel::predictInto(trees_.view(), noise_.x.data(), kVariables, kCases, noise_.cat.data(), 1,
                        kClasses, noise_.cutoff.data(),
                        arraysOf(votes, decided, treeClass, treeNode), 1);
  const parallel::PackedForest packed = parallel::packForest(trees_.view(), kVariables, kClasses);
  // Blocks of 700 cases, and the blocks chosen for the packed forest.
  for (const auto &[threads, block] : {std::pair{1, 700}, std::pair{3, 700}, std::pair{3, 0}}) {
    // 3000 cases in blocks of 700 make four full blocks and a last one of 200, so a short final
    // block is covered too. arraysOf refills the packed arrays before each call, so a round cannot
    // pass on results left by the round before.
    parallel::predictInto(packed.view(), noise_.x.data(), kVariables, kCases, noise_.cat.data(), 1,
                          kClasses, noise_.cutoff.data(),
                          arraysOf(packedVotes, packedDecided, packedClass, packedNode), threads,
                          block);
    EXPECT_EQ(packedVotes, votes) << threads << " threads, blocks of " << block;
    EXPECT_EQ(packedDecided, decided);
    EXPECT_EQ(packedClass, treeClass);
    EXPECT_EQ(packedNode, treeNode);
  }
}

TEST_F(PackedForest, RefusesTreesNotNumberedInCreationOrder) {
  struct Fault {
    const char *what;
    // The slot is passed by value but holds pointers, so a change made through it reaches the
    // tree's own arrays.
    void (*apply)(forest::TreeSlot);
  };
  // The first two treemap entries are the root's daughters, and node index 2 lies well inside
  // trees of over a thousand nodes. The last fault leaves the root's daughters in place below a
  // node that now claims to be a leaf.
  const Fault faults[] = {
      {"daughters swapped", [](forest::TreeSlot s) { std::swap(s.treemap[0], s.treemap[1]); }},
      {"an empty node inside the tree", [](forest::TreeSlot s) { s.nodestatus[2] = 0; }},
      {"a split made a leaf", [](forest::TreeSlot s) { s.nodestatus[0] = forest::kTerminalNode; }},
  };
  for (const Fault &fault : faults) {
    // A fresh set of trees for each fault keeps the faults from piling up. The damage goes into
    // the last tree, so packing has to check beyond the first one to find it.
    parallel::CompactTrees broken;
    broken.append(trees_);
    fault.apply(broken.slot(trees_.count() - 1));
    EXPECT_THROW(parallel::packForest(broken.view(), kVariables, kClasses), std::invalid_argument)
        << fault.what;
  }
}

}  // namespace
