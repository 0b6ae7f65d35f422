// One thread's grower of the parallel trainer: grows tree t from the
// stream seeded from (seed, t), or replays a kept tree's sample to take its
// votes again, and hands the calling thread one record per tree.
#pragma once

#include <memory>
#include <vector>

#include "call_inputs.h"
#include "compact_trees.h"
#include "forest_builder.h"
#include "stop_request.h"
#include "tree_stages.h"

class MersenneTwister;

namespace parallel {

// Everything one tree hands to the calling thread.
struct TreeRecord {
  int tree = -1;
  GrownTree nodes;
  std::vector<double> gini;            // mdim
  std::vector<double> imp, impSq;      // mdim x (nclass + 1)
  std::vector<int> oobCase, oobClass;  // out-of-bag cases and their classes
  std::vector<int> testClass, testNode;
  std::vector<int> node;    // terminal node of every real case (proximity)
  std::vector<char> inBag;  // nsample0 (proximity restricted to out-of-bag pairs, in-bag matrix)
};

// The workspace of the stages, a slot that grows with the trees, and its
// own copy of the data when synthetic cases are drawn per tree. The
// workspace and the slot are made by the first tree, on the worker's thread,
// so that they come from the C allocator and their pages are first touched
// there; a worker that only replays kept trees makes neither a slot nor the
// arrays of growing. A tree gives up (engine::WorkAbandoned) between nodes
// once `stop` is requested.
class TreeWorker {
 public:
  // growing: false for a worker that only replays kept trees.
  TreeWorker(const TrainingProblem &p, const CallInputs &shared, bool growing,
             const engine::StopRequest &stop);

  // Casewise importance counts of every tree this worker grew.
  const std::vector<double> &impmat() const { return impmat_; }

  TreeRecord grow(int t);

  // The votes of a tree grown before: the sample drawn again from the
  // tree's stream, its cases classified with the kept nodes.
  TreeRecord replay(int t, const forest::TreeSlot &slot, int treeSize);

 private:
  void drawSyntheticCases(MersenneTwister &rng);
  stages::TreeWorkspace &workspace();
  // Test and training cases down the tree: the out-of-bag classes, the
  // terminal nodes the proximities need and the sample's in-bag marks.
  void classify(const forest::TreeSlot &slot, int treeSize, TreeRecord &r);

  const TrainingProblem &p_;
  const stages::Settings &s_;
  std::vector<double> ownX_;
  std::unique_ptr<stages::PresortedTables> ownTables_;
  stages::TrainingInputs inputs_{};
  bool growing_;
  std::unique_ptr<stages::TreeWorkspace> work_;
  std::unique_ptr<stages::GrowingSlot> slot_;
  int lastSize_ = 0;
  std::vector<double> impmat_;
};

}  // namespace parallel
