// Vote and proximity tallies of a training call (see tallies.h).
#include "tallies.h"

#include <cstddef>

#include "forest_layout.h"

namespace scalable {

using forest::colMajor;

VoteTally::VoteTally(int ncase, int nclass, const std::vector<double> &cutoff, const int *labels)
    : nclass_(nclass),
      cutoff_(cutoff),
      labels_(labels),
      votes_(static_cast<std::size_t>(nclass) * ncase, 0.0),
      voteCount_(ncase, 0),
      decided_(ncase, 0),
      casesOfClass_(nclass, 0),
      errorsOfClass_(nclass, 0) {}

void VoteTally::add(int n, int c) {
  if (c == 0) return;
  double *v = votes_.data() + colMajor(0, n, nclass_);
  v[c - 1] += 1.0;
  const int label = labels_ != nullptr ? labels_[n] : 0;
  if (voteCount_[n]++ == 0 && label != 0) {
    ++casesWithVotes_;
    ++casesOfClass_[label - 1];
  }
  const int before = decided_[n];
  int after = before;
  if (before == 0) {
    after = c;
  } else if (c != before) {
    const double challenger = v[c - 1] / cutoff_[c - 1];
    const double holder = v[before - 1] / cutoff_[before - 1];
    if (challenger > holder || (challenger == holder && c < before)) after = c;
  }
  decided_[n] = after;
  if (label == 0) return;
  const int wasWrong = before != label && voteCount_[n] > 1 ? 1 : 0;
  const int isWrong = after != label ? 1 : 0;
  errors_ += isWrong - wasWrong;
  errorsOfClass_[label - 1] += isWrong - wasWrong;
}

void VoteTally::writeRates(double *rates, const std::vector<int> *casesPerClass) const {
  if (casesPerClass == nullptr) {
    rates[0] = static_cast<double>(errors_) / casesWithVotes_;
    for (int k = 0; k < nclass_; ++k) {
      rates[k + 1] = static_cast<double>(errorsOfClass_[k]) / casesOfClass_[k];
    }
    return;
  }
  const int ncase = static_cast<int>(voteCount_.size());
  rates[0] = static_cast<double>(errors_ + ncase - casesWithVotes_) / ncase;
  for (int k = 0; k < nclass_; ++k) {
    const int all = (*casesPerClass)[k];
    rates[k + 1] = static_cast<double>(errorsOfClass_[k] + all - casesOfClass_[k]) / all;
  }
}

void LeafLists::build(const int *node, int count, int treeSize) {
  start_.assign(treeSize + 2, 0);
  for (int i = 0; i < count; ++i) ++start_[node[i] + 1];
  for (int k = 1; k <= treeSize + 1; ++k) start_[k] += start_[k - 1];
  members_.resize(count);
  std::vector<int> filled(start_.begin(), start_.end() - 1);
  for (int i = 0; i < count; ++i) members_[filled[node[i]]++] = i;
}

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
        proxts[colMajor(*i, ntest + *j, ntest)] += 1.0;
      }
    }
  }
}

}  // namespace scalable
