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

#include "classTree.h"
#include "engine_contract.h"
#include "forest_layout.h"
#include "host.h"
#include "interrupt.h"
#include "options_layout.h"
#include "rfutils.h"
#include "scratch.h"
#include "tie_break.h"
#include "training_clock.h"
#include "tree_stages.h"
#include "twister.h"

using forest::colMajor;
using forest::TreeSlot;

namespace engine {
CalendarClock trainingClock = &std::time;
}  // namespace engine

namespace {

using stages::Settings;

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

// Class with the largest score, ties drawn at random (a tie wins when the
// draw exceeds 1/ntie in double precision); `decided` is left alone when no
// class is chosen (every score NaN).
template <typename Count>
void decideVote(const Count *votes, double nvote, const VoteScores &scores, int nclass,
                int &decided) {
  decided = arborgrow::chooseLargest(
      nclass, [&](int j) { return scores.of(j, votes[j], nvote); },
      [](int ntie, MersenneTwister &rng) { return rng.uniform() > 1.0 / ntie; }, moduleStream(),
      decided);
}

void seedFromClock() {
  const std::time_t now = engine::trainingClock(nullptr);
  std::srand(static_cast<unsigned>(now));
  const auto r = static_cast<std::uint32_t>(std::rand());
  seedMT(2u * r + 1u);  // modulo 2^32 by unsigned wrap-around
}

Settings readSettings(const int *dimx, const int *ncl, const int *Options, int ntree, int nvar,
                      int nodesize, int nrnodes, int maxcat, int testdat, int nts, int labelts,
                      int verbose, int ipi) {
  Settings s{};
  s.useWt = ipi;
  s.addClass = Options[forest::kAddClass] != 0;
  s.imp = Options[forest::kImportance] != 0;
  s.localImp = Options[forest::kLocalImportance] != 0;
  s.iprox = Options[forest::kProximity] != 0;
  s.oobprox = Options[forest::kOobProximity] != 0;
  s.keepf = Options[forest::kKeepForest] != 0;
  s.replace = Options[forest::kReplace] != 0;
  s.stratify = Options[forest::kStratify] != 0;
  s.keepInbag = Options[forest::kKeepInbag] != 0;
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
  s.trace = Options[forest::kTrace] != 0 ? Options[forest::kTrace] : ntree + 1;
  s.near = s.iprox ? s.nsample0 : 1;
  s.mimp = s.imp ? s.mdim : 1;
  return s;
}

// One training call of the exact path: the caller's arrays, the settings,
// one grower's workspace and the module-wide stream, with the steps of the
// tree loop as methods.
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
  void growOneTree(int jb, std::ptrdiff_t slotOffset, std::ptrdiff_t inbagOffset);
  void recordOutOfBagVotes();
  void proximityStep();
  void printReport() const;

  const Settings s_;
  const Arguments g_;
  MersenneTwister &rng_;
  stages::StrataLists strata_;
  stages::PresortedTables tables_;
  stages::TrainingInputs inputs_;
  stages::TreeWorkspace work_;
  ScratchArray<double> tgini_;
  ScratchArray<int> out_, nodexts_, jerr_, classFreq_, jts_, oobpair_, nclts_;
};

Trainer::Trainer(const Settings &s, const Arguments &args)
    : s_(s),
      g_(args),
      rng_(moduleStream()),
      strata_(s, args.strata),
      tables_(s, args.cat),
      inputs_{args.x, args.cl, args.cat, args.classwt, args.sampsize, &strata_, &tables_},
      work_(s, &strata_, stages::readsUnpartitioned(s, args.cat)),
      tgini_(s.mdim),
      out_(s.nsample),
      nodexts_(s.ntest),
      jerr_(s.nsample),
      classFreq_(s.nclass),
      jts_(s.ntest),
      oobpair_(s.oobprox ? static_cast<std::size_t>(s.near) * s.near : 0),
      nclts_(s.labelts ? s.nclass : 0) {}

// Adds the tree's out-of-bag votes to counttr and out.
void Trainer::recordOutOfBagVotes() {
  stages::countOutOfBagVotes(s_, inputs_, work_);
  for (int i = 0; i < work_.noob; ++i) {
    const int n = work_.oobCases[i];
    const int voted = work_.jtr[n];
    if (voted == 0) continue;
    ++g_.counttr[colMajor(voted - 1, n, s_.nclass)];
    ++out_[n];
  }
}

void Trainer::proximityStep() {
  computeProximity(g_.prox, s_.oobprox ? 1 : 0, work_.nodex.get(), work_.jin.get(), oobpair_.get(),
                   s_.near);
  if (!s_.testdat) return;
  const int ntest = s_.ntest;
  computeProximity(g_.proxts, 0, nodexts_.get(), work_.jin.get(), oobpair_.get(), ntest);
  for (int n = 0; n < ntest; ++n) {
    for (int k = 0; k < s_.near; ++k) {
      if (work_.nodex[k] == nodexts_[n]) g_.proxts[colMajor(n, ntest + k, ntest)] += 1.0;
    }
  }
}

void Trainer::growOneTree(int jb, std::ptrdiff_t slotOffset, std::ptrdiff_t inbagOffset) {
  const Settings &s = s_;
  const TreeSlot slot = g_.forest.at(slotOffset);
  int &treeSize = g_.ndbigtree[jb - 1];

  if (s.addClass) {
    createSyntheticCases(g_.x, s.nsample0, s.nsample, s.mdim, rng_);
    // The synthetic cases changed: their places in the presorted table and
    // their tie-ranks must describe the new values. This draws nothing.
    tables_.build(s, g_.x, g_.cat);
  }
  zeroInt(slot.nodestatus, s.nrnodes);
  zeroDouble(slot.xbestsplit, s.nrnodes);
  zeroInt(slot.nodeclass, s.nrnodes);
  zeroInt(slot.treemap, 2 * static_cast<std::ptrdiff_t>(s.nrnodes));
  stages::drawSample(s, inputs_, work_, rng_);
  if (s.keepInbag) std::copy(work_.jin.get(), work_.jin.get() + s.nsample0, g_.inbag + inbagOffset);
  stages::growSampledTree(s, inputs_, work_, slot, treeSize, tgini_.get(), rng_);

  const std::ptrdiff_t rates = s.nclass + 1;
  if (s.testdat) {
    predictClassTree(g_.xts, s.ntest, s.mdim, slot.treemap, slot.nodestatus, slot.xbestsplit,
                     slot.bestvar, slot.nodeclass, treeSize, g_.cat, s.nclass, jts_.get(),
                     nodexts_.get(), s.maxcat);
    TestSetError(g_.countts, jts_.get(), g_.clts, g_.outclts, s.ntest, s.nclass, jb,
                 g_.errts + (jb - 1) * rates, s.labelts ? 1 : 0, nclts_.get(), g_.cut);
  }
  stages::predictTrainingCases(s, inputs_, work_, slot, treeSize, s.iprox);
  recordOutOfBagVotes();
  oob(s.nsample, s.nclass, work_.jin.get(), g_.cl, work_.jtr.get(), jerr_.get(), g_.counttr,
      out_.get(), g_.errtr + (jb - 1) * rates, g_.outcl, g_.cut);
  if (jb % s.trace == 0) stages::printProgressLine(s, jb, g_.errtr, g_.errts);
  if (s.imp) {
    stages::importanceStep(s, inputs_, work_, slot, treeSize, rng_,
                           {g_.imprt, g_.impsd, g_.impmat});
  }
  if (s.iprox) proximityStep();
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
    for (int j = 0; j < strata_.count; ++j) {
      const int size = strata_.start[j + 1] - strata_.start[j];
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
    if (s_.localImp) zeroDouble(g_.impmat, s_.cells());
  }
  if (s_.iprox) {
    zeroDouble(g_.prox, static_cast<std::ptrdiff_t>(s_.nsample0) * s_.nsample0);
    if (s_.testdat) {
      zeroDouble(g_.proxts, static_cast<std::ptrdiff_t>(s_.ntest + s_.nsample0) * s_.ntest);
    }
  }
  tables_.build(s_, g_.x, g_.cat);
  GetRNGstate();
  if (s_.trace <= s_.ntree) stages::printProgressHeader(s_);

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
    engine::stopIfInterrupted();
  }

  PutRNGstate();
  stages::finishImportance(s_, tgini_.get(), out_.get(), g_.imprt, g_.impsd, g_.impmat);
  stages::finishProximity(s_, g_.prox, oobpair_.get(), g_.proxts);
  if (s_.trace <= s_.ntree) printReport();
}

}  // namespace

double unif_rand() { return moduleStream().uniform(); }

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
    engine::stopIfInterrupted();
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
