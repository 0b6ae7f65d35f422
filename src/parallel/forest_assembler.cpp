// Assembly of a whole forest or of a part from the trees' records (see
// forest_assembler.h).
#include "forest_assembler.h"

#include <algorithm>
#include <cstddef>

#include "host.h"

namespace parallel {

namespace {

// The votes are added in this many ranges of cases a thread: the workers
// adding consecutive trees then work in different ranges at once.
constexpr int kVoteRangesPerThread = 4;

// One block of mdim values for each class and one more: 10 variables and 3 classes take 40 cells.
std::size_t importanceCells(const stages::Settings &s) {
  return static_cast<std::size_t>(s.mdim) * (s.nclass + 1);
}

// The offset picks the place in the target only; the source is read from its start. The target
// must already hold offset + count entries.
void addInto(std::vector<double> &into, const double *from, std::size_t offset, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) into[offset + k] += from[k];
}

// Without proximities the tally is made with zero sizes, so the member exists but must not be
// added to.
ProximityTally proximityFor(const stages::Settings &s) {
  return s.iprox ? ProximityTally(s.near, s.testdat ? s.ntest : 0, s.nsample0, s.oobprox)
                 : ProximityTally(0, 0, 0, false);
}

// The in-bag column of tree i of the in-bag matrix (nsample0 x trees).
void copyInBag(const stages::Settings &s, const TreeRecord &r, int i, std::vector<int> &inbag) {
  std::copy(r.inBag.begin(), r.inBag.end(),
            inbag.begin() + static_cast<std::ptrdiff_t>(i) * s.nsample0);
}

}  // namespace

// Every array is sized for the whole forest here, and optional ones stay empty when their switch
// is off, which is why the adding methods test the same switches. s_ has to be initialised before
// the members whose sizes it gives.
WholeForestAssembler::WholeForestAssembler(const TrainingProblem &p, const CallInputs &shared)
    : s_(shared.s),
      shared_(shared),
      votes_(s_.nsample, s_.testdat ? s_.ntest : 0, s_.nclass, s_.ntree, shared.cutoff,
             shared.cl.data(), s_.labelts ? p.clts : nullptr,
             shared.threads * kVoteRangesPerThread),
      testCasesOfClass_(s_.nclass, 0),
      errtr_((static_cast<std::size_t>(s_.nclass) + 1) * s_.ntree, 0.0),
      gini_(s_.mdim, 0.0),
      proximity_(proximityFor(s_)) {
  if (s_.labelts) {
    errts_.assign(errtr_.size(), 0.0);
    // Test labels run from 1 to nclass. The class totals do not change from tree to tree, so they
    // are counted once for all error rates.
    for (int n = 0; n < s_.ntest; ++n) ++testCasesOfClass_[p.clts[n] - 1];
  }
  if (s_.imp) {
    imp_.assign(importanceCells(s_), 0.0);
    impSq_.assign(imp_.size(), 0.0);
  }
  if (s_.localImp) impmat_.assign(static_cast<std::size_t>(s_.cells()), 0.0);
  if (s_.keepInbag) inbag_.assign(static_cast<std::size_t>(s_.nsample0) * s_.ntree, 0);
}

// Records must arrive in tree order, because the grown trees are queued as they come and later
// written out as trees 0, 1, 2 and so on. The votes do not pass through here but through
// tallyVotes.
void WholeForestAssembler::addTree(TreeRecord &r) {
  addInto(gini_, r.gini.data(), 0, gini_.size());
  if (s_.imp) {
    addInto(imp_, r.imp.data(), 0, imp_.size());
    addInto(impSq_, r.impSq.data(), 0, impSq_.size());
  }
  if (s_.iprox) proximity_.add(r.node.data(), r.testNode.data(), r.inBag.data(), r.nodes.size());
  if (s_.keepInbag) copyInBag(s_, r, r.tree, inbag_);
  // With a trace of 50, lines appear after trees 49 and 99, counted from 0.
  if ((r.tree + 1) % s_.trace == 0) {
    // Votes are added separately from this method, so the tree's counts may not be complete yet;
    // its rates can be computed only after the wait.
    votes_.waitForTree(r.tree);
    writeRates(r.tree);
    stages::printProgressLine(s_, r.tree + 1, errtr_.data(), errts_.data());
    host::drawnow();
  }
  // Moves the nodes out of the record, so it must follow the proximity step, which still reads
  // their number.
  added_.push_back(std::move(r.nodes));
}

// Parts must be added in forest order: the in-bag columns are placed by the part's first tree, but
// the trees themselves are simply appended. Gini and permutation importance come per tree and are
// added tree by tree, which repeats the order of additions in addTree and so its rounding.
void WholeForestAssembler::addPart(const ForestPart &part) {
  const std::size_t cells = importanceCells(s_);
  for (int i = 0; i < part.trees.count(); ++i) {
    // Tree i of the part has its own column of mdim values: with 10 variables, tree 2 starts at
    // entry 20.
    addInto(gini_, part.gini.data() + static_cast<std::size_t>(i) * s_.mdim, 0, gini_.size());
    if (s_.imp) {
      addInto(imp_, part.importance.data() + i * cells, 0, cells);
      addInto(impSq_, part.importanceSq.data() + i * cells, 0, cells);
    }
  }
  // Casewise counts come summed over the part, so one addition covers all its trees.
  addCasewise(part.impmat);
  if (s_.iprox) {
    addInto(proximity_.prox, part.prox.data(), 0, part.prox.size());
    addInto(proximity_.proxts, part.proxts.data(), 0, part.proxts.size());
    for (std::size_t k = 0; k < part.oobpair.size(); ++k) proximity_.oobpair[k] += part.oobpair[k];
  }
  if (s_.keepInbag) {
    std::copy(part.inbag.begin(), part.inbag.end(),
              inbag_.begin() + static_cast<std::ptrdiff_t>(part.trees.firstTree) * s_.nsample0);
  }
  forest_.append(part.trees);
}

// Touches only the vote tallies, none of the sums that addTree updates.
void WholeForestAssembler::tallyVotes(TreeRecord &r) {
  votes_.add(r.tree, r.oobCase, r.oobClass, r.testClass);
}

// Each tree owns nclass + 1 entries of the rate arrays: with 3 classes, tree 2 writes entries 8 to
// 11. Writing the same tree again replaces its rates, so a progress line and finish may both do
// it.
void WholeForestAssembler::writeRates(int t) {
  const std::ptrdiff_t rates = s_.nclass + 1;
  parallel::writeRates(votes_.oobCounts(t), s_.nsample, nullptr, errtr_.data() + t * rates);
  if (s_.labelts) {
    parallel::writeRates(votes_.testCounts(t), s_.ntest, &testCasesOfClass_,
                         errts_.data() + t * rates);
  }
}

// Does nothing without casewise importance, when impmat_ has no entries to add to.
void WholeForestAssembler::addCasewise(const std::vector<double> &counts) {
  if (s_.localImp) addInto(impmat_, counts.data(), 0, counts.size());
}

// To be called once, after the votes of every tree are tallied: it moves most of the assembler's
// arrays into the result.
ForestResult WholeForestAssembler::finish(const PaddedForestArrays &padded) {
  for (int t = 0; t < s_.ntree; ++t) writeRates(t);
  ForestResult result;
  // Trees grown in this call are in added_, those of merged parts in forest_. With a padded
  // callback either kind is written into the arrays it supplies and result.trees stays empty;
  // without one the trees are returned in compact form.
  if (padded && !added_.empty()) {
    std::vector<int> sizes;
    for (const GrownTree &tree : added_) sizes.push_back(tree.size());
    // The padded size depends on the largest tree, so the arrays can be requested only now that
    // all trees are known: sizes 5, 9 and 7 give 9 nodes a tree.
    const int nrnodes = paddedNodeCount(sizes);
    writePaddedTrees(added_, padded(sizes, nrnodes), nrnodes, shared_.threads);
  } else if (padded) {
    // A merge: the parts' trees, joined as they were added.
    std::vector<int> sizes;
    for (int t = 0; t < forest_.count(); ++t) sizes.push_back(forest_.size(t));
    const int nrnodes = paddedNodeCount(sizes);
    const forest::TreeSlot slots = padded(sizes, nrnodes);
    for (int t = 0; t < forest_.count(); ++t) {
      forest_.copyTreePadded(t, slots.at(static_cast<std::ptrdiff_t>(t) * nrnodes), nrnodes);
    }
  } else {
    result.trees = added_.empty() ? std::move(forest_) : joinTrees(added_, 0, shared_.threads);
  }
  result.classwt = shared_.classwt;
  const VoteTally &oob = votes_.oob();
  result.outcl = oob.decided();
  result.counttr.resize(oob.votes().size());
  std::transform(oob.votes().begin(), oob.votes().end(), result.counttr.begin(),
                 [](double v) { return static_cast<int>(v); });
  result.errtr = std::move(errtr_);
  if (s_.testdat) {
    result.countts = votes_.test().votes();
    result.outclts = votes_.test().decided();
    result.errts = std::move(errts_);
  }
  const int nclass = s_.nclass;
  // With importance there is one block more than imp_ fills: 10 variables and 3 classes give 50
  // entries, of which the copy below sets the first 40 and the last 10 are still zero when
  // finishImportance gets the array.
  result.imprt.assign(s_.imp ? static_cast<std::size_t>(s_.mdim) * (nclass + 2) : s_.mdim, 0.0);
  if (s_.imp) {
    result.impsd.assign(importanceCells(s_), 0.0);
    std::copy(imp_.begin(), imp_.end(), result.imprt.begin());
    std::copy(impSq_.begin(), impSq_.end(), result.impsd.begin());
    // Moved before finishImportance, which works on the result's own copy.
    if (s_.localImp) result.impmat = std::move(impmat_);
  }
  std::vector<int> out(oob.voteCount());
  stages::finishImportance(s_, gini_.data(), out.data(), result.imprt.data(), result.impsd.data(),
                           result.impmat.data());
  if (s_.iprox) {
    // Finished in place first, then moved; in the other order the tally would have no data left to
    // finish.
    stages::finishProximity(s_, proximity_.prox.data(), proximity_.oobpair.data(),
                            proximity_.proxts.data());
    result.prox = std::move(proximity_.prox);
    result.proxts = std::move(proximity_.proxts);
  }
  result.inbag = std::move(inbag_);
  return result;
}

// Unlike the whole forest's sums, gini and permutation importance keep a separate column for each
// tree, so that a merge can add them one by one: 10 variables and 50 trees take 500 gini entries.
// Only the proximities are summed over the part.
PartAssembler::PartAssembler(const CallInputs &shared, int firstTree, int trees)
    : s_(shared.s),
      threads_(shared.threads),
      firstTree_(firstTree),
      gini_(static_cast<std::size_t>(s_.mdim) * trees, 0.0),
      proximity_(proximityFor(s_)) {
  if (s_.imp) {
    imp_.assign(importanceCells(s_) * trees, 0.0);
    impSq_.assign(imp_.size(), 0.0);
  }
  if (s_.keepInbag) inbag_.assign(static_cast<std::size_t>(s_.nsample0) * trees, 0);
}

void PartAssembler::addTree(TreeRecord &r) {
  // The position within the part: in a part starting at tree 100, tree 103 uses column 3. Records
  // outside the part's range would write outside the arrays.
  const int i = r.tree - firstTree_;
  const std::size_t cells = importanceCells(s_);
  addInto(gini_, r.gini.data(), static_cast<std::size_t>(i) * s_.mdim, r.gini.size());
  if (s_.imp) {
    addInto(imp_, r.imp.data(), i * cells, cells);
    addInto(impSq_, r.impSq.data(), i * cells, cells);
  }
  if (s_.iprox) proximity_.add(r.node.data(), r.testNode.data(), r.inBag.data(), r.nodes.size());
  if (s_.keepInbag) copyInBag(s_, r, i, inbag_);
  // Trees are queued in order of arrival, so they must come in tree order to match the columns,
  // which are placed by index.
  added_.push_back(std::move(r.nodes));
}

// Casewise counts are not gathered by this class, so the caller hands them in. The arrays are
// moved out, which leaves the assembler empty and good for one part only.
ForestPart PartAssembler::takePart(std::vector<double> impmat) {
  ForestPart part;
  // The only step that runs threads and can be interrupted comes first, before the other arrays
  // are moved out.
  part.trees = joinTrees(added_, firstTree_, threads_);
  part.gini = std::move(gini_);
  part.importance = std::move(imp_);
  part.importanceSq = std::move(impSq_);
  part.impmat = std::move(impmat);
  part.prox = std::move(proximity_.prox);
  part.oobpair = std::move(proximity_.oobpair);
  part.proxts = std::move(proximity_.proxts);
  part.inbag = std::move(inbag_);
  return part;
}

}  // namespace parallel
