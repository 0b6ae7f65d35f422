// Node arrays that grow with the tree: a grower whose per-node arrays and
// slot start small and grow while a tree of thousands of nodes grows makes
// the same trees, tree after tree, as one whose arrays hold the node
// capacity from the start, and leaves no node of a larger earlier tree
// behind in its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "call_inputs.h"
#include "forest_builder.h"
#include "noise_problem.h"
#include "tree_stages.h"
#include "twister.h"

namespace {

using engine_tests::NoiseProblem;

struct FixedSlot {
  std::vector<int> nodestatus, bestvar, treemap, nodeclass;
  std::vector<double> xbestsplit;
  explicit FixedSlot(int capacity)
      : nodestatus(capacity),
        bestvar(capacity),
        treemap(2 * capacity),
        nodeclass(capacity),
        xbestsplit(capacity) {}
  forest::TreeSlot slot() {
    return {nodestatus.data(), bestvar.data(), treemap.data(), nodeclass.data(), xbestsplit.data()};
  }
};

void expectSameNodes(const forest::TreeSlot &a, const forest::TreeSlot &b, int nodes) {
  EXPECT_TRUE(std::equal(a.nodestatus, a.nodestatus + nodes, b.nodestatus));
  EXPECT_TRUE(std::equal(a.bestvar, a.bestvar + nodes, b.bestvar));
  EXPECT_TRUE(std::equal(a.treemap, a.treemap + 2 * nodes, b.treemap));
  EXPECT_TRUE(std::equal(a.nodeclass, a.nodeclass + nodes, b.nodeclass));
  EXPECT_TRUE(std::equal(a.xbestsplit, a.xbestsplit + nodes, b.xbestsplit));
}

TEST(GrowingNodes, TreesGrowTheSameAsInArraysOfFullCapacity) {
  for (bool unpartitioned : {false, true}) {
    SCOPED_TRACE(unpartitioned ? "node cases sorted" : "rows partitioned");
    const NoiseProblem noise(unpartitioned);
    parallel::TaskRunner runner(1);
    const parallel::CallInputs shared(noise.problem, true, runner);
    const stages::Settings &s = shared.s;
    const stages::TrainingInputs in{noise.x.data(),
                                    shared.cl.data(),
                                    noise.cat.data(),
                                    shared.classwt.data(),
                                    noise.problem.sampsize.data(),
                                    shared.strata.get(),
                                    shared.tables.get()};
    // The reference: per-node arrays of full capacity from the start.
    stages::TreeWorkspace full(s, shared.strata.get(), shared.tables->unpartitioned);
    full.makeNodeRoom(s, s.nrnodes, 0);
    // As the parallel trainer grows: per-node arrays and slot grow.
    stages::TreeWorkspace small(s, shared.strata.get(), shared.tables->unpartitioned);
    stages::GrowingSlot growing;
    // As the exact driver grows: per-node arrays grow, the slot is fixed.
    stages::TreeWorkspace exact(s, shared.strata.get(), shared.tables->unpartitioned);
    int lastSize = 0, largest = 0;
    for (int t : {0, 1, 2}) {
      SCOPED_TRACE("tree " + std::to_string(t));
      auto grow = [&](stages::TreeWorkspace &w, FixedSlot *fixed, std::vector<double> &gini,
                      int &size) {
        MersenneTwister stream;
        stream.seedTree(noise.problem.seed, t);
        gini.assign(s.mdim, 0.0);
        stages::drawSample(s, in, w, stream);
        if (fixed != nullptr) {
          stages::growSampledTree(s, in, w, fixed->slot(), size, gini.data(), stream);
        } else {
          growing.clear(lastSize);
          stages::growSampledTree(s, in, w, growing, size, gini.data(), stream);
        }
        return stream.next();
      };
      FixedSlot reference(s.nrnodes), exactSlot(s.nrnodes);
      std::vector<double> referenceGini, smallGini, exactGini;
      int referenceSize = 0, smallSize = 0, exactSize = 0;
      const auto referenceDraw = grow(full, &reference, referenceGini, referenceSize);
      EXPECT_EQ(referenceDraw, grow(small, nullptr, smallGini, smallSize));
      EXPECT_EQ(referenceDraw, grow(exact, &exactSlot, exactGini, exactSize));
      lastSize = smallSize;
      largest = std::max(largest, smallSize);

      // Beyond the first room of 1023 nodes: the arrays grew.
      EXPECT_GT(referenceSize, 1500);
      EXPECT_EQ(referenceSize, smallSize);
      EXPECT_EQ(referenceSize, exactSize);
      EXPECT_EQ(referenceGini, smallGini);
      EXPECT_EQ(referenceGini, exactGini);
      ASSERT_LE(smallSize, growing.room());
      expectSameNodes(reference.slot(), growing.slot(), smallSize);
      expectSameNodes(reference.slot(), exactSlot.slot(), s.nrnodes);
      // Past the tree the slot holds only empty nodes, even after a larger
      // tree, and the arrays hold less than twice the largest tree.
      const int *status = growing.slot().nodestatus;
      EXPECT_TRUE(
          std::all_of(status + smallSize, status + growing.room(), [](int v) { return v == 0; }));
      EXPECT_LT(small.nodeRoom, 2 * largest);
      EXPECT_LT(growing.room(), 2 * largest);
    }
  }
}

}  // namespace
