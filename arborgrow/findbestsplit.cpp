// Split search (see findbestsplit.h). Numeric candidates walk the node's
// presorted range once, updating the sums of squares in constant time per
// case; ties of the criterion are broken at random with the single-precision
// quotient 1/ntie.
#include "findbestsplit.h"

#include <cstddef>
#include <utility>

#include "classTree.h"
#include "forest_layout.h"
#include "rfutils.h"
#include "scratch.h"
#include "sorted_cases.h"
#include "tie_break.h"
#include "twister.h"

using forest::colMajor;
using forest::kMaxCategories;
using forest::kNumericVariable;

namespace arborgrow {

namespace {

// Start of the running best score and weight floor of a numeric cut: the
// single-precision values of -1e25 and 1e-5.
constexpr double kInitialCritmax = static_cast<double>(-1.0e25f);
constexpr double kNumericWeightFloor = static_cast<double>(1.0e-5f);
// A final best below this means no candidate was accepted.
constexpr double kNoSplitBound = -1.0e10;
// Categorical search: all partitions up to this many categories, otherwise
// this many random ones.
constexpr int kNcmax = 10;
constexpr int kNcsplit = 512;

constexpr int kTwoClasses = 2;

// The working state shared by the candidates of one node.
struct NodeSearch {
  const SampleTables &sample;
  double *tclasspop;
  int nclass;
  std::ptrdiff_t first;  // 0-based positions
  std::ptrdiff_t last;
  double parentNum;
  double parentDen;
  double critmax;
  int nbest;
  int splitvar;
  int bestUpdates;  // times a candidate became the best
  MersenneTwister &rng;
};

// A cut after position p (0-based) of variable m scoring crit: a new best,
// or a tie of the best that a draw may take.
inline void considerCut(NodeSearch &s, int m, std::ptrdiff_t p, double crit, int &ntie) {
  if (crit > s.critmax) {
    s.critmax = crit;
    s.nbest = static_cast<int>(p) + 1;
    s.splitvar = m + 1;
    ++s.bestUpdates;
    // The tie draw that follows every new best can only choose this cut
    // again: its value does not matter, only that it is taken.
    ++ntie;
    s.rng.skip(1);
  } else if (crit == s.critmax) {
    ++ntie;
    if (tieDrawWins(ntie, s.rng)) {
      s.critmax = crit;
      s.nbest = static_cast<int>(p) + 1;
      s.splitvar = m + 1;
      ++s.bestUpdates;
    }
  }
}

// Twice a class's weight left of the cut and minus twice its weight right
// of it, side by side, so that one vector operation updates both (each lane
// rounds as the scalar operation would; doubling is exact, so the doubled
// sums round as the plain ones). Aligned as a double, since the scratch
// arrays holding them are.
typedef double SidePair __attribute__((vector_size(16), aligned(alignof(double))));

// `run` holds the node's cases in the order of variable m, entry i at
// cases[i * stride] (stride 1 when FixedStride is 1), each entry's case
// number in the bits of caseMask; rankAt(i, n, entry) gives a key of run
// entry i, case n (0-based), that orders as its tie-rank. It walks the run by
// entry with the node's bounds in registers and indexes by unsigned case and
// class numbers (no sign extensions).
template <int FixedStride, typename RankAt>
void scanCuts(NodeSearch &s, int m, CaseRun run, int caseMask, RankAt rankAt, SidePair *sides) {
  for (int j = 0; j < s.nclass; ++j) sides[j] = SidePair{0.0, -2.0 * s.tclasspop[j]};
  SidePair nums = {0.0, s.parentNum};
  SidePair dens = {0.0, s.parentDen};
  const SidePair flipRight = {1.0, -1.0};
  int ntie = 1;
  const int *cl = s.sample.cl;
  const double *win = s.sample.win;
  const int *cases = run.cases;
  const std::ptrdiff_t step = FixedStride != 0 ? FixedStride : run.stride;
  const auto mask = static_cast<unsigned>(caseMask);
  const std::ptrdiff_t first = s.first;  // entry i is position first + i
  const std::ptrdiff_t cuts = s.last - s.first;
  // The case after entry i and its tie-rank are carried to the next entry.
  std::size_t nextCase = caseIndexOf(cases[0], mask);
  int nextRank = rankAt(0, nextCase, cases[0]);
  for (std::ptrdiff_t i = 0; i < cuts; ++i) {
    const std::size_t n = nextCase;
    const int caseRank = nextRank;
    const int nextEntry = cases[(i + 1) * step];
    nextCase = caseIndexOf(nextEntry, mask);
    nextRank = rankAt(i + 1, nextCase, nextEntry);
    const double u = win[n];
    const std::size_t j = std::size_t{static_cast<unsigned>(cl[n])} - 1;
    const SidePair uu = {u, u};
    // (2 wl + u, u - 2 wr) times u: the changes of the two sums of squares.
    const SidePair side = sides[j];
    nums += (side + uu) * uu;
    sides[j] = side + (uu + uu);
    dens += uu * flipRight;
    if (!(caseRank < nextRank)) continue;
    if (!(dens[0] > kNumericWeightFloor && dens[1] > kNumericWeightFloor)) continue;
    const SidePair quotients = nums / dens;  // both sides' divisions in one instruction
    considerCut(s, m, first + i, quotients[0] + quotients[1], ntie);
  }
}

template <typename RankAt>
void scanRun(NodeSearch &s, int m, CaseRun run, int caseMask, RankAt rankAt, SidePair *sides) {
  if (run.stride == 1) {
    scanCuts<1>(s, m, run, caseMask, rankAt, sides);
  } else {
    scanCuts<0>(s, m, run, caseMask, rankAt, sides);
  }
}

// Sorted runs carry their tie-ranks and plain cases; packed rows carry them
// in the entries; otherwise they are looked up in the tie-rank table.
void scanNumeric(NodeSearch &s, int m, CaseRun run, SidePair *sides) {
  if (run.ranks != nullptr) {
    const int *ranks = run.ranks;
    scanRun(
        s, m, run, -1, [ranks](std::ptrdiff_t i, std::size_t, int) { return ranks[i]; }, sides);
    return;
  }
  const CaseEntries entries = s.sample.entries;
  if (entries.packed()) {
    // An entry with its case bits set orders as its tie-rank does, and
    // costs no shift.
    const int caseMask = entries.caseMask;
    scanRun(
        s, m, run, caseMask,
        [caseMask](std::ptrdiff_t, std::size_t, int entry) { return entry | caseMask; }, sides);
    return;
  }
  const int *rank = s.sample.ranks.row(m);  // case n at rank[n * rankStride]
  const std::ptrdiff_t rankStride = s.sample.ranks.caseStride;
  scanRun(
      s, m, run, -1,
      [rank, rankStride](std::ptrdiff_t, std::size_t n, int) { return rank[n * rankStride]; },
      sides);
}

// wl and wr serve as the class-weight scratch of the categorical scorers.
void searchCategorical(NodeSearch &s, int m, const GrowSettings &settings,
                       const GrowScratch &scratch) {
  const std::ptrdiff_t nclass = s.nclass;
  double *tclasscat = scratch.tclasscat;
  for (std::ptrdiff_t i = 0; i < nclass * kMaxCategories; ++i) tclasscat[i] = 0.0;
  for (std::ptrdiff_t p = s.first; p <= s.last; ++p) {
    const std::ptrdiff_t n = s.sample.ncase[p] - 1;
    const int category = s.sample.order.at(m, n) - 1;
    tclasscat[colMajor(s.sample.cl[n] - 1, category, nclass)] += s.sample.win[n];
  }
  const int lcat = settings.cat[m];
  double catCount[kMaxCategories] = {};
  int weighted = 0;
  for (int l = 0; l < lcat; ++l) {
    for (int j = 0; j < s.nclass; ++j) catCount[l] += tclasscat[colMajor(j, l, nclass)];
    if (catCount[l] > 0.0) ++weighted;
  }
  if (weighted <= 1) return;
  int nhit = 0;
  if (s.nclass == kTwoClasses && lcat > kNcmax) {
    catmaxbIn(s.parentDen, tclasscat, s.tclasspop, s.nclass, lcat, s.nbest, s.critmax, nhit,
              catCount, scratch.wl, scratch.wr);
  } else {
    catmaxIn(s.parentDen, tclasscat, s.tclasspop, s.nclass, lcat, s.nbest, s.critmax, nhit, kNcmax,
             kNcsplit, scratch.wl, s.rng);
  }
  if (nhit == 1) s.splitvar = m + 1;
}

}  // namespace

void findbestsplit_(int *a, int *b, int *cl, int *mdim, int * /*nsample*/, int *nclass, int *cat,
                    int * /*maxcat*/, int *ndfirst, int *ndlast, double *tclasspop,
                    double *tclasscat, int *splitvar, double *splitdec, int *nbest, int *ncase,
                    int *splitstat, int *mtry, double *win, double *wr, double *wl, int *ncand,
                    int *mind) {
  const GrowSettings settings{cat, 0, *mdim, *nclass, 0, 0, *mtry, *ncand};
  const SampleTables sample{
      CaseTable::columnMajor(a, *mdim), CaseTable::columnMajor(b, *mdim), cl, win, ncase, 0};
  GrowScratch scratch{};
  scratch.tclasscat = tclasscat;
  scratch.wr = wr;
  scratch.wl = wl;
  scratch.mind = mind;
  ScratchArray<int> drawnAt(static_cast<std::size_t>(*mtry));
  scratch.drawnAt = drawnAt.get();
  ScratchArray<double> sideSums(2 * static_cast<std::size_t>(*nclass));
  scratch.sideSums = sideSums.get();
  for (int i = 0; i < settings.ncand; ++i) mind[i] = i + 1;
  const NodeRange range{*ndfirst, *ndlast};
  NodeCaseReader reader(sample.order, ncase, nullptr, range);
  const SplitChoice choice = findBestSplit(settings, sample, scratch, range, tclasspop, *splitvar,
                                           *nbest, reader, moduleStream());
  *splitvar = choice.splitvar;
  *splitdec = choice.splitdec;
  *nbest = choice.nbest;
  *splitstat = choice.splitstat;
}

SplitChoice findBestSplit(const GrowSettings &settings, const SampleTables &sample,
                          const GrowScratch &scratch, NodeRange range, double *tclasspop,
                          int splitvar, int nbest, NodeCaseReader &reader, MersenneTwister &rng) {
  NodeSearch s{sample, tclasspop, settings.nclass, range.first - 1, range.last - 1,
               0.0,    0.0,       kInitialCritmax, nbest,           splitvar,
               0,      rng};
  for (int j = 0; j < s.nclass; ++j) {
    s.parentDen += tclasspop[j];
    s.parentNum += tclasspop[j] * tclasspop[j];
  }

  // Candidates are drawn without replacement by swapping the drawn entry of
  // mind to the end of the undrawn part. The swaps are undone in reverse
  // afterwards, which returns mind to 1..ncand in mtry steps instead of
  // ncand: on wide data that refill would cost more than the search.
  int *mind = scratch.mind;
  int *drawnAt = scratch.drawnAt;
  int nv = settings.ncand;
  int draws = 0;
  for (; draws < settings.mtry; ++draws) {
    const int i = scaledDrawIndex(rng.uniform(), nv);
    const int m = mind[i] - 1;
    mind[i] = mind[nv - 1];
    mind[nv - 1] = m + 1;
    drawnAt[draws] = i;
    --nv;
    if (settings.cat[m] == kNumericVariable) {
      const int updatesBefore = s.bestUpdates;
      scanNumeric(s, m, reader.read(m), reinterpret_cast<SidePair *>(scratch.sideSums));
      if (s.bestUpdates != updatesBefore) reader.keepLastAsBest();
    } else {
      searchCategorical(s, m, settings, scratch);
    }
  }
  while (draws > 0) {
    --draws;
    std::swap(mind[drawnAt[draws]], mind[nv]);
    ++nv;
  }

  SplitChoice choice{s.splitvar, s.critmax - s.parentNum / s.parentDen, s.nbest,
                     forest::kSplitFound};
  if (s.critmax < kNoSplitBound || s.splitvar == 0) choice.splitstat = forest::kNoSplit;
  return choice;
}

}  // namespace arborgrow
