// Vote and proximity tallies of a training call (see tallies.h).
#include "tallies.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "forest_layout.h"
#include "vote_rule.h"

namespace parallel {

using forest::colMajor;

// Adds these counts into total, which must hold at least as many classes as this object.
// TreeOrderVotes::add calls it with its mutex held, because several ranges add into the same
// per-tree total.
void ErrorCounts::addTo(ErrorCounts &total) const {
  total.casesWithVotes += casesWithVotes;
  total.errors += errors;
  for (std::size_t k = 0; k < casesOfClass.size(); ++k) {
    total.casesOfClass[k] += casesOfClass[k];
    total.errorsOfClass[k] += errorsOfClass[k];
  }
}

VoteTally::VoteTally(int ncase, int nclass, const std::vector<double> &cutoff, const int *labels)
    : nclass_(nclass),
      cutoff_(cutoff),
      labels_(labels),
      votes_(static_cast<std::size_t>(nclass) * ncase, 0.0),
      voteCount_(ncase, 0),
      decided_(ncase, 0) {}

// A vote for class 0 touches no memory in add, and c - 1 would point before the case's column, so
// it is skipped here too.
void VoteTally::prefetch(int n, int c) const {
  if (c == 0) return;
  __builtin_prefetch(votes_.data() + colMajor(c - 1, n, nclass_));
  __builtin_prefetch(decided_.data() + n);
}

void VoteTally::add(int n, int c, ErrorCounts &counts) {
  if (c == 0) return;
  double *v = votes_.data() + colMajor(0, n, nclass_);
  v[c - 1] += 1.0;
  // Label 0 stands for no label: the vote and the decision are still recorded, but no error count
  // changes.
  const int label = labels_ != nullptr ? labels_[n] : 0;
  // The post-increment is zero only on a case's first vote, so each labelled case enters the case
  // counts once.
  if (voteCount_[n]++ == 0 && label != 0) {
    ++counts.casesWithVotes;
    ++counts.casesOfClass[label - 1];
  }
  const int before = decided_[n];
  int after = before;
  // A decision of 0 means no vote so far, so the first vote decides alone and no score of a class
  // 0 is looked up.
  if (before == 0) {
    after = c;
  } else if (c != before) {
    // Only class c's score has grown, so the decision stays or goes to c.
    const double challenger = voteScore(v[c - 1], cutoff_[c - 1]);
    // Both scores are read after the new vote is in. With cutoffs 0.25 and 0.75, one vote for
    // class 1 and three for class 2 both score 4, and the tie moves the case to class 1.
    const double holder = voteScore(v[before - 1], cutoff_[before - 1]);
    if (outranks(challenger, c, holder, before)) after = c;
  }
  decided_[n] = after;
  if (label == 0) return;
  // Before its first vote a case had decision 0 but was never counted as an error, hence the test
  // for more than one vote. A wrong first vote adds 1 to the errors; a second vote that turns the
  // decision to the label gives 0 - 1 and takes it back.
  const int wasWrong = before != label && voteCount_[n] > 1 ? 1 : 0;
  const int isWrong = after != label ? 1 : 0;
  counts.errors += isWrong - wasWrong;
  counts.errorsOfClass[label - 1] += isWrong - wasWrong;
}

void writeRates(const ErrorCounts &counts, int ncase, const std::vector<int> *casesPerClass,
                double *rates) {
  const int nclass = static_cast<int>(counts.casesOfClass.size());
  if (casesPerClass == nullptr) {
    rates[0] = static_cast<double>(counts.errors) / counts.casesWithVotes;
    for (int k = 0; k < nclass; ++k) {
      rates[k + 1] = static_cast<double>(counts.errorsOfClass[k]) / counts.casesOfClass[k];
    }
    return;
  }
  // Cases without votes join both the errors and the denominator. With 100 cases, 90 of them voted
  // on and 9 wrong, this gives (9 + 100 - 90) / 100 = 0.19, where the branch above gives 9 / 90 =
  // 0.1.
  rates[0] = static_cast<double>(counts.errors + ncase - counts.casesWithVotes) / ncase;
  for (int k = 0; k < nclass; ++k) {
    const int all = (*casesPerClass)[k];
    rates[k + 1] =
        static_cast<double>(counts.errorsOfClass[k] + all - counts.casesOfClass[k]) / all;
  }
}

TreeOrderVotes::TreeOrderVotes(int nsample, int ntest, int nclass, int ntree,
                               const std::vector<double> &cutoff, const int *labels,
                               const int *testLabels, int ranges)
    : oob_(nsample, nclass, cutoff, labels),
      test_(ntest, nclass, cutoff, testLabels),
      waiting_(ntree),
      rangesDone_(ntree, 0),
      oobAfter_(ntree, ErrorCounts(nclass)),
      testAfter_(ntree, ErrorCounts(nclass)) {
  // Neighbouring ranges share a bound, so they cover all cases without gap or overlap: 10 cases in
  // 3 ranges split at 0, 3, 6 and 10. The product is taken in 64 bits because count * k may exceed
  // an int.
  auto bound = [ranges](int count, int k) {
    return static_cast<int>(static_cast<long long>(count) * k / ranges);
  };
  for (int k = 0; k < ranges; ++k) {
    ranges_.push_back({bound(nsample, k), bound(nsample, k + 1), bound(ntest, k),
                       bound(ntest, k + 1), 0, false, ErrorCounts(nclass), ErrorCounts(nclass)});
  }
}

void TreeOrderVotes::add(int t, std::vector<int> &oobCase, std::vector<int> &oobClass,
                         std::vector<int> &testClass) {
  auto votes = std::make_unique<TreeVotes>();
  votes->oobCase = std::move(oobCase);
  votes->oobClass = std::move(oobClass);
  votes->testClass = std::move(testClass);
  const int ntree = static_cast<int>(waiting_.size());
  const int ranges = static_cast<int>(ranges_.size());
  std::unique_lock<std::mutex> lock(mutex_);
  // The votes are published under the lock before any range is examined, so a worker already busy
  // in a range finds them when it looks for its next tree.
  waiting_[t] = std::move(votes);
  for (Range &range : ranges_) {
    // Skipping loses nothing: a taken range is carried on by its worker, and a range still short
    // of tree t reaches it through whoever adds the trees before it.
    if (range.taken || range.nextTree != t) continue;
    range.taken = true;
    for (;;) {
      const int tree = range.nextTree;
      const TreeVotes &treeVotes = *waiting_[tree];
      // The votes are added without the lock so that other ranges can advance meanwhile. The taken
      // flag keeps this range to one worker, and the tree cannot be freed before this range has
      // counted it in rangesDone_.
      lock.unlock();
      addToRange(treeVotes, range);
      lock.lock();
      // The range's counts run on from tree to tree, so their sum over the ranges is the total
      // after this tree, not the tree's own share.
      range.oob.addTo(oobAfter_[tree]);
      range.test.addTo(testAfter_[tree]);
      ++range.nextTree;
      // The last range to finish a tree frees its votes and wakes waitForTree.
      if (++rangesDone_[tree] == ranges) {
        waiting_[tree].reset();
        treeDone_.notify_all();
      }
      // This check and the clearing of taken happen under one hold of the lock; otherwise a tree
      // arriving in between could be left with no worker to add it.
      if (range.nextTree == ntree || waiting_[range.nextTree] == nullptr) break;
    }
    range.taken = false;
  }
}

void TreeOrderVotes::addToRange(const TreeVotes &votes, Range &range) {
  // The binary searches rely on oobCase being increasing. For cases 2, 5, 9 and a range from 3 up
  // to but excluding 9, only case 5 is taken.
  const auto first = std::lower_bound(votes.oobCase.begin(), votes.oobCase.end(), range.firstCase);
  const auto end = std::lower_bound(first, votes.oobCase.end(), range.endCase);
  // Each case's votes are asked for this many cases before they are added.
  constexpr std::ptrdiff_t kAhead = 8;
  for (auto c = first; c != end; ++c) {
    // oobClass runs parallel to the whole list, so the index counts from its beginning and not
    // from the range's first case.
    const std::ptrdiff_t i = c - votes.oobCase.begin();
    if (end - c > kAhead) oob_.prefetch(c[kAhead], votes.oobClass[i + kAhead]);
    oob_.add(*c, votes.oobClass[i], range.oob);
  }
  for (int n = range.firstTest; n < range.endTest; ++n) {
    test_.add(n, votes.testClass[n], range.test);
  }
}

void TreeOrderVotes::waitForTree(int t) {
  std::unique_lock<std::mutex> lock(mutex_);
  treeDone_.wait(lock, [&] { return rangesDone_[t] == static_cast<int>(ranges_.size()); });
}

// Counting sort of the cases by terminal node. Nodes 2, 1, 2 with treeSize 2 give start_ = 0, 0,
// 1, 3 and members_ = 1, 0, 2: node 1 holds case 1, node 2 holds cases 0 and 2. The extra slot at
// treeSize + 1 lets end() work for the last node.
void LeafLists::build(const int *node, int count, int treeSize) {
  start_.assign(treeSize + 2, 0);
  for (int i = 0; i < count; ++i) ++start_[node[i] + 1];
  for (int k = 1; k <= treeSize + 1; ++k) start_[k] += start_[k - 1];
  members_.resize(count);
  // Write positions are a copy, so start_ keeps the beginnings that begin() and end() read.
  std::vector<int> filled(start_.begin(), start_.end() - 1);
  for (int i = 0; i < count; ++i) members_[filled[node[i]]++] = i;
}

// The size of oobpair comes from prox, which is declared first and so already built; without pairs
// it stays empty.
ProximityTally::ProximityTally(int near, int ntest, int nsample0, bool pairs)
    : prox(static_cast<std::size_t>(near) * near, 0.0),
      oobpair(pairs ? prox.size() : 0, 0),
      proxts(static_cast<std::size_t>(ntest) * (ntest + nsample0), 0.0),
      near_(near),
      ntest_(ntest),
      pairs_(pairs) {}

void ProximityTally::add(const int *node, const int *testNode, const char *inBag, int treeSize) {
  const int near = near_;
  leaves_.build(node, near, treeSize);
  if (pairs_) {
    // Pairs with at least one in-bag case count, and only those.
    for (int i = 0; i + 1 < near; ++i) {
      for (int j = i + 1; j < near; ++j) {
        if (inBag[i] == 0 && inBag[j] == 0) continue;
        ++oobpair[colMajor(i, j, near)];
        ++oobpair[colMajor(j, i, near)];
      }
    }
  }
  for (int k = 1; k <= treeSize; ++k) {
    for (const int *i = leaves_.begin(k); i != leaves_.end(k); ++i) {
      for (const int *j = i + 1; j != leaves_.end(k); ++j) {
        // The same test as in the pair count above, so prox never counts a pair that oobpair left
        // out.
        if (pairs_ && inBag[*i] == 0 && inBag[*j] == 0) continue;
        prox[colMajor(*i, *j, near)] += 1.0;
        prox[colMajor(*j, *i, near)] += 1.0;
      }
    }
  }
  if (ntest_ == 0) return;
  const int ntest = ntest_;
  testLeaves_.build(testNode, ntest, treeSize);
  for (int k = 1; k <= treeSize; ++k) {
    for (const int *i = testLeaves_.begin(k); i != testLeaves_.end(k); ++i) {
      for (const int *j = i + 1; j != testLeaves_.end(k); ++j) {
        proxts[colMajor(*i, *j, ntest)] += 1.0;
        proxts[colMajor(*j, *i, ntest)] += 1.0;
      }
      for (const int *j = leaves_.begin(k); j != leaves_.end(k); ++j) {
        // Training cases follow the test cases as columns: with ntest 5, training case 3 is column
        // 8. Rows are test cases only, so there is no mirrored entry.
        proxts[colMajor(*i, ntest + *j, ntest)] += 1.0;
      }
    }
  }
}

}  // namespace parallel
