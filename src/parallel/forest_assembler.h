// The calling thread's side of a training call: the records of the trees
// come in tree order and are added to what the call returns. A whole forest
// (WholeForestAssembler) sums over its trees and has the workers tally the
// votes (TreeOrderVotes); a range
// of trees (PartAssembler) keeps each tree's sums apart and takes no votes,
// since merging takes them again.
#pragma once

#include <vector>

#include "call_inputs.h"
#include "compact_trees.h"
#include "forest_builder.h"
#include "tallies.h"
#include "tree_worker.h"

namespace parallel {

class WholeForestAssembler {
 public:
  WholeForestAssembler(const TrainingProblem &p, const CallInputs &shared);

  // A grown or replayed tree's votes, taken from the record; on the worker
  // that made it, before the record goes to addTree.
  void tallyVotes(TreeRecord &r);
  // A grown tree: its nodes, sums, proximities and in-bag marks; prints the
  // progress line every `trace` trees.
  void addTree(TreeRecord &r);
  // Merging: the trees and per-tree sums of the next part in tree order.
  void addPart(const ForestPart &part);
  // Casewise importance counts (of a worker or a part).
  void addCasewise(const std::vector<double> &counts);

  // The trees added by addPart, for replaying them.
  const CompactTrees &partTrees() const { return forest_; }

  // The forest's results; with `padded`, its trees go into the arrays that
  // gives instead of ForestResult::trees.
  ForestResult finish(const PaddedForestArrays &padded = {});

 private:
  // The error rates after tree t.
  void writeRates(int t);

  const stages::Settings &s_;
  const CallInputs &shared_;
  // Grown trees one entry per tree until the forest is taken whole:
  // growing one flat array tree by tree would copy it again and again.
  std::vector<GrownTree> added_;
  CompactTrees forest_;
  TreeOrderVotes votes_;
  std::vector<int> testCasesOfClass_;
  std::vector<double> errtr_, errts_, gini_, imp_, impSq_, impmat_;
  ProximityTally proximity_;
  std::vector<int> inbag_;
};

class PartAssembler {
 public:
  // Trees firstTree..firstTree + trees - 1.
  PartAssembler(const CallInputs &shared, int firstTree, int trees);

  void addTree(TreeRecord &r);
  // impmat: the casewise importance counts summed over the part's trees.
  ForestPart takePart(std::vector<double> impmat);

 private:
  const stages::Settings &s_;
  int threads_;
  int firstTree_;
  std::vector<GrownTree> added_;
  std::vector<double> gini_, imp_, impSq_;  // per tree
  ProximityTally proximity_;
  std::vector<int> inbag_;
};

}  // namespace parallel
