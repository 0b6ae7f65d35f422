// Counts the calling thread keeps over the trees of a training call, tree
// by tree in tree order: the out-of-bag and test votes of every case with
// the class they decide and the error rates after each tree (VoteTally),
// and the proximity counts of case pairs that share a terminal node
// (ProximityTally, through LeafLists).
#pragma once

#include <vector>

namespace scalable {

// The votes of every case, the class each case gets from them, and the
// error rates after each tree. Adding one vote can change a case's class
// only to the voted class, so a tree costs one step per vote.
class VoteTally {
 public:
  // ncase cases of nclass classes; labels (ncase, 1-based; may be null:
  // no error counts) and cutoff (nclass) must outlive the tally.
  VoteTally(int ncase, int nclass, const std::vector<double> &cutoff, const int *labels);

  // One vote for class c (1-based; 0 casts none) on case n.
  void add(int n, int c);

  // Error rates, overall then per class (0/0 gives NaN): over the cases
  // with votes, or, given the number of cases of each class, over all cases
  // (a case without votes has class 0, which is wrong).
  void writeRates(double *rates, const std::vector<int> *casesPerClass) const;

  const std::vector<double> &votes() const { return votes_; }  // nclass x ncase
  const std::vector<int> &decided() const { return decided_; }
  const std::vector<int> &voteCount() const { return voteCount_; }

 private:
  int nclass_;
  const std::vector<double> &cutoff_;
  const int *labels_;
  std::vector<double> votes_;
  std::vector<int> voteCount_;
  std::vector<int> decided_;
  int casesWithVotes_ = 0;
  std::vector<int> casesOfClass_;
  int errors_ = 0;
  std::vector<int> errorsOfClass_;
};

// The cases in each terminal node of one tree, so that a tree's proximity
// counts cost the sum of its squared leaf populations instead of rows
// squared.
class LeafLists {
 public:
  // node: the 1-based terminal node of each of `count` cases.
  void build(const int *node, int count, int treeSize);
  // Cases (0-based) in terminal node k (1-based).
  const int *begin(int k) const { return members_.data() + start_[k]; }
  const int *end(int k) const { return members_.data() + start_[k + 1]; }

 private:
  std::vector<int> start_;
  std::vector<int> members_;
};

// Proximity counts of a training call, summed over the trees added.
class ProximityTally {
 public:
  // near training cases (their terminal nodes come per tree), ntest test
  // cases; pairs: also count the pairs with an in-bag case (oobProximity).
  ProximityTally(int near, int ntest, int nsample0, bool pairs);

  // One tree: node (near) and testNode (ntest) are the terminal nodes,
  // inBag (near; read with pairs) the tree's in-bag marks.
  void add(const int *node, const int *testNode, const char *inBag, int treeSize);

  std::vector<double> prox;    // near x near
  std::vector<int> oobpair;    // near x near (pairs)
  std::vector<double> proxts;  // ntest x (ntest + nsample0)

 private:
  int near_, ntest_;
  bool pairs_;
  LeafLists leaves_, testLeaves_;
};

}  // namespace scalable
