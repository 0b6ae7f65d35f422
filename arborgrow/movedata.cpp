// Stable partition of a node's range by the side each case goes to (see
// movedata.h). Each daughter's range stays sorted by every numeric variable,
// so growing never sorts.
#include "movedata.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "forest_layout.h"
#include "scratch.h"

using forest::kMaxCategories;
using forest::kNumericVariable;

namespace arborgrow {

namespace {

// Stable partition of values[first..last] (stride `stride`, or 1 when
// FixedStride is 1) by idmove of the case number each entry names (its bits
// in caseMask): moved cases (1) first. The moved cases are compacted in
// place (their write position never passes the read position); the others
// wait in `buffer` and follow them. The side a case goes to is as good as
// random, so every entry is written to both places and only the matching
// cursor advances: no branch to mispredict. The loop is bound by its
// instruction count, so it is unrolled and each cursor kept in its own
// register.
template <int FixedStride>
void partitionRow(int *values, std::ptrdiff_t stride, std::ptrdiff_t first, std::ptrdiff_t last,
                  const unsigned char *idmove, int caseMask, int *buffer) {
  const std::ptrdiff_t step = FixedStride != 0 ? FixedStride : stride;
  int *kept = values + first * step;
  int *waiting = buffer + first;
  const auto mask = static_cast<unsigned>(caseMask);
  std::ptrdiff_t moved = 0;
  std::ptrdiff_t stayed = 0;
  const std::ptrdiff_t count = last - first + 1;
#pragma GCC unroll 4
  for (std::ptrdiff_t p = 0; p < count; ++p) {
    const int n = kept[p * step];
    const std::ptrdiff_t goesLeft = idmove[caseIndexOf(n, mask)];  // 0 or 1
    kept[moved * step] = n;
    waiting[stayed] = n;
    moved += goesLeft;
    stayed += 1 - goesLeft;
  }
  for (std::ptrdiff_t i = 0; i < stayed; ++i) kept[(moved + i) * step] = waiting[i];
}

// When the right daughter is final only the left one's entries need their
// order: they are compacted to the front of values[first..last], and what
// follows them is left as it was.
template <int FixedStride>
void keepLeftEntries(int *values, std::ptrdiff_t stride, std::ptrdiff_t first, std::ptrdiff_t last,
                     const unsigned char *idmove, int caseMask) {
  const std::ptrdiff_t step = FixedStride != 0 ? FixedStride : stride;
  int *row = values + first * step;
  const auto mask = static_cast<unsigned>(caseMask);
  std::ptrdiff_t moved = 0;
  const std::ptrdiff_t count = last - first + 1;
#pragma GCC unroll 4
  for (std::ptrdiff_t p = 0; p < count; ++p) {
    const int n = row[p * step];
    row[moved * step] = n;
    moved += idmove[caseIndexOf(n, mask)];
  }
}

// When the left daughter is final the right one's entries are compacted to
// the back, walking backwards so that the write position never falls below
// the read position; what precedes them is left as it was.
template <int FixedStride>
void keepRightEntries(int *values, std::ptrdiff_t stride, std::ptrdiff_t first, std::ptrdiff_t last,
                      const unsigned char *idmove, int caseMask) {
  const std::ptrdiff_t step = FixedStride != 0 ? FixedStride : stride;
  int *row = values + first * step;
  const auto mask = static_cast<unsigned>(caseMask);
  std::ptrdiff_t to = last - first;
#pragma GCC unroll 4
  for (std::ptrdiff_t p = last - first; p >= 0; --p) {
    const int n = row[p * step];
    row[to * step] = n;
    to -= 1 - idmove[caseIndexOf(n, mask)];
  }
}

template <int FixedStride>
void partitionForDaughters(int *values, std::ptrdiff_t stride, std::ptrdiff_t first,
                           std::ptrdiff_t last, const unsigned char *idmove, int caseMask,
                           int *buffer, OpenDaughters open) {
  if (open.left && open.right) {
    partitionRow<FixedStride>(values, stride, first, last, idmove, caseMask, buffer);
  } else if (open.left) {
    keepLeftEntries<FixedStride>(values, stride, first, last, idmove, caseMask);
  } else if (open.right) {
    keepRightEntries<FixedStride>(values, stride, first, last, idmove, caseMask);
  }
}

void partitionByMove(int *values, std::ptrdiff_t stride, std::ptrdiff_t first, std::ptrdiff_t last,
                     const unsigned char *idmove, int caseMask, int *buffer,
                     OpenDaughters open = {}) {
  if (stride == 1) {
    partitionForDaughters<1>(values, stride, first, last, idmove, caseMask, buffer, open);
  } else {
    partitionForDaughters<0>(values, stride, first, last, idmove, caseMask, buffer, open);
  }
}

// Positions from..to (0-based) of a numeric split's node that go to one
// daughter (side: 1 left, 0 right): the cases of the split variable's order
// at those positions, splitCases[p * stride] for position first + p, become
// the daughter's case list; with kWeigh their weights are added to its class
// weights in that order.
template <bool kWeigh>
void routeRun(const int *splitCases, std::ptrdiff_t stride, int splitMask, std::ptrdiff_t first,
              std::ptrdiff_t from, std::ptrdiff_t to, unsigned char side, double *weights,
              const SplitRouting &routing, unsigned char *idmove, int *ncase) {
  for (std::ptrdiff_t p = from; p <= to; ++p) {
    const int n = splitCases[(p - first) * stride] & splitMask;
    if (routing.partitionRows) idmove[n - 1] = side;
    ncase[p] = n;
    if constexpr (kWeigh) weights[routing.cl[n - 1] - 1] += routing.win[n - 1];
  }
}

}  // namespace

void myunpack_(int *nBits, int *word, int *icat) {
  std::fill(icat, icat + kMaxCategories, 0);
  const auto bits = static_cast<std::uint32_t>(*word);
  const int count = std::min(std::max(*nBits, 1), kMaxCategories);
  for (int i = 0; i < count; ++i) icat[i] = static_cast<int>((bits >> i) & 1u);
}

void movedata_(int *a, int *ta, int *mdim, int *nsample, int *ndfirst, int *ndlast,
               int * /*idmove*/, int *ncase, int *splitvar, int *cat, int *nbest, int *ndleftlast) {
  const GrowSettings settings{cat, 0, *mdim, 0, 0, 0, 0, 0};
  ScratchArray<unsigned char> sides(static_cast<std::size_t>(*nsample));
  GrowScratch scratch{};
  scratch.ta = ta;
  scratch.idmove = sides.get();
  const CaseTable order = CaseTable::columnMajor(a, *mdim);
  const NodeRange range{*ndfirst, *ndlast};
  *ndleftlast = routeCases(order, settings, scratch, ncase, range, *splitvar, *nbest);
  partitionRows(order, settings, scratch, range, *splitvar);
}

int routeCases(const CaseTable &order, const GrowSettings &settings, const GrowScratch &scratch,
               int *ncase, NodeRange range, int splitvar, int nbest, SplitRouting routing) {
  const int *cat = settings.cat;
  unsigned char *idmove = scratch.idmove;
  // Positions converted to 0-based here.
  const std::ptrdiff_t first = range.first - 1;
  const std::ptrdiff_t last = range.last - 1;
  const int m = splitvar - 1;
  if (cat[m] != kNumericVariable) {
    int icat[kMaxCategories];
    int lcat = cat[m];
    myunpack_(&lcat, &nbest, icat);
    int leftCount = 0;
    for (std::ptrdiff_t p = first; p <= last; ++p) {
      const int n = ncase[p] - 1;
      const bool left = icat[order.at(m, n) - 1] == 1;
      idmove[n] = left ? 1 : 0;
      if (left) ++leftCount;
      // The partition below keeps each daughter's cases in this order.
      if (routing.leftWeights != nullptr) {
        double *weights = left ? routing.leftWeights : routing.rightWeights;
        weights[routing.cl[n] - 1] += routing.win[n];
      }
    }
    partitionByMove(ncase, 1, first, last, idmove, -1, scratch.ta);
    return range.first - 1 + leftCount;
  }
  // The node's cases in the split variable's order: position p at
  // splitCases[(p - first) * stride]; the left daughter's are those up to
  // nbest, and they become the daughters' case lists as they are.
  const int *splitCases = routing.splitCases;
  std::ptrdiff_t stride = 1;
  int splitMask = -1;
  if (splitCases == nullptr) {
    splitCases = order.row(m) + first * order.caseStride;
    stride = order.caseStride;
    splitMask = routing.caseMask;
  }
  const std::ptrdiff_t leftLast = nbest - 1;
  auto routeBoth = [&](auto weigh) {
    constexpr bool kWeigh = decltype(weigh)::value;
    routeRun<kWeigh>(splitCases, stride, splitMask, first, first, leftLast, 1, routing.leftWeights,
                     routing, idmove, ncase);
    routeRun<kWeigh>(splitCases, stride, splitMask, first, leftLast + 1, last, 0,
                     routing.rightWeights, routing, idmove, ncase);
  };
  if (routing.leftWeights != nullptr) {
    routeBoth(std::true_type{});
  } else {
    routeBoth(std::false_type{});
  }
  return nbest;
}

void partitionRows(const CaseTable &order, const GrowSettings &settings, const GrowScratch &scratch,
                   NodeRange range, int splitvar, int caseMask, OpenDaughters open) {
  const int *cat = settings.cat;
  const int m = splitvar - 1;
  const bool numericSplit = cat[m] == kNumericVariable;
  // After a numeric split the split variable's own row is partitioned
  // already: positions first..nbest hold exactly the left cases, in order.
  for (std::ptrdiff_t v = 0; v < settings.mdim; ++v) {
    if (cat[v] != kNumericVariable || (numericSplit && v == m)) continue;
    partitionByMove(order.row(v), order.caseStride, range.first - 1, range.last - 1, scratch.idmove,
                    caseMask, scratch.ta, open);
  }
}

}  // namespace arborgrow
