// The stages of growing one tree (see tree_stages.h). Array subscripts are
// 0-based; stored classes, cases and node numbers 1-based.
#include "tree_stages.h"

#include <algorithm>
#include <cmath>

#include "buildtree.h"
#include "classTree.h"
#include "grow_context.h"
#include "host.h"
#include "rfutils.h"
#include "twister.h"

using arborgrow::CaseEntries;
using arborgrow::CaseTable;
using arborgrow::GrowScratch;
using arborgrow::GrowSettings;
using arborgrow::growTree;
using arborgrow::NodeRoom;
using arborgrow::SampleTables;
using arborgrow::UnpartitionedReading;
using forest::colMajor;

namespace stages {

namespace {

// An unstratified sample is drawn again while a class got no weight, at most
// this many times in all.
constexpr int kMaxSampleAttempts = 11;

// The per-node arrays of a grower start with room for this many nodes.
constexpr int kFirstNodeRoom = 1023;

// Labels are 1-based, so the largest label is also the number of strata; a number unused in
// between still counts as an empty stratum. Unstratified calls return 0 without touching `strata`.
int largestStratum(const Settings &s, const int *strata) {
  int largest = 0;
  if (!s.stratify) return largest;
  for (int n = 0; n < s.nsample0; ++n) largest = std::max(largest, strata[n]);
  return largest;
}

std::size_t sizeIf(bool wanted, std::ptrdiff_t count) {
  return wanted ? static_cast<std::size_t>(count) : 0;
}

// Adds to `win` and `tclasspop` but merely sets `jin`, so repeated draws pile up weight while
// `jin` stays a flag. A case drawn 3 times with class weight 0.5 ends with win 1.5 and jin 1. The
// arrays must have been cleared by clearSample first.
void drawCase(const TrainingInputs &in, TreeWorkspace &w, int k) {
  const int c = in.cl[k] - 1;
  w.tclasspop[c] += in.classwt[c];
  w.win[k] += in.classwt[c];
  w.jin[k] = 1;
}

void clearSample(const Settings &s, TreeWorkspace &w) {
  zeroInt(w.jin.get(), s.nsample);
  zeroDouble(w.tclasspop.get(), s.nclass);
  zeroDouble(w.win.get(), s.nsample);
}

// Draws whole samples until every class has weight, and keeps the last attempt even if a class is
// still empty. Repeated attempts consume further numbers from `rng`, so the stream position
// afterwards depends on how many were needed.
void drawUnstratified(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                      MersenneTwister &rng) {
  int attempts = 0;
  bool emptyClass = false;
  do {
    clearSample(s, w);
    if (s.replace) {
      for (int draw = 0; draw < in.sampsize[0]; ++draw) {
        drawCase(in, w, scaledDrawIndex(rng.uniform(), s.nsample));
      }
    } else {
      int *pool = w.nind.get();
      // Refilled at every attempt, because the swaps below leave the pool permuted; this way a
      // drawn index refers to the same case whatever an earlier attempt or tree did.
      for (int n = 0; n < s.nsample; ++n) pool[n] = n;
      int last = s.nsample - 1;
      // Drawn cases are swapped behind `last`, which keeps the undrawn ones in front. With the
      // pool 0 1 2 3 4 and ktmp 1, case 1 is taken, the pool becomes 0 4 2 3 1, and the next draw
      // picks among the first four. This needs sampsize[0] to be at most nsample.
      for (int draw = 0; draw < in.sampsize[0]; ++draw) {
        const int ktmp = scaledDrawIndex(rng.uniform(), last + 1);
        const int k = pool[ktmp];
        std::swap(pool[ktmp], pool[last]);
        --last;
        drawCase(in, w, k);
      }
    }
    ++attempts;
    emptyClass = false;
    // The comparison with exactly 0.0 works because clearSample sets the sum to zero and only
    // drawCase adds to it. A class whose weight is 0, or that has no case, stays empty in every
    // attempt and uses up all of them.
    for (int j = 0; j < s.nclass; ++j) emptyClass = emptyClass || w.tclasspop[j] == 0.0;
  } while (emptyClass && attempts < kMaxSampleAttempts);
}

// Takes sampsize[j] draws from stratum j, in one pass: unlike the unstratified draw it does not
// repeat when a class stays empty. Without replacement, sampsize[j] must not exceed the size of
// the stratum.
void drawStratified(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                    MersenneTwister &rng) {
  clearSample(s, w);
  const StrataLists &strata = *in.strata;
  // Without replacement the pools are shuffled: each tree starts from the
  // lists in increasing case order.
  const int *lists = strata.cases.get();
  if (!s.replace) {
    // The lists in `in.strata` are shared by all growers, so the shuffling below is done on the
    // workspace's own copy.
    std::copy(lists, lists + s.nsample0, w.strataCases.get());
    lists = w.strataCases.get();
  }
  for (int j = 0; j < strata.count; ++j) {
    const int first = strata.start[j];
    const int size = strata.start[j + 1] - first;
    int last = size - 1;
    for (int draw = 0; draw < in.sampsize[j]; ++draw) {
      if (s.replace) {
        drawCase(in, w, lists[first + scaledDrawIndex(rng.uniform(), size)]);
      } else {
        // The pool is the stratum's own stretch of the copy, so `ktmp` and `last` count from its
        // first case and the swaps cannot reach a neighbouring stratum.
        int *cases = w.strataCases.get() + first;
        const int ktmp = scaledDrawIndex(rng.uniform(), last + 1);
        const int k = cases[ktmp];
        std::swap(cases[ktmp], cases[last]);
        --last;
        drawCase(in, w, k);
      }
    }
  }
}

}  // namespace

// `count` is declared before the arrays and therefore initialised first, which the size of `start`
// relies on.
StrataLists::StrataLists(const Settings &s, const int *strata)
    : count(largestStratum(s, strata)),
      start(s.stratify ? count + 1 : 0),
      cases(s.stratify ? s.nsample0 : 0) {
  if (s.stratify) fill(s, strata);
}

// A counting sort. Labels 2 1 2 0 give the counts 1 and 2, then start = 0 1 3 and cases = 1 0 2;
// the case labelled 0 belongs to no stratum and is left out. `count` and the array sizes stay as
// constructed, so new labels must not exceed the old largest one.
void StrataLists::fill(const Settings &s, const int *strata) {
  zeroInt(start.get(), count + 1);
  for (int n = 0; n < s.nsample0; ++n) {
    const int label = strata[n];
    // Counted one place up, at start[label] instead of start[label - 1], so that the running sum
    // below turns the counts directly into first positions.
    if (label >= 1) ++start[label];
  }
  for (int j = 0; j < count; ++j) start[j + 1] += start[j];
  ScratchArray<int> filled(count);
  for (int n = 0; n < s.nsample0; ++n) {
    const int j = strata[n] - 1;
    // filled[j] is the number of cases already placed in stratum j; going through n upwards is
    // what puts each list in increasing case order.
    if (j >= 0) cases[start[j] + filled[j]++] = n;
  }
}

namespace {

int numericVariables(const Settings &s, const int *cat) {
  return static_cast<int>(std::count(cat, cat + s.mdim, forest::kNumericVariable));
}

}  // namespace

// The tables and the workspace of a call must be built with the same answer: a workspace made for
// unpartitioned reading has no table `a`, which growing from partitioned tables would write to.
bool readsUnpartitioned(const Settings &s, const int *cat) {
  return arborgrow::readsUnpartitioned(s.partitionRatio, numericVariables(s, cat), s.mtry);
}

// `unpartitioned` is settled first because the later members depend on it: it rules out packed
// entries and doubles `ranksAndPositions` to hold two numbers per case and variable.
PresortedTables::PresortedTables(const Settings &s, const int *cat, bool filledByWorkers)
    : unpartitioned(stages::readsUnpartitioned(s, cat)),
      nsample(s.nsample),
      entries(unpartitioned || !s.packCaseEntries ? CaseEntries{}
                                                  : CaseEntries::forCases(s.nsample)),
      order(static_cast<std::size_t>(s.cells()), filledByWorkers),
      ranksAndPositions(static_cast<std::size_t>(s.cells()) * (unpartitioned ? 2 : 1),
                        filledByWorkers) {}

// Unpartitioned, ranks sit at the odd places of rows twice as long. With nsample 4, variable 1 and
// case 2 (both 0-based) have their position at 1 * 8 + 2 * 2 = 12 and their rank at 13.
CaseTable PresortedTables::rankRows() const {
  if (!unpartitioned) return CaseTable::byVariable(ranksAndPositions.get(), nsample);
  return {ranksAndPositions.get() + 1, 2 * static_cast<std::ptrdiff_t>(nsample), 2};
}

// Uses the doubled layout without checking `unpartitioned`; with plain tables its rows would run
// over the ranks and past the end of the array.
CaseTable PresortedTables::positionRows() const {
  return {ranksAndPositions.get(), 2 * static_cast<std::ptrdiff_t>(nsample), 2};
}

void PresortedTables::build(const Settings &s, const double *x, const int *cat,
                            const engine::StopRequest *stop) {
  build(s, x, cat, 0, s.mdim, stop);
}

// Sorts first, then either packs ranks into the entries or derives positions from them. The
// constructor makes these two exclusive, so the position loop always sees plain case numbers.
void PresortedTables::build(const Settings &s, const double *x, const int *cat, int firstVar,
                            int endVar, const engine::StopRequest *stop) {
  const CaseTable byOrder = orderRows();
  presortRows(x, s.mdim, s.nsample, cat, byOrder, rankRows(), firstVar, endVar, stop);
  if (entries.packed()) {
    const CaseTable ranks = rankRows();
    for (int m = firstVar; m < endVar; ++m) {
      if (cat[m] != forest::kNumericVariable) continue;
      for (int p = 0; p < s.nsample; ++p) {
        int &entry = byOrder.at(m, p);
        // The entry is still a plain 1-based case number when the rank is looked up, hence the -
        // 1. Packing overwrites it, so a row may be packed just once after each sort.
        entry = entries.pack(entry, ranks.at(m, entry - 1));
      }
    }
  }
  if (!unpartitioned) return;
  const CaseTable byPosition = positionRows();
  for (int m = firstVar; m < endVar; ++m) {
    if (cat[m] != forest::kNumericVariable) continue;
    // Inverts the sorted row: if it lists the cases 3 1 2, then cases 1, 2 and 3 get the positions
    // 1, 2 and 0.
    for (int p = 0; p < s.nsample; ++p) byPosition.at(m, byOrder.at(m, p) - 1) = p;
  }
}

// Arrays that the mode does not use get length 0, so code for one mode must not touch those of
// another. `nind` and `strataCases` exclude each other, and the per-node arrays start empty until
// makeNodeRoom is called.
TreeWorkspace::TreeWorkspace(const Settings &s, const StrataLists *strata, bool unpartitioned,
                             bool growing)
    : jin(s.nsample),
      win(s.nsample),
      tclasspop(s.nclass),
      nind(sizeIf(!s.stratify && !s.replace, s.nsample)),
      strataCases(sizeIf(strata != nullptr && s.stratify && !s.replace, s.nsample0)),
      a(sizeIf(growing && !unpartitioned, s.cells())),
      ncase(sizeIf(growing, s.nsample)),
      ta(sizeIf(growing, s.nsample)),
      idmove(sizeIf(growing, s.nsample)),
      mind(sizeIf(growing, s.mdim)),
      drawnAt(sizeIf(growing, s.mtry)),
      tclasscat(sizeIf(growing, static_cast<std::ptrdiff_t>(s.nclass) * forest::kMaxCategories)),
      wr(sizeIf(growing, s.nclass)),
      wl(sizeIf(growing, s.nclass)),
      sideSums(sizeIf(growing, 2 * static_cast<std::ptrdiff_t>(s.nclass))),
      varUsed(sizeIf(growing, s.mdim)),
      nodeRanks(sizeIf(growing && unpartitioned, s.nsample)),
      candidate(sizeIf(growing && unpartitioned, s.nsample)),
      candidateRanks(sizeIf(growing && unpartitioned, s.nsample)),
      best(sizeIf(growing && unpartitioned, s.nsample)),
      records(sizeIf(growing && unpartitioned, s.nsample)),
      spareRecords(sizeIf(growing && unpartitioned, s.nsample)),
      oobCases(s.nsample),
      jtr(s.nsample),
      nodex(s.nsample),
      nout(sizeIf(growing, s.nclass)),
      permuted(sizeIf(growing && s.imp, s.nsample)),
      shuffleScratch(sizeIf(growing && s.imp, s.nsample)),
      jvr(sizeIf(growing && s.imp, s.nsample)),
      nodexvr(sizeIf(growing && s.imp, s.nsample)),
      nright(sizeIf(growing, s.nclass)),
      nrightimp(sizeIf(growing, s.nclass)) {}

// From an empty workspace a request for 1 node gives 1023; a later request for 1025 gives 2046, or
// 1500 if that is nrnodes. The sums are done in 64 bits so that doubling cannot overflow before
// the cap applies. A request above nrnodes yields just nrnodes.
int TreeWorkspace::makeNodeRoom(const Settings &s, int nodes, int used) {
  if (nodes <= nodeRoom) return nodeRoom;
  const int grown = static_cast<int>(std::min<std::int64_t>(
      s.nrnodes,
      std::max<std::int64_t>({nodes, 2 * static_cast<std::int64_t>(nodeRoom), kFirstNodeRoom})));
  const std::size_t room = static_cast<std::size_t>(grown);
  const std::size_t kept = static_cast<std::size_t>(used);
  for (GrowingScratch<int> *perNode : {&bestsplit, &bestsplitnext, &nodepop, &nodestart}) {
    perNode->growTo(room, kept);
  }
  classpop.growTo(room * s.nclass, kept * s.nclass);
  nodeRoom = grown;
  return nodeRoom;
}

// The result is a set of bare pointers, so it has to be taken again after makeRoom has enlarged
// the arrays.
forest::TreeSlot GrowingSlot::slot() const {
  return {nodestatus_.get(), bestvar_.get(), treemap_.get(), nodeclass_.get(), xbestsplit_.get()};
}

void GrowingSlot::makeRoom(int nodes, int used) {
  if (nodes <= room_) return;
  const std::size_t room = static_cast<std::size_t>(nodes);
  const std::size_t kept = static_cast<std::size_t>(used);
  for (GrowingScratch<int> *perNode : {&nodestatus_, &bestvar_, &nodeclass_}) {
    perNode->growTo(room, kept);
  }
  // The tree map holds two numbers per node, so both its room and its kept part are doubled.
  treemap_.growTo(2 * room, 2 * kept);
  xbestsplit_.growTo(room, kept);
  room_ = nodes;
}

// Clearing as many nodes as the last tree had is enough, since those beyond it are still zero.
// `used` must not exceed the room.
void GrowingSlot::clear(int used) {
  std::fill_n(nodestatus_.get(), used, 0);
  std::fill_n(bestvar_.get(), used, 0);
  std::fill_n(nodeclass_.get(), used, 0);
  std::fill_n(xbestsplit_.get(), used, 0.0);
  std::fill_n(treemap_.get(), 2 * static_cast<std::ptrdiff_t>(used), 0);
}

void drawSample(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                MersenneTwister &rng) {
  if (s.stratify) {
    drawStratified(s, in, w, rng);
  } else {
    drawUnstratified(s, in, w, rng);
  }
}

namespace {

// Room in a workspace's per-node arrays and, when the slot grows too, in
// the slot; a fixed slot holds the capacity.
class GrowerNodeRoom final : public NodeRoom {
 public:
  GrowerNodeRoom(const Settings &s, TreeWorkspace &w, GrowingSlot *growingSlot)
      : s_(s), w_(w), growingSlot_(growingSlot) {}

  // Called by the grower when it needs more nodes, with `used` telling how many already carry data
  // that must survive.
  int makeRoom(int nodes, int used, forest::TreeSlot &slot, GrowScratch &scratch) override {
    const int room = w_.makeNodeRoom(s_, nodes, used);
    if (growingSlot_ != nullptr) {
      // Asks for the workspace's room, not for `nodes`, so that slot and workspace hold equally
      // many. It is called even if the workspace did not grow, which lets a fresh slot catch up
      // with a workspace that earlier trees enlarged.
      growingSlot_->makeRoom(room, used);
      slot = growingSlot_->slot();
    }
    // The grower's pointers are replaced on every call: they start out null, and after growing the
    // old ones may refer to storage that was given up.
    scratch.bestsplit = w_.bestsplit.get();
    scratch.bestsplitnext = w_.bestsplitnext.get();
    scratch.nodepop = w_.nodepop.get();
    scratch.nodestart = w_.nodestart.get();
    scratch.classpop = w_.classpop.get();
    return room;
  }

 private:
  const Settings &s_;
  TreeWorkspace &w_;
  GrowingSlot *growingSlot_;
};

// Grows the tree of the drawn sample into `slot` (or into growingSlot when
// given) and turns its split records into split values.
void growInto(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
              const forest::TreeSlot &slot, GrowingSlot *growingSlot, int &treeSize, double *tgini,
              MersenneTwister &rng) {
  // Cleared for each tree, since importanceStep takes a nonzero entry as a split in the current
  // tree.
  zeroInt(w.varUsed.get(), s.mdim);
  const PresortedTables &tables = *in.tables;
  const CaseTable presorted = tables.orderRows();
  const CaseTable a = CaseTable::byVariable(w.a.get(), s.nsample);
  int nuse = 0;
  if (tables.unpartitioned) {
    // Unpartitioned growing needs no restricted table, just the in-bag cases, listed 1-based in
    // increasing order. `nuse` counts distinct cases, not draws.
    for (int n = 0; n < s.nsample; ++n) {
      if (w.jin[n] != 0) w.ncase[nuse++] = n + 1;
    }
  } else {
    restrictToSample(presorted, a, &nuse, s.nsample, s.mdim, in.cat, s.maxcat, w.ncase.get(),
                     w.jin.get(), tables.entries);
  }
  // Filled in either mode but handed to growTree only when the tables are unpartitioned; otherwise
  // its position table and scratch are empty.
  UnpartitionedReading reading{
      {presorted, tables.unpartitioned ? tables.positionRows() : CaseTable{}, tables.rankRows(),
       s.nsample},
      {w.records.get(), w.spareRecords.get(), w.nodeRanks.get(), w.candidate.get(),
       w.candidateRanks.get(), w.best.get()}};
  const GrowSettings settings{in.cat,   s.maxcat, s.mdim, s.nclass, s.nrnodes,
                              s.ndsize, s.mtry,   s.mdim, in.stop};
  const SampleTables sample{tables.unpartitioned ? presorted : a,
                            tables.rankRows(),
                            in.cl,
                            w.win.get(),
                            w.ncase.get(),
                            nuse,
                            tables.entries};
  // The per-node arrays come from nodeRoom.
  const GrowScratch scratch{nullptr,         nullptr,           nullptr,      nullptr,
                            nullptr,         w.tclasscat.get(), w.ta.get(),   w.idmove.get(),
                            w.wr.get(),      w.wl.get(),        w.mind.get(), w.drawnAt.get(),
                            w.sideSums.get()};
  GrowerNodeRoom nodeRoom(s, w, growingSlot);
  growTree(settings, sample, scratch, w.tclasspop.get(), slot, {tgini, w.varUsed.get()}, treeSize,
           rng, tables.unpartitioned ? &reading : nullptr, &nodeRoom);
  // With a capacity of at least 3 the grower always reports the root, so no
  // tree has to be grown again.
  const forest::TreeSlot grown = growingSlot != nullptr ? growingSlot->slot() : slot;
  // Goes through `grown` and fetches the split arrays from `w` afresh, because `slot` may hold
  // pointers from before the arrays grew. The casts merely fit the signature: x and cat are shared
  // by all trees and must not be written here.
  Xtranslate(const_cast<double *>(in.x), s.mdim, s.nrnodes, s.nsample, grown.bestvar,
             w.bestsplit.get(), w.bestsplitnext.get(), grown.xbestsplit, grown.nodestatus,
             const_cast<int *>(in.cat), treeSize);
}

}  // namespace

void growSampledTree(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                     const forest::TreeSlot &slot, int &treeSize, double *tgini,
                     MersenneTwister &rng) {
  growInto(s, in, w, slot, nullptr, treeSize, tgini, rng);
}

void growSampledTree(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                     GrowingSlot &slot, int &treeSize, double *tgini, MersenneTwister &rng) {
  growInto(s, in, w, slot.slot(), &slot, treeSize, tgini, rng);
}

void predictTrainingCases(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                          const forest::TreeSlot &slot, int treeSize, bool allCases) {
  // Listed without a branch: which cases are out of bag is as good as random.
  int *oobCases = w.oobCases.get();
  const int *jin = w.jin.get();
  int noob = 0;
  // Every n is written at the current end, but the end moves on only past an out-of-bag case. With
  // jin 1 0 1 0 the list becomes 1 3 and noob 2. Since noob never exceeds n, the write stays
  // within nsample.
  for (int n = 0; n < s.nsample; ++n) {
    oobCases[noob] = n;
    noob += jin[n] == 0 ? 1 : 0;
  }
  w.noob = noob;
  if (allCases) {
    predictClassTree(const_cast<double *>(in.x), s.nsample, s.mdim, slot.treemap, slot.nodestatus,
                     slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize,
                     const_cast<int *>(in.cat), s.nclass, w.jtr.get(), w.nodex.get(), s.maxcat);
  } else {
    predictListedCases(in.x, s.mdim, w.oobCases.get(), w.noob, slot.treemap, slot.nodestatus,
                       slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize, in.cat, w.jtr.get(),
                       w.nodex.get(), s.maxcat);
  }
}

// Relies on the list and classes left by predictTrainingCases for the same tree, and must run
// before importanceStep, which divides by these counts.
void countOutOfBagVotes(const Settings &s, const TrainingInputs &in, TreeWorkspace &w) {
  zeroInt(w.nout.get(), s.nclass);
  w.noutall = 0;
  for (int i = 0; i < w.noob; ++i) {
    const int n = w.oobCases[i];
    if (w.jtr[n] == 0) continue;
    ++w.nout[in.cl[n] - 1];
    ++w.noutall;
  }
}

// Compares the correct out-of-bag votes of the tree as grown with those after permuting one
// variable at a time. It needs `jtr`, the out-of-bag list, `nout` and `varUsed` of this very tree.
void importanceStep(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                    const forest::TreeSlot &slot, int treeSize, MersenneTwister &rng,
                    const ImportanceSums &sums) {
  const int mdim = s.mdim;
  const int nclass = s.nclass;
  // Cases without a class are left out of both the baseline and the permuted counts, in line with
  // `nout`, so that all three refer to the same cases.
  auto votedOutOfBag = [&](int n) { return w.jin[n] == 0 && w.jtr[n] != 0; };
  zeroInt(w.nright.get(), nclass);
  int nrightall = 0;
  for (int i = 0; i < w.noob; ++i) {
    const int n = w.oobCases[i];
    if (votedOutOfBag(n) && w.jtr[n] == in.cl[n]) {
      ++w.nright[in.cl[n] - 1];
      ++nrightall;
    }
  }
  for (int m = 0; m < mdim; ++m) {
    // Permuting a variable the tree does not split on cannot change a vote, so it would add zero;
    // skipping it also draws nothing from `rng`.
    if (w.varUsed[m] == 0) continue;
    // Giving up here leaves `sums` with the contributions of the variables already done, so they
    // are incomplete for this tree.
    engine::abandonIfStopping(in.stop);
    zeroInt(w.nrightimp.get(), nclass);
    for (int n = 0; n < s.nsample; ++n) w.permuted[n] = in.x[colMajor(m, n, mdim)];
    shuffleOutOfBag(w.permuted.get(), w.jin.get(), s.nsample, w.shuffleScratch.get(), rng);
    // Only the out-of-bag cases' permuted classes are read.
    predictListedCases(in.x, mdim, w.oobCases.get(), w.noob, slot.treemap, slot.nodestatus,
                       slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize, in.cat, w.jvr.get(),
                       w.nodexvr.get(), s.maxcat, m, w.permuted.get());
    int nrightimpall = 0;
    for (int i = 0; i < w.noob; ++i) {
      const int n = w.oobCases[i];
      if (!votedOutOfBag(n)) continue;
      const int permutedClass = w.jvr[n];
      if (permutedClass == in.cl[n]) {
        ++w.nrightimp[in.cl[n] - 1];
        ++nrightimpall;
      }
      // Only a changed vote counts. For a case of class 2, going from 2 to 1 adds 1 and going from
      // 1 to 2 subtracts 1; a move between two wrong classes also adds 1.
      if (s.localImp && permutedClass != w.jtr[n] && permutedClass != 0) {
        sums.impmat[colMajor(m, n, mdim)] += permutedClass == in.cl[n] ? -1.0 : 1.0;
      }
    }
    for (int k = 0; k < nclass; ++k) {
      // A class without out-of-bag votes in this tree adds nothing, which also avoids dividing by
      // zero.
      if (w.nout[k] <= 0) continue;
      const int d = w.nright[k] - w.nrightimp[k];
      // With 10 votes, of which 8 were right before and 5 after permuting, 0.3 is added. The
      // difference may be negative when permuting happens to help.
      sums.imprt[colMajor(m, k, mdim)] += static_cast<double>(d) / w.nout[k];
      sums.impsd[colMajor(m, k, mdim)] += static_cast<double>(d) * d / w.nout[k];
    }
    if (w.noutall != 0) {
      const int d = nrightall - nrightimpall;
      // Column nclass, right after the per-class columns, takes the overall figures.
      sums.imprt[colMajor(m, nclass, mdim)] += static_cast<double>(d) / w.noutall;
      sums.impsd[colMajor(m, nclass, mdim)] += static_cast<double>(d) * d / w.noutall;
    }
  }
}

// Column widths match printProgressLine: 7 characters per class equal "%6.2f%%", and the 14 of the
// first heading equal "%5i: " plus one rate. Change both together.
void printProgressHeader(const Settings &s) {
  host::print("ntree      OOB");
  for (int k = 1; k <= s.nclass; ++k) host::print("%7i", k);
  if (s.labelts) {
    host::print("|    Test");
    for (int k = 1; k <= s.nclass; ++k) host::print("%7i", k);
  }
  host::print("\n");
}

// `trees` counts from 1 and selects a column of nclass + 1 rates, the overall one first: with 3
// classes, tree 5 starts at 4 * 4 = 16. `errts` is not read without test labels.
void printProgressLine(const Settings &s, int trees, const double *errtr, const double *errts) {
  const std::ptrdiff_t rates = s.nclass + 1;
  const double *oobRates = errtr + (trees - 1) * rates;
  host::print("%5i: %6.2f%%", trees, 100.0 * oobRates[0]);
  for (int k = 1; k <= s.nclass; ++k) host::print("%6.2f%%", 100.0 * oobRates[k]);
  if (s.labelts) {
    const double *testRates = errts + (trees - 1) * rates;
    host::print("| ");
    for (int k = 0; k <= s.nclass; ++k) host::print("%6.2f%%", 100.0 * testRates[k]);
  }
  host::print("\n");
}

// Works in place and so must run exactly once. With `imp`, `imprt` needs nclass + 2 columns, the
// last one for the mean gains; without it, `imprt` receives just the mdim gains and the other two
// arrays stay untouched.
void finishImportance(const Settings &s, double *tgini, const int *out, double *imprt,
                      double *impsd, double *impmat) {
  const int mdim = s.mdim;
  const int nclass = s.nclass;
  for (int m = 0; m < mdim; ++m) tgini[m] /= s.ntree;
  if (!s.imp) {
    std::copy(tgini, tgini + mdim, imprt);
    return;
  }
  for (int m = 0; m < mdim; ++m) {
    if (s.localImp) {
      // Divided by the trees in which the case was out of bag with a vote rather than by ntree, as
      // the others added nothing to its sum.
      for (int n = 0; n < s.nsample; ++n) impmat[colMajor(m, n, mdim)] /= out[n];
    }
    for (int k = 0; k <= nclass; ++k) {
      const std::ptrdiff_t cell = colMajor(m, k, mdim);
      // The mean is over all trees, so a tree that does not split on the variable counts as a loss
      // of zero.
      const double avg = imprt[cell] / s.ntree;
      imprt[cell] = avg;
      impsd[cell] = std::sqrt((impsd[cell] / s.ntree - avg * avg) / s.ntree);
    }
    imprt[colMajor(m, nclass + 1, mdim)] = tgini[m];
  }
}

// Reads the sums above the diagonal and writes each result to both halves, so whatever the lower
// half held is overwritten.
void finishProximity(const Settings &s, double *prox, const int *oobpair, double *proxts) {
  if (!s.iprox) return;
  const int near = s.near;
  for (int i = 0; i + 1 < near; ++i) {
    for (int j = i + 1; j < near; ++j) {
      const std::ptrdiff_t upper = colMajor(i, j, near);
      // With `oobprox` the divisor is the pair's own count: a sum of 30 over 40 shared trees gives
      // 0.75. The floor of 1 avoids a division by zero for a pair that was never counted.
      const double pairs = s.oobprox ? std::max(oobpair[upper], 1) : s.ntree;
      const double v = prox[upper] / pairs;
      prox[upper] = v;
      prox[colMajor(j, i, near)] = v;
    }
  }
  for (int i = 0; i < near; ++i) prox[colMajor(i, i, near)] = 1.0;
  if (!s.testdat) return;
  const int ntest = s.ntest;
  for (int n = 0; n < ntest; ++n) {
    // The first ntest columns are the test cases themselves and the rest the training cases. The
    // diagonal is set after the row is divided, otherwise the 1 would be scaled too.
    for (int k = 0; k < ntest + s.nsample0; ++k) proxts[colMajor(n, k, ntest)] /= s.ntree;
    proxts[colMajor(n, n, ntest)] = 1.0;
  }
}

}  // namespace stages
