// A grower of the parallel trainer (see tree_worker.h).
#include "tree_worker.h"

#include <algorithm>
#include <cstdint>

#include "classTree.h"
#include "rfutils.h"
#include "twister.h"

namespace parallel {

using forest::TreeSlot;

TreeWorker::TreeWorker(const TrainingProblem &p, const CallInputs &shared, bool growing,
                       const engine::StopRequest &stop)
    : p_(p),
      s_(shared.s),
      ownX_(p.addClass ? static_cast<std::size_t>(s_.cells()) : 0),
      ownTables_(p.addClass && growing ? std::make_unique<stages::PresortedTables>(s_, p.cat)
                                       : nullptr),
      growing_(growing),
      impmat_(s_.localImp ? static_cast<std::size_t>(s_.cells()) : 0) {
  // Only the real cases are copied; the rest of ownX_ is filled anew for every tree by
  // drawSyntheticCases.
  if (p.addClass) {
    std::copy(p.x, p.x + static_cast<std::ptrdiff_t>(s_.mdim) * s_.nsample0, ownX_.begin());
  }
  // These are borrowed pointers, so the problem, the shared inputs and the stop request must
  // outlive the worker. Own tables take precedence because synthetic values differ from tree to
  // tree.
  inputs_ = {p.addClass ? ownX_.data() : p.x,
             shared.cl.data(),
             p.cat,
             shared.classwt.data(),
             p.sampsize.data(),
             shared.strata.get(),
             ownTables_ ? ownTables_.get() : shared.tables.get(),
             &stop};
}

stages::TreeWorkspace &TreeWorker::workspace() {
  if (!work_) {
    work_ = std::make_unique<stages::TreeWorkspace>(
        s_, inputs_.strata, stages::readsUnpartitioned(s_, p_.cat), growing_);
  }
  return *work_;
}

TreeRecord TreeWorker::grow(int t) {
  TreeRecord r;
  MersenneTwister rng;
  // Seeding by tree number makes a tree's draws independent of which worker grows it and of the
  // trees grown before.
  rng.seedTree(p_.seed, static_cast<std::uint64_t>(t));
  r.tree = t;
  // The synthetic cases are drawn first, then the sample. replay repeats these two steps in this
  // order to get the same sample, so no other draw may come between or before them.
  drawSyntheticCases(rng);
  // The sorted tables describe the values in ownX_, which have just changed, so they are rebuilt
  // before growing.
  if (ownTables_) ownTables_->build(s_, ownX_.data(), p_.cat, inputs_.stop);
  stages::TreeWorkspace &work = workspace();
  stages::drawSample(s_, inputs_, work, rng);
  if (!slot_) slot_ = std::make_unique<stages::GrowingSlot>();
  slot_->clear(lastSize_);
  r.gini.assign(s_.mdim, 0.0);
  int treeSize = 0;
  stages::growSampledTree(s_, inputs_, work, *slot_, treeSize, r.gini.data(), rng);
  lastSize_ = treeSize;
  const TreeSlot slot = slot_->slot();
  r.nodes = GrownTree(slot, treeSize);
  classify(slot, treeSize, r);
  if (s_.imp) {
    const std::size_t cells = static_cast<std::size_t>(s_.mdim) * (s_.nclass + 1);
    r.imp.assign(cells, 0.0);
    r.impSq.assign(cells, 0.0);
    stages::countOutOfBagVotes(s_, inputs_, work);
    // The two arrays in the record start at zero for each tree, while impmat_ is passed on unreset
    // from tree to tree. The draws made here come after the sample, so replay can leave them out.
    stages::importanceStep(s_, inputs_, work, slot, treeSize, rng,
                           {r.imp.data(), r.impSq.data(), impmat_.data()});
  }
  return r;
}

// Growing and importance are skipped, so their fields in the record stay empty. The slot must hold
// the nodes of the same tree t, or the out-of-bag cases would not be its own.
TreeRecord TreeWorker::replay(int t, const TreeSlot &slot, int treeSize) {
  TreeRecord r;
  MersenneTwister rng;
  rng.seedTree(p_.seed, static_cast<std::uint64_t>(t));
  r.tree = t;
  drawSyntheticCases(rng);
  stages::drawSample(s_, inputs_, workspace(), rng);
  classify(slot, treeSize, r);
  return r;
}

void TreeWorker::drawSyntheticCases(MersenneTwister &rng) {
  if (!p_.addClass) return;
  createSyntheticCases(ownX_.data(), s_.nsample0, s_.nsample, s_.mdim, rng);
}

// Needs the workspace to hold this tree's sample, so both callers run drawSample first.
void TreeWorker::classify(const TreeSlot &slot, int treeSize, TreeRecord &r) {
  if (s_.testdat) {
    r.testClass.assign(s_.ntest, 0);
    r.testNode.assign(s_.ntest, 0);
    // The casts only fit the parameter types of predictClassTree, which takes non-const pointers.
    predictClassTree(const_cast<double *>(p_.xts), s_.ntest, s_.mdim, slot.treemap, slot.nodestatus,
                     slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize,
                     const_cast<int *>(p_.cat), s_.nclass, r.testClass.data(), r.testNode.data(),
                     s_.maxcat);
  }
  stages::TreeWorkspace &work = workspace();
  stages::predictTrainingCases(s_, inputs_, work, slot, treeSize, s_.iprox);
  // The results are copied out because the next tree reuses the workspace.
  r.oobCase.assign(work.oobCases.get(), work.oobCases.get() + work.noob);
  r.oobClass.resize(work.noob);
  // jtr is indexed by case; the classes are gathered in the order of oobCase, the pairing
  // TreeOrderVotes relies on.
  for (int i = 0; i < work.noob; ++i) r.oobClass[i] = work.jtr[r.oobCase[i]];
  if (s_.iprox) r.node.assign(work.nodex.get(), work.nodex.get() + s_.nsample0);
  if (s_.oobprox || s_.keepInbag) {
    r.inBag.resize(s_.nsample0);
    // Any non-zero jin becomes 1, so the record carries marks and not counts.
    for (int n = 0; n < s_.nsample0; ++n) r.inBag[n] = work.jin[n] != 0 ? 1 : 0;
  }
}

}  // namespace parallel
