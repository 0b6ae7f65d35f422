// Counts kept over the trees of a training call in tree order: the
// out-of-bag and test votes of every case with the class they decide and
// the error counts after each tree (VoteTally, added by case ranges on the
// workers through TreeOrderVotes), and the proximity counts of case pairs
// that share a terminal node (ProximityTally, through LeafLists, on the
// calling thread).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace parallel {

// Error counts over some labelled cases: those with votes and the wrong
// ones, overall and per class. Integers, so sums over ranges of cases are
// exact whatever the ranges.
struct ErrorCounts {
  explicit ErrorCounts(int nclass = 0) : casesOfClass(nclass, 0), errorsOfClass(nclass, 0) {}
  void addTo(ErrorCounts &total) const;

  int casesWithVotes = 0;
  int errors = 0;
  std::vector<int> casesOfClass, errorsOfClass;  // nclass
};

// The votes of every case and the class each case gets from them. Adding
// one vote can change a case's class only to the voted class, so a tree
// costs one step per vote. A case's votes depend only on its own earlier
// votes: different threads may add votes to disjoint sets of cases at once.
class VoteTally {
 public:
  // ncase cases of nclass classes; labels (ncase, 1-based; may be null:
  // no error counts) and cutoff (nclass) must outlive the tally.
  VoteTally(int ncase, int nclass, const std::vector<double> &cutoff, const int *labels);

  // One vote for class c (1-based; 0 casts none) on case n; the change of
  // the error counts goes to `counts`.
  void add(int n, int c, ErrorCounts &counts);
  // Asks for the memory that add(n, c) reads to be brought in: the votes of
  // the cases a tree passes down lie far apart.
  void prefetch(int n, int c) const;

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
};

// Error rates from the counts of all ncase cases, overall then per class
// (0/0 gives NaN): over the cases with votes, or, given the number of cases
// of each class, over all cases (a case without votes has class 0, which is
// wrong).
void writeRates(const ErrorCounts &counts, int ncase, const std::vector<int> *casesPerClass,
                double *rates);

// The out-of-bag and test votes of a training call, added on the workers
// that produce the trees. The cases are split into ranges; each range takes
// the trees' votes in tree order, one worker at a time, and whichever
// worker finishes tree t in a range goes on with tree t + 1 there if it has
// come. The error counts after tree t are the sums over the ranges, so the
// votes, classes and error curves are those of adding every tree in tree
// order, for any number of ranges or threads.
class TreeOrderVotes {
 public:
  // oob over nsample cases (labels: cl), test over ntest cases (testLabels
  // may be null), ntree trees, the cases split into `ranges` ranges.
  TreeOrderVotes(int nsample, int ntest, int nclass, int ntree, const std::vector<double> &cutoff,
                 const int *labels, const int *testLabels, int ranges);

  // Tree t's votes: its out-of-bag cases (increasing) and their classes,
  // and the class of every test case (empty without a test set). Takes the
  // vectors. Any thread, once per tree.
  void add(int t, std::vector<int> &oobCase, std::vector<int> &oobClass,
           std::vector<int> &testClass);

  // Waits until tree t's votes are in every range (trees 0..t added).
  void waitForTree(int t);

  // The counts over all cases after tree t (waitForTree(t) first).
  const ErrorCounts &oobCounts(int t) const { return oobAfter_[t]; }
  const ErrorCounts &testCounts(int t) const { return testAfter_[t]; }

  // After every tree was added:
  const VoteTally &oob() const { return oob_; }
  const VoteTally &test() const { return test_; }

 private:
  struct TreeVotes {
    std::vector<int> oobCase, oobClass, testClass;
  };
  struct Range {
    int firstCase, endCase, firstTest, endTest;
    int nextTree = 0;    // the first tree not yet added in the range
    bool taken = false;  // a worker is adding trees here
    ErrorCounts oob, test;
  };

  // Adds a tree's votes to the cases of `range`, outside the lock.
  void addToRange(const TreeVotes &votes, Range &range);

  VoteTally oob_, test_;
  std::mutex mutex_;  // guards waiting_, rangesDone_, the ranges' nextTree and taken, the sums
  std::condition_variable treeDone_;
  std::vector<std::unique_ptr<TreeVotes>> waiting_;  // added, not yet in every range
  std::vector<int> rangesDone_;                      // per tree
  std::vector<Range> ranges_;
  std::vector<ErrorCounts> oobAfter_, testAfter_;  // per tree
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

}  // namespace parallel
