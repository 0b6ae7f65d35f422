// Forest training driver (classRF), the vote counting after each tree (oob,
// TestSetError), forest prediction (classForest) and the draws of the
// random stream (unif_rand, rrand_). All matrices are column-major; array
// subscripts are 0-based, stored labels and node numbers 1-based.
#include "classRF.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "buildtree.h"
#include "classTree.h"
#include "engine_contract.h"
#include "forest_layout.h"
#include "host.h"
#include "rfutils.h"
#include "scratch.h"
#include "training_clock.h"
#include "twister.h"

using forest::colMajor;

namespace engine {
CalendarClock trainingClock = &std::time;
}  // namespace engine

namespace {

// Positions of the switches in the Options vector.
enum Option {
  kAddClass = 0,
  kImportance = 1,
  kLocalImportance = 2,
  kProximity = 3,
  kOobProximity = 4,
  kTrace = 5,
  kKeepForest = 6,
  kReplace = 7,
  kStratify = 8,
  kKeepInbag = 9,
};

// An unstratified sample is drawn again while a class got no weight, at most
// this many times in all.
constexpr int kMaxSampleAttempts = 11;

// 2^32 - 1: the largest generator output maps to exactly 1.0.
constexpr double kUniformDivisor = 4294967295.0;

// One tie event of a vote decision: the class replaces the current choice
// when the draw exceeds 1/ntie (double precision).
bool voteTieDrawWins(int ntie) { return unif_rand() > 1.0 / ntie; }

// How one decision call scores a class: (votes / nvote) / cutoff[j], in
// double precision. Two shortcuts give the very same comparisons:
// - A class without votes scores (0 / nvote) / cutoff[j], the same for every
//   positive nvote; it is formed once per call.
// - When every class has the same cutoff c, finite and well inside the double
//   range, the score is 0 for no votes and strictly increasing in the vote
//   count for 1 <= votes <= nvote < 2^31: distinct counts differ by a factor
//   of at least 1 + 2^-31, far beyond the rounding of two divisions. The
//   counts themselves then order and tie the classes exactly as the scores
//   do, and no division is needed.
class VoteScores {
 public:
  // nvote: the vote count of the call, or any positive count when it varies
  // by case (every count must then be positive).
  VoteScores(double nvote, const double *cutoff, int nclass)
      : cutoff_(cutoff), zeroScores_(nclass), byCount_(nvote >= 1.0 && nclass > 0) {
    for (int j = 0; j < nclass; ++j) {
      zeroScores_[j] = (0.0 / nvote) / cutoff[j];
      byCount_ = byCount_ && cutoff[j] == cutoff[0];
    }
    byCount_ = byCount_ && cutoff[0] >= kPlainCutoffLow && cutoff[0] <= kPlainCutoffHigh;
  }

  // A value that compares with the other classes' values of the same case
  // exactly as the class's score does (0 exactly when the score is 0).
  template <typename Count>
  double of(int j, Count votes, double nvote) const {
    if (byCount_) return static_cast<double>(votes);
    return votes == 0 ? zeroScores_[j] : (static_cast<double>(votes) / nvote) / cutoff_[j];
  }

 private:
  static constexpr double kPlainCutoffLow = 1e-100;
  static constexpr double kPlainCutoffHigh = 1e100;
  const double *cutoff_;
  ScratchArray<double> zeroScores_;
  bool byCount_;
};

// Class with the largest score, ties drawn at random; `decided` is left
// alone when no class is chosen (every score NaN).
//
// Every class whose score equals the running best draws once. While the best
// is still 0, those are classes without votes, and the first positive score
// replaces whatever their draws chose: their draws are then passed over
// (skipMT), only the count of them, which the tie counter keeps, matters.
// When no positive score comes, they are made after all, in class order.
template <typename Count>
void decideVote(const Count *votes, double nvote, const VoteScores &scores, int nclass,
                int &decided) {
  double best = 0.0;
  int ntie = 1;
  int pendingZeroTies = 0;
  for (int j = 0; j < nclass; ++j) {
    const double score = scores.of(j, votes[j], nvote);
    if (score > best) {
      skipMT(pendingZeroTies);
      pendingZeroTies = 0;
      best = score;
      decided = j + 1;
    }
    if (score == best) {
      ++ntie;
      if (best == 0.0) {
        ++pendingZeroTies;
      } else if (voteTieDrawWins(ntie)) {
        decided = j + 1;
      }
    }
  }
  if (pendingZeroTies == 0) return;
  // No positive score: every tie was at 0, and their draws decide.
  int zeroTie = 1;
  for (int j = 0; j < nclass; ++j) {
    if (scores.of(j, votes[j], nvote) == 0.0) {
      ++zeroTie;
      if (voteTieDrawWins(zeroTie)) decided = j + 1;
    }
  }
}

// The node arrays of one tree slot.
struct TreeSlot {
  int *nodestatus;
  int *bestvar;
  int *treemap;
  int *nodeclass;
  double *xbestsplit;

  // Slot starting at node offset `offset` (treemap at twice the offset).
  TreeSlot at(std::ptrdiff_t offset) const {
    return {nodestatus + offset, bestvar + offset, treemap + 2 * offset, nodeclass + offset,
            xbestsplit + offset};
  }
};

// Restores row m of x from a saved copy when it goes out of scope, so the
// caller's matrix is whole again even when a host error unwinds through the
// importance step.
class RowRestorer {
 public:
  RowRestorer(double *x, int m, const double *saved, int nsample, int mdim)
      : x_(x), m_(m), saved_(saved), nsample_(nsample), mdim_(mdim) {}
  ~RowRestorer() {
    for (int n = 0; n < nsample_; ++n) x_[colMajor(m_, n, mdim_)] = saved_[n];
  }
  RowRestorer(const RowRestorer &) = delete;
  RowRestorer &operator=(const RowRestorer &) = delete;

 private:
  double *x_;
  int m_;
  const double *saved_;
  int nsample_;
  int mdim_;
};

void seedFromClock() {
  const std::time_t now = engine::trainingClock(nullptr);
  std::srand(static_cast<unsigned>(now));
  const auto r = static_cast<std::uint32_t>(std::rand());
  seedMT(2u * r + 1u);  // modulo 2^32 by unsigned wrap-around
}

// Settings of one training call, derived once from the arguments.
struct Settings {
  int mdim, nsample0, nsample, nclass, ntree, mtry, ndsize, ntest, nrnodes, maxcat;
  bool addClass, imp, localImp, iprox, oobprox, keepf, replace, stratify, keepInbag;
  bool testdat, labelts, verbose;
  int useWt;  // nonzero: classwt holds user weights
  int trace;  // progress interval; ntree + 1 when no text is wanted
  int near;   // side of the training proximity matrix
  int mimp;   // printed only
};

Settings readSettings(const int *dimx, const int *ncl, const int *Options, int ntree, int nvar,
                      int nodesize, int nrnodes, int maxcat, int testdat, int nts, int labelts,
                      int verbose, int ipi) {
  Settings s{};
  s.useWt = ipi;
  s.addClass = Options[kAddClass] != 0;
  s.imp = Options[kImportance] != 0;
  s.localImp = Options[kLocalImportance] != 0;
  s.iprox = Options[kProximity] != 0;
  s.oobprox = Options[kOobProximity] != 0;
  s.keepf = Options[kKeepForest] != 0;
  s.replace = Options[kReplace] != 0;
  s.stratify = Options[kStratify] != 0;
  s.keepInbag = Options[kKeepInbag] != 0;
  s.mdim = dimx[0];
  s.nsample0 = dimx[1];
  s.nsample = s.addClass ? 2 * s.nsample0 : s.nsample0;
  s.nclass = *ncl == 1 ? 2 : *ncl;
  s.ntree = ntree;
  s.mtry = nvar;
  s.ndsize = nodesize;
  s.ntest = nts;
  s.nrnodes = nrnodes;
  s.maxcat = maxcat;
  s.testdat = testdat != 0;
  s.labelts = labelts != 0;
  s.verbose = verbose != 0;
  s.trace = Options[kTrace] != 0 ? Options[kTrace] : ntree + 1;
  s.near = s.iprox ? s.nsample0 : 1;
  s.mimp = s.imp ? s.mdim : 1;
  return s;
}

// One training call: the caller's arrays, the settings and the working
// arrays, with the steps of the tree loop as methods.
class Trainer {
 public:
  struct Arguments {
    double *x;
    int *cl, *cat, *sampsize, *strata;
    double *classwt, *cut;
    int *outcl, *counttr;
    double *prox, *imprt, *impsd, *impmat;
    int *ndbigtree;
    TreeSlot forest;
    double *errtr, *xts;
    int *clts;
    double *countts;
    int *outclts;
    double *proxts, *errts;
    int *inbag;
  };

  Trainer(const Settings &s, const Arguments &args);
  void run();

 private:
  std::ptrdiff_t cells() const { return static_cast<std::ptrdiff_t>(s_.mdim) * s_.nsample; }
  void countStrata();
  void presort();
  void growOneTree(int jb, std::ptrdiff_t slotOffset, std::ptrdiff_t inbagOffset);
  void drawCase(int k);
  void drawSample();
  void drawUnstratified();
  void drawStratified();
  void listOutOfBagCases();
  void predictTrainingCases(const TreeSlot &slot, int treeSize);
  void recordOutOfBagVotes();
  void importanceStep(const TreeSlot &slot, int treeSize);
  void proximityStep();
  void printHeader() const;
  void printProgress(int jb) const;
  void finishImportance();
  void finishProximity();
  void printReport() const;

  const Settings s_;
  const Arguments g_;

  ScratchArray<double> tgini_, wl_, wr_, classpop_, tclasscat_, tclasspop_, tx_, win_;
  ScratchArray<int> out_, bestsplitnext_, bestsplit_, nodepop_, nodestart_, jin_, nodex_, nodexts_,
      ta_, idmove_, mind_, ncase_, jerr_, varUsed_, jtr_, jvr_, nodexvr_, classFreq_, jts_, nright_,
      nrightimp_, nout_, oobpair_, nind_, nclts_;
  // Stratum j lists its cases in strataCases_[strataStart_[j] .. strataStart_[j + 1] - 1].
  int nstrata_ = 0;
  ScratchArray<int> strataStart_, strataCases_;
  int noutall_ = 0;
  // Out-of-bag cases of the current tree (0-based), the only training cases
  // whose class in the tree is read unless proximities need every case's
  // terminal node.
  ScratchArray<int> oobCases_;
  int noob_ = 0;
  // The presorted table at, its per-tree copy a restricted to the sample,
  // and the tie-ranks b, each with one contiguous row of nsample entries per
  // variable (CaseTable::byVariable): tree growing partitions and scans one
  // variable's row at a time.
  ScratchArray<int> at_, a_, ranks_;
};

int largestStratum(const Settings &s, const int *strata) {
  int largest = 0;
  if (!s.stratify) return largest;
  for (int n = 0; n < s.nsample0; ++n) largest = std::max(largest, strata[n]);
  return largest;
}

Trainer::Trainer(const Settings &s, const Arguments &args)
    : s_(s),
      g_(args),
      tgini_(s.mdim),
      wl_(s.nclass),
      wr_(s.nclass),
      classpop_(static_cast<std::size_t>(s.nclass) * s.nrnodes),
      tclasscat_(static_cast<std::size_t>(s.nclass) * forest::kMaxCategories),
      tclasspop_(s.nclass),
      tx_(s.nsample),
      win_(s.nsample),
      out_(s.nsample),
      bestsplitnext_(s.nrnodes),
      bestsplit_(s.nrnodes),
      nodepop_(s.nrnodes),
      nodestart_(s.nrnodes),
      jin_(s.nsample),
      nodex_(s.nsample),
      nodexts_(s.ntest),
      ta_(s.nsample),
      idmove_(s.nsample),
      mind_(s.mdim),
      ncase_(s.nsample),
      jerr_(s.nsample),
      varUsed_(s.mdim),
      jtr_(s.nsample),
      jvr_(s.nsample),
      nodexvr_(s.imp ? s.nsample : 0),
      classFreq_(s.nclass),
      jts_(s.ntest),
      nright_(s.nclass),
      nrightimp_(s.nclass),
      nout_(s.nclass),
      oobpair_(s.oobprox ? static_cast<std::size_t>(s.near) * s.near : 0),
      nind_(!s.stratify && !s.replace ? s.nsample : 0),
      nclts_(s.labelts ? s.nclass : 0),
      nstrata_(largestStratum(s, args.strata)),
      strataStart_(s.stratify ? nstrata_ + 1 : 0),
      strataCases_(s.stratify ? s.nsample0 : 0),
      oobCases_(s.nsample),
      at_(static_cast<std::size_t>(cells())),
      a_(static_cast<std::size_t>(cells())),
      ranks_(static_cast<std::size_t>(cells())) {}

// Lists the real cases of every stratum in increasing case order.
void Trainer::countStrata() {
  zeroInt(strataStart_.get(), nstrata_ + 1);
  for (int n = 0; n < s_.nsample0; ++n) {
    const int label = g_.strata[n];
    if (label >= 1) ++strataStart_[label];
  }
  for (int j = 0; j < nstrata_; ++j) strataStart_[j + 1] += strataStart_[j];
  ScratchArray<int> filled(nstrata_);
  for (int n = 0; n < s_.nsample0; ++n) {
    const int j = g_.strata[n] - 1;
    if (j >= 0) strataCases_[strataStart_[j] + filled[j]++] = n;
  }
}

// The presorted table at and the tie-ranks of the whole matrix, built by
// makeA in its mdim x nsample layout and stored by variable.
void Trainer::presort() {
  ScratchArray<int> table(static_cast<std::size_t>(cells()));
  ScratchArray<int> ranks(static_cast<std::size_t>(cells()));
  makeA(g_.x, s_.mdim, s_.nsample, g_.cat, table.get(), ranks.get());
  const CaseTable at = CaseTable::byVariable(at_.get(), s_.nsample);
  const CaseTable tieRanks = CaseTable::byVariable(ranks_.get(), s_.nsample);
  for (int m = 0; m < s_.mdim; ++m) {
    for (int n = 0; n < s_.nsample; ++n) {
      at.at(m, n) = table[colMajor(m, n, s_.mdim)];
      tieRanks.at(m, n) = ranks[colMajor(m, n, s_.mdim)];
    }
  }
}

void Trainer::drawCase(int k) {
  const int c = g_.cl[k] - 1;
  tclasspop_[c] += g_.classwt[c];
  win_[k] += g_.classwt[c];
  jin_[k] = 1;
}

void Trainer::drawUnstratified() {
  int attempts = 0;
  bool emptyClass = false;
  do {
    zeroInt(jin_.get(), s_.nsample);
    zeroDouble(tclasspop_.get(), s_.nclass);
    zeroDouble(win_.get(), s_.nsample);
    if (s_.replace) {
      for (int draw = 0; draw < g_.sampsize[0]; ++draw) {
        drawCase(scaledDrawIndex(unif_rand(), s_.nsample));
      }
    } else {
      for (int n = 0; n < s_.nsample; ++n) nind_[n] = n;
      int last = s_.nsample - 1;
      for (int draw = 0; draw < g_.sampsize[0]; ++draw) {
        const int ktmp = scaledDrawIndex(unif_rand(), last + 1);
        const int k = nind_[ktmp];
        std::swap(nind_[ktmp], nind_[last]);
        --last;
        drawCase(k);
      }
    }
    ++attempts;
    emptyClass = false;
    for (int j = 0; j < s_.nclass; ++j) emptyClass = emptyClass || tclasspop_[j] == 0.0;
  } while (emptyClass && attempts < kMaxSampleAttempts);
}

void Trainer::drawStratified() {
  zeroInt(jin_.get(), s_.nsample);
  zeroDouble(tclasspop_.get(), s_.nclass);
  zeroDouble(win_.get(), s_.nsample);
  // Without replacement the lists are shuffled in place: restore their order.
  if (!s_.replace) countStrata();
  for (int j = 0; j < nstrata_; ++j) {
    int *cases = strataCases_.get() + strataStart_[j];
    const int size = strataStart_[j + 1] - strataStart_[j];
    int last = size - 1;
    for (int draw = 0; draw < g_.sampsize[j]; ++draw) {
      if (s_.replace) {
        drawCase(cases[scaledDrawIndex(unif_rand(), size)]);
      } else {
        const int ktmp = scaledDrawIndex(unif_rand(), last + 1);
        const int k = cases[ktmp];
        std::swap(cases[ktmp], cases[last]);
        --last;
        drawCase(k);
      }
    }
  }
}

void Trainer::drawSample() {
  if (s_.stratify) {
    drawStratified();
  } else {
    drawUnstratified();
  }
}

void Trainer::listOutOfBagCases() {
  noob_ = 0;
  for (int n = 0; n < s_.nsample; ++n) {
    if (jin_[n] == 0) oobCases_[noob_++] = n;
  }
}

// Classes (jtr) and terminal nodes (nodex) of the training cases in the
// current tree: every case when proximities need every terminal node,
// otherwise the out-of-bag cases alone, since nothing reads the class of an
// in-bag case.
void Trainer::predictTrainingCases(const TreeSlot &slot, int treeSize) {
  if (s_.iprox) {
    predictClassTree(g_.x, s_.nsample, s_.mdim, slot.treemap, slot.nodestatus, slot.xbestsplit,
                     slot.bestvar, slot.nodeclass, treeSize, g_.cat, s_.nclass, jtr_.get(),
                     nodex_.get(), s_.maxcat);
  } else {
    predictListedCases(g_.x, s_.mdim, oobCases_.get(), noob_, slot.treemap, slot.nodestatus,
                       slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize, g_.cat, jtr_.get(),
                       nodex_.get(), s_.maxcat);
  }
}

// A case counts as out of bag for this tree only when the tree gives it a
// class: a leaf whose cases all weighed 0 has none and casts no vote.
void Trainer::recordOutOfBagVotes() {
  zeroInt(nout_.get(), s_.nclass);
  noutall_ = 0;
  for (int n = 0; n < s_.nsample; ++n) {
    if (jin_[n] != 0 || jtr_[n] == 0) continue;
    ++g_.counttr[colMajor(jtr_[n] - 1, n, s_.nclass)];
    ++out_[n];
    ++nout_[g_.cl[n] - 1];
    ++noutall_;
  }
}

void Trainer::importanceStep(const TreeSlot &slot, int treeSize) {
  const int mdim = s_.mdim;
  const int nclass = s_.nclass;
  auto votedOutOfBag = [&](int n) { return jin_[n] == 0 && jtr_[n] != 0; };
  zeroInt(nright_.get(), nclass);
  int nrightall = 0;
  for (int n = 0; n < s_.nsample; ++n) {
    if (votedOutOfBag(n) && jtr_[n] == g_.cl[n]) {
      ++nright_[g_.cl[n] - 1];
      ++nrightall;
    }
  }
  for (int m = 0; m < mdim; ++m) {
    if (varUsed_[m] == 0) continue;
    zeroInt(nrightimp_.get(), nclass);
    for (int n = 0; n < s_.nsample; ++n) tx_[n] = g_.x[colMajor(m, n, mdim)];
    int nrightimpall = 0;
    {
      const RowRestorer restore(g_.x, m, tx_.get(), s_.nsample, mdim);
      permuteOOB(m, g_.x, jin_.get(), s_.nsample, mdim);
      // Only the out-of-bag cases' permuted classes are read.
      predictListedCases(g_.x, mdim, oobCases_.get(), noob_, slot.treemap, slot.nodestatus,
                         slot.xbestsplit, slot.bestvar, slot.nodeclass, treeSize, g_.cat,
                         jvr_.get(), nodexvr_.get(), s_.maxcat);
      for (int n = 0; n < s_.nsample; ++n) {
        if (!votedOutOfBag(n)) continue;
        const int permuted = jvr_[n];
        if (permuted == g_.cl[n]) {
          ++nrightimp_[g_.cl[n] - 1];
          ++nrightimpall;
        }
        if (s_.localImp && permuted != jtr_[n] && permuted != 0) {
          g_.impmat[colMajor(m, n, mdim)] += permuted == g_.cl[n] ? -1.0 : 1.0;
        }
      }
    }
    for (int k = 0; k < nclass; ++k) {
      if (nout_[k] <= 0) continue;
      const int d = nright_[k] - nrightimp_[k];
      g_.imprt[colMajor(m, k, mdim)] += static_cast<double>(d) / nout_[k];
      g_.impsd[colMajor(m, k, mdim)] += static_cast<double>(d) * d / nout_[k];
    }
    if (noutall_ != 0) {
      const int d = nrightall - nrightimpall;
      g_.imprt[colMajor(m, nclass, mdim)] += static_cast<double>(d) / noutall_;
      g_.impsd[colMajor(m, nclass, mdim)] += static_cast<double>(d) * d / noutall_;
    }
  }
}

void Trainer::proximityStep() {
  computeProximity(g_.prox, s_.oobprox ? 1 : 0, nodex_.get(), jin_.get(), oobpair_.get(), s_.near);
  if (!s_.testdat) return;
  const int ntest = s_.ntest;
  computeProximity(g_.proxts, 0, nodexts_.get(), jin_.get(), oobpair_.get(), ntest);
  for (int n = 0; n < ntest; ++n) {
    for (int k = 0; k < s_.near; ++k) {
      if (nodex_[k] == nodexts_[n]) g_.proxts[colMajor(n, ntest + k, ntest)] += 1.0;
    }
  }
}

void Trainer::printHeader() const {
  host::print("ntree      OOB");
  for (int k = 1; k <= s_.nclass; ++k) host::print("%7i", k);
  if (s_.labelts) {
    host::print("|    Test");
    for (int k = 1; k <= s_.nclass; ++k) host::print("%7i", k);
  }
  host::print("\n");
}

void Trainer::printProgress(int jb) const {
  const std::ptrdiff_t rates = s_.nclass + 1;
  const double *oobRates = g_.errtr + (jb - 1) * rates;
  host::print("%5i: %6.2f%%", jb, 100.0 * oobRates[0]);
  for (int k = 1; k <= s_.nclass; ++k) host::print("%6.2f%%", 100.0 * oobRates[k]);
  if (s_.labelts) {
    const double *testRates = g_.errts + (jb - 1) * rates;
    host::print("| ");
    for (int k = 0; k <= s_.nclass; ++k) host::print("%6.2f%%", 100.0 * testRates[k]);
  }
  host::print("\n");
}

void Trainer::growOneTree(int jb, std::ptrdiff_t slotOffset, std::ptrdiff_t inbagOffset) {
  Settings s = s_;  // addressable copies of the sizes for the by-reference routines
  const TreeSlot slot = g_.forest.at(slotOffset);
  int *treeSize = g_.ndbigtree + (jb - 1);

  if (s.addClass) {
    createClass(g_.x, s.nsample0, s.nsample, s.mdim);
    // The synthetic cases changed: their places in the presorted table and
    // their tie-ranks must describe the new values. This draws nothing.
    presort();
  }
  zeroInt(slot.nodestatus, s.nrnodes);
  zeroDouble(slot.xbestsplit, s.nrnodes);
  zeroInt(slot.nodeclass, s.nrnodes);
  zeroInt(slot.treemap, 2 * static_cast<std::ptrdiff_t>(s.nrnodes));
  zeroInt(varUsed_.get(), s.mdim);
  drawSample();
  if (s.keepInbag) std::copy(jin_.get(), jin_.get() + s.nsample0, g_.inbag + inbagOffset);

  const CaseTable a = CaseTable::byVariable(a_.get(), s.nsample);
  int nuse = 0;
  restrictToSample(CaseTable::byVariable(at_.get(), s.nsample), a, &nuse, s.nsample, s.mdim, g_.cat,
                   s.maxcat, ncase_.get(), jin_.get());
  growTreeIn(a, CaseTable::byVariable(ranks_.get(), s.nsample), g_.cl, g_.cat, &s.maxcat, &s.mdim,
             &s.nsample, &s.nclass, slot.treemap, slot.bestvar, bestsplit_.get(),
             bestsplitnext_.get(), tgini_.get(), slot.nodestatus, nodepop_.get(), nodestart_.get(),
             classpop_.get(), tclasspop_.get(), tclasscat_.get(), ta_.get(), &s.nrnodes,
             idmove_.get(), &s.ndsize, ncase_.get(), &s.mtry, varUsed_.get(), slot.nodeclass,
             treeSize, win_.get(), wr_.get(), wl_.get(), &s.mdim, &nuse, mind_.get());
  // With a capacity of at least 3 the grower always reports the root, so no
  // tree has to be grown again.
  Xtranslate(g_.x, s.mdim, s.nrnodes, s.nsample, slot.bestvar, bestsplit_.get(),
             bestsplitnext_.get(), slot.xbestsplit, slot.nodestatus, g_.cat, *treeSize);

  const std::ptrdiff_t rates = s.nclass + 1;
  if (s.testdat) {
    predictClassTree(g_.xts, s.ntest, s.mdim, slot.treemap, slot.nodestatus, slot.xbestsplit,
                     slot.bestvar, slot.nodeclass, *treeSize, g_.cat, s.nclass, jts_.get(),
                     nodexts_.get(), s.maxcat);
    TestSetError(g_.countts, jts_.get(), g_.clts, g_.outclts, s.ntest, s.nclass, jb,
                 g_.errts + (jb - 1) * rates, s.labelts ? 1 : 0, nclts_.get(), g_.cut);
  }
  listOutOfBagCases();
  predictTrainingCases(slot, *treeSize);
  recordOutOfBagVotes();
  oob(s.nsample, s.nclass, jin_.get(), g_.cl, jtr_.get(), jerr_.get(), g_.counttr, out_.get(),
      g_.errtr + (jb - 1) * rates, g_.outcl, g_.cut);
  if (jb % s.trace == 0) printProgress(jb);
  if (s.imp) importanceStep(slot, *treeSize);
  if (s.iprox) proximityStep();
}

void Trainer::finishImportance() {
  const int mdim = s_.mdim;
  const int nclass = s_.nclass;
  for (int m = 0; m < mdim; ++m) tgini_[m] /= s_.ntree;
  if (!s_.imp) {
    std::copy(tgini_.get(), tgini_.get() + mdim, g_.imprt);
    return;
  }
  for (int m = 0; m < mdim; ++m) {
    if (s_.localImp) {
      for (int n = 0; n < s_.nsample; ++n) g_.impmat[colMajor(m, n, mdim)] /= out_[n];
    }
    for (int k = 0; k <= nclass; ++k) {
      const std::ptrdiff_t cell = colMajor(m, k, mdim);
      const double avg = g_.imprt[cell] / s_.ntree;
      g_.imprt[cell] = avg;
      g_.impsd[cell] = std::sqrt((g_.impsd[cell] / s_.ntree - avg * avg) / s_.ntree);
    }
    g_.imprt[colMajor(m, nclass + 1, mdim)] = tgini_[m];
  }
}

void Trainer::finishProximity() {
  if (!s_.iprox) return;
  const int near = s_.near;
  for (int i = 0; i + 1 < near; ++i) {
    for (int j = i + 1; j < near; ++j) {
      const std::ptrdiff_t upper = colMajor(i, j, near);
      const double pairs = s_.oobprox ? std::max(oobpair_[upper], 1) : s_.ntree;
      const double v = g_.prox[upper] / pairs;
      g_.prox[upper] = v;
      g_.prox[colMajor(j, i, near)] = v;
    }
  }
  for (int i = 0; i < near; ++i) g_.prox[colMajor(i, i, near)] = 1.0;
  if (!s_.testdat) return;
  const int ntest = s_.ntest;
  for (int n = 0; n < ntest; ++n) {
    for (int k = 0; k < ntest + s_.nsample0; ++k) g_.proxts[colMajor(n, k, ntest)] /= s_.ntree;
    g_.proxts[colMajor(n, n, ntest)] = 1.0;
  }
}

void Trainer::printReport() const {
  std::printf("\nmdim %d, nclass %d, nrnodes %d, nsample %d, ntest %d\n", s_.mdim, s_.nclass,
              s_.nrnodes, s_.nsample, s_.ntest);
  std::printf("\noobprox %d, mdim %d, nsample0 %d, Ntree %d, mtry %d, mimp %d", s_.oobprox ? 1 : 0,
              s_.mdim, s_.nsample0, s_.ntree, s_.mtry, s_.mimp);
  std::printf("\nstratify %d, replace %d", s_.stratify ? 1 : 0, s_.replace ? 1 : 0);
  std::printf("\n");
}

void Trainer::run() {
  const int mdim = s_.mdim;
  const int nclass = s_.nclass;
  const std::ptrdiff_t rates = nclass + 1;
  // Class frequencies over all cases, then per-case class weights.
  for (int n = 0; n < s_.nsample; ++n) ++classFreq_[g_.cl[n] - 1];
  normClassWt(g_.cl, s_.nsample, nclass, s_.useWt, g_.classwt, classFreq_.get());
  if (s_.stratify) {
    countStrata();
    for (int j = 0; j < nstrata_; ++j) {
      const int size = strataStart_[j + 1] - strataStart_[j];
      ENGINE_EXPECTS(g_.sampsize[j] <= 0 || (s_.replace ? size > 0 : g_.sampsize[j] <= size));
    }
  }

  if (s_.testdat) zeroDouble(g_.countts, static_cast<std::ptrdiff_t>(nclass) * s_.ntest);
  zeroInt(g_.counttr, static_cast<std::ptrdiff_t>(nclass) * s_.nsample);
  zeroInt(out_.get(), s_.nsample);
  zeroDouble(tgini_.get(), mdim);
  zeroDouble(g_.errtr, rates * s_.ntree);
  if (s_.labelts) {
    for (int n = 0; n < s_.ntest; ++n) ++nclts_[g_.clts[n] - 1];
    zeroDouble(g_.errts, rates * s_.ntree);
  }
  if (s_.imp) {
    zeroDouble(g_.imprt, static_cast<std::ptrdiff_t>(nclass + 2) * mdim);
    zeroDouble(g_.impsd, rates * mdim);
    if (s_.localImp) zeroDouble(g_.impmat, cells());
  }
  if (s_.iprox) {
    zeroDouble(g_.prox, static_cast<std::ptrdiff_t>(s_.nsample0) * s_.nsample0);
    if (s_.testdat) {
      zeroDouble(g_.proxts, static_cast<std::ptrdiff_t>(s_.ntest + s_.nsample0) * s_.ntest);
    }
  }
  presort();
  GetRNGstate();
  if (s_.trace <= s_.ntree) printHeader();

  std::ptrdiff_t idxByNnode = 0;
  std::ptrdiff_t idxByNsample = 0;
  for (int jb = 1; jb <= s_.ntree; ++jb) {
    growOneTree(jb, idxByNnode, idxByNsample);
    if (s_.keepf) idxByNnode += s_.nrnodes;
    if (s_.keepInbag) idxByNsample += s_.nsample0;
    if (s_.verbose) {
      std::time_t currTime = engine::trainingClock(nullptr);
      host::print("tree num %d created at %s", jb - 1, std::ctime(&currTime));
      host::drawnow();
    }
  }

  PutRNGstate();
  finishImportance();
  finishProximity();
  if (s_.trace <= s_.ntree) printReport();
}

}  // namespace

double unif_rand() { return static_cast<double>(randomMT()) / kUniformDivisor; }

void rrand_(double *r) { *r = unif_rand(); }

void oob(int nsample, int nclass, int * /*jin*/, int *cl, int * /*jtr*/, int *jerr, int *counttr,
         int *out, double *errtr, int *jest, double *cutoff) {
  ScratchArray<int> noobcl(nclass);
  const VoteScores scores(1.0, cutoff, nclass);  // every out[n] here is positive
  zeroInt(jerr, nsample);
  zeroDouble(errtr, nclass + 1);
  int noob = 0;
  for (int n = 0; n < nsample; ++n) {
    if (out[n] == 0) continue;
    ++noob;
    ++noobcl[cl[n] - 1];
    decideVote(counttr + colMajor(0, n, nclass), out[n], scores, nclass, jest[n]);
    if (jest[n] != cl[n]) {
      errtr[cl[n]] += 1.0;
      errtr[0] += 1.0;
      jerr[n] = 1;
    }
  }
  // A class without out-of-bag cases divides 0 by 0 and reports NaN.
  errtr[0] /= noob;
  for (int k = 1; k <= nclass; ++k) errtr[k] /= noobcl[k - 1];
}

void TestSetError(double *countts, int *jts, int *clts, int *jet, int ntest, int nclass, int nvote,
                  double *errts, int labelts, int *nclts, double *cutoff) {
  for (int n = 0; n < ntest; ++n) {
    if (jts[n] != 0) countts[colMajor(jts[n] - 1, n, nclass)] += 1.0;
  }
  const VoteScores scores(nvote, cutoff, nclass);
  for (int n = 0; n < ntest; ++n) {
    decideVote(countts + colMajor(0, n, nclass), nvote, scores, nclass, jet[n]);
  }
  if (labelts == 0) return;
  zeroDouble(errts, nclass + 1);
  for (int n = 0; n < ntest; ++n) {
    if (jet[n] != clts[n]) {
      errts[0] += 1.0;
      errts[clts[n]] += 1.0;
    }
  }
  errts[0] /= ntest;
  for (int k = 1; k <= nclass; ++k) errts[k] /= nclts[k - 1];
}

void classRF(double *x, int *dimx, int *cl, int *ncl, int *cat, int *maxcat, int *sampsize,
             int *strata, int *Options, int *ntree, int *nvar, int *ipi, double *classwt,
             double *cut, int *nodesize, int *outcl, int *counttr, double *prox, double *imprt,
             double *impsd, double *impmat, int *nrnodes, int *ndbigtree, int *nodestatus,
             int *bestvar, int *treemap, int *nodeclass, double *xbestsplit, double *errtr,
             int *testdat, double *xts, int *clts, int *nts, double *countts, int *outclts,
             int labelts, double *proxts, double *errts, int *inbag,
             int print_verbose_tree_progression) {
  seedFromClock();
  const Settings s = readSettings(dimx, ncl, Options, *ntree, *nvar, *nodesize, *nrnodes, *maxcat,
                                  *testdat, *nts, labelts, print_verbose_tree_progression, *ipi);
  ENGINE_EXPECTS(s.nrnodes >= forest::kMinNodeCapacity && s.nrnodes % 2 == 1);
  ENGINE_EXPECTS(s.mtry <= s.mdim);
  ENGINE_EXPECTS(!(s.addClass && s.stratify));
  if (!s.stratify) ENGINE_EXPECTS(s.replace ? s.nsample > 0 : sampsize[0] <= s.nsample);

  const Trainer::Arguments args{
      x,       cl,    cat,    sampsize,  strata,
      classwt, cut,   outcl,  counttr,   prox,
      imprt,   impsd, impmat, ndbigtree, {nodestatus, bestvar, treemap, nodeclass, xbestsplit},
      errtr,   xts,   clts,   countts,   outclts,
      proxts,  errts, inbag};
  Trainer trainer(s, args);
  trainer.run();
  std::fflush(stdout);
}

void classForest(int *mdim, int *ntest, int *nclass, int *maxcat, int *nrnodes, int *ntree,
                 double *x, double *xbestsplit, double * /*pid*/, double *cutoff, double *countts,
                 int *treemap, int *nodestatus, int *cat, int *nodeclass, int *jts, int *jet,
                 int *bestvar, int *node, int *treeSize, int *keepPred, int *prox, double *proxMat,
                 int *nodes) {
  const int cases = *ntest;
  const int classes = *nclass;
  const TreeSlot forest{nodestatus, bestvar, treemap, nodeclass, xbestsplit};
  zeroDouble(countts, static_cast<std::ptrdiff_t>(classes) * cases);
  for (int t = 0; t < *ntree; ++t) {
    const TreeSlot slot = forest.at(static_cast<std::ptrdiff_t>(t) * *nrnodes);
    int *treeClasses = jts + (*keepPred != 0 ? static_cast<std::ptrdiff_t>(t) * cases : 0);
    int *treeNodes = node + (*nodes != 0 ? static_cast<std::ptrdiff_t>(t) * cases : 0);
    predictClassTree(x, cases, *mdim, slot.treemap, slot.nodestatus, slot.xbestsplit, slot.bestvar,
                     slot.nodeclass, treeSize[t], cat, classes, treeClasses, treeNodes, *maxcat);
    // A leaf without a class (0) casts no vote.
    for (int n = 0; n < cases; ++n) {
      if (treeClasses[n] != 0) countts[colMajor(treeClasses[n] - 1, n, classes)] += 1.0;
    }
    if (*prox != 0) computeProximity(proxMat, 0, treeNodes, nullptr, nullptr, cases);
  }
  const VoteScores scores(*ntree, cutoff, classes);
  for (int n = 0; n < cases; ++n) {
    decideVote(countts + colMajor(0, n, classes), *ntree, scores, classes, jet[n]);
  }
  if (*prox == 0) return;
  for (int p = 0; p < cases; ++p) {
    for (int q = p + 1; q < cases; ++q) {
      proxMat[colMajor(p, q, cases)] /= *ntree;
      proxMat[colMajor(q, p, cases)] = proxMat[colMajor(p, q, cases)];
    }
    proxMat[colMajor(p, p, cases)] = 1.0;
  }
}
