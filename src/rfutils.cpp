// Training data preparation and array helpers of the forest engine (see
// rfutils.h). Index arithmetic is 64-bit; int is kept for stored values.
#include "rfutils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "classRF.h"
#include "distinct_sort.h"
#include "forest_layout.h"
#include "scratch.h"
#include "twister.h"

using arborgrow::CaseEntries;
using arborgrow::CaseTable;
using forest::colMajor;
using forest::kNumericVariable;

namespace {

// Quicksort tuning of Singleton's algorithm: the pivot sits at fraction
// `ratio` of the segment, and the fraction cycles through these steps.
constexpr double kInitialPivotRatio = 0.375;
constexpr double kPivotRatioLimit = 0.5898437;
constexpr double kPivotRatioUp = 0.0390625;
constexpr double kPivotRatioDown = 0.21875;
// Variables presorted together: their values are copied out of the data
// matrix in one pass.
constexpr int kPresortBlock = 16;
// Calls for at least this many variables sort distinct values with the radix
// sort. Its scratch (28 bytes a case) and a block then take less memory than
// the variables' two table rows (8 bytes a case each), so no call needs more
// than the tables it fills.
constexpr int kRadixPresortFrom = 32;
// Segments of this many positions or fewer (j - i <= 10) go to insertion sort.
constexpr int kInsertionSortSpan = 10;
// Pending segments; the larger part is always stacked, so ranges below 2^30
// elements never need more.
constexpr int kSortStackSlots = 31;

// The value halfway between the largest value sent left and the smallest
// sent right. The sum is taken first, which gives the exact midpoint
// wherever it does not overflow; two finite values near the double maximum
// would sum to Inf, so there the halves are added instead.
double splitMidpoint(double left, double right) {
  const double sum = left + right;
  if (std::isinf(sum) && std::isfinite(left) && std::isfinite(right)) {
    return left * 0.5 + right * 0.5;
  }
  return sum * 0.5;
}

}  // namespace

void makeA(double *x, int mdim, int nsample, int *cat, int *a, int *b) {
  presortRows(x, mdim, nsample, cat, CaseTable::columnMajor(a, mdim),
              CaseTable::columnMajor(b, mdim), 0, mdim);
}

void presortRows(const double *x, int mdim, int nsample, const int *cat, const CaseTable &order,
                 const CaseTable &ranks, int firstVar, int endVar,
                 const engine::StopRequest *stop) {
  // The values of a block of variables are copied out case by case, so that
  // x (a case's variables side by side) is read a cache line at a time
  // rather than one line per value.
  const std::ptrdiff_t cases = nsample;
  const int blockRows = std::min(kPresortBlock, endVar - firstVar);
  const bool radix = endVar - firstVar >= kRadixPresortFrom;
  const std::ptrdiff_t radixCases = radix ? cases : 0;
  ScratchArray<double> block(static_cast<std::size_t>(std::max(blockRows, 0)) * cases);
  ScratchArray<int> index(nsample);
  ScratchArray<std::uint64_t> keys(radixCases), spareKeys(radixCases);
  ScratchArray<int> positions(radixCases), sparePositions(radixCases);
  const DistinctSortScratch distinct{keys.get(), spareKeys.get(), positions.get(),
                                     sparePositions.get()};
  for (int first = firstVar; first < endVar; first += kPresortBlock) {
    const int count = std::min(kPresortBlock, endVar - first);
    for (std::ptrdiff_t n = 0; n < cases; ++n) {
      const double *values = x + colMajor(first, n, mdim);
      for (int b = 0; b < count; ++b) block[b * cases + n] = values[b];
    }
    for (int b = 0; b < count; ++b) {
      engine::abandonIfStopping(stop);
      const int m = first + b;
      double *values = block.get() + b * cases;
      if (cat[m] != kNumericVariable) {
        for (std::ptrdiff_t n = 0; n < cases; ++n) order.at(m, n) = static_cast<int>(values[n]);
        continue;
      }
      for (int n = 0; n < nsample; ++n) index[n] = n + 1;
      if (!radix || !sortDistinct(values, index.get(), cases, distinct)) {
        // Both sort arrays are addressed 1-based by R_qsort_I from their first element.
        R_qsort_I(values, index.get(), 1, nsample);
      }
      for (int p = 0; p < nsample - 1; ++p) {
        const int c1 = index[p] - 1;
        const int c2 = index[p + 1] - 1;
        order.at(m, p) = c1 + 1;
        if (p == 0) ranks.at(m, c1) = 1;
        const int rank = ranks.at(m, c1);
        ranks.at(m, c2) = values[p + 1] > values[p] ? rank + 1 : rank;
      }
      if (nsample > 0) order.at(m, nsample - 1) = index[nsample - 1];
    }
  }
}

void modA(int *a, int *nuse, int nsample, int mdim, int *cat, int maxcat, int *ncase, int *jin) {
  const CaseTable table = CaseTable::columnMajor(a, mdim);
  restrictToSample(table, table, nuse, nsample, mdim, cat, maxcat, ncase, jin);
}

void restrictToSample(const CaseTable &from, const CaseTable &a, int *nuse, int nsample, int mdim,
                      const int *cat, int maxcat, int *ncase, const int *jin, CaseEntries entries) {
  // The in-bag flags as bytes, which stay in the first-level cache while
  // every row looks its cases up at random.
  ScratchArray<unsigned char> inBagByte(static_cast<std::size_t>(nsample));
  int inBag = 0;
  for (int n = 0; n < nsample; ++n) {
    inBagByte[n] = jin[n] != 0 ? 1 : 0;
    inBag += inBagByte[n];
  }
  *nuse = inBag;
  const bool inPlace = from.data == a.data;
  for (int m = 0; m < mdim; ++m) {
    const int *source = from.row(m);  // element p of a row at row[p * stride]
    const std::ptrdiff_t sourceStride = from.caseStride;
    int *row = a.row(m);
    const std::ptrdiff_t stride = a.caseStride;
    if (cat[m] != kNumericVariable) {
      if (!inPlace) {
        for (std::ptrdiff_t n = 0; n < nsample; ++n) row[n * stride] = source[n * sourceStride];
      }
      continue;
    }
    // Every entry read is written at the write position, which advances only
    // for an in-bag case: an out-of-bag entry is overwritten by the next
    // in-bag one, and there is one as long as fewer than inBag are written.
    // The row is a permutation of all cases, so the reads stay inside it; in
    // place, the write position never passes the read position.
    std::ptrdiff_t write = 0;
    const auto caseMask = static_cast<unsigned>(entries.caseMask);
    for (std::ptrdiff_t read = 0; write < inBag; ++read) {
      const int n = source[read * sourceStride];
      row[write * stride] = n;
      write += inBagByte[arborgrow::caseIndexOf(n, caseMask)];
    }
  }
  if (maxcat > 1) {
    int listed = 0;
    for (int n = 0; n < nsample && listed < inBag; ++n) {
      if (jin[n] != 0) ncase[listed++] = n + 1;
    }
  }
}

void Xtranslate(double *x, int mdim, int /*nrnodes*/, int /*nsample*/, int *bestvar, int *bestsplit,
                int *bestsplitnext, double *xbestsplit, int *nodestatus, int *cat, int treeSize) {
  for (int k = 0; k < treeSize; ++k) {
    if (nodestatus[k] != forest::kInternalNode) continue;
    const int m = bestvar[k] - 1;
    if (cat[m] == kNumericVariable) {
      const double left = x[colMajor(m, bestsplit[k] - 1, mdim)];
      const double right = x[colMajor(m, bestsplitnext[k] - 1, mdim)];
      xbestsplit[k] = splitMidpoint(left, right);
    } else {
      xbestsplit[k] = static_cast<double>(bestsplit[k]);
    }
  }
}

void createClass(double *x, int realN, int totalN, int mdim) {
  createSyntheticCases(x, realN, totalN, mdim, moduleStream());
}

void createSyntheticCases(double *x, int realN, int totalN, int mdim, MersenneTwister &rng) {
  for (int n = realN; n < totalN; ++n) {
    for (int m = 0; m < mdim; ++m) {
      const int k = scaledDrawIndex(rng.uniform(), realN);
      x[colMajor(m, n, mdim)] = x[colMajor(m, k, mdim)];
    }
  }
}

void normClassWt(int * /*cl*/, int nsample, int nclass, int useWt, double *classwt,
                 int *classFreq) {
  if (nclass <= 0) return;
  if (useWt != 0) {
    double sumwt = 0.0;
    for (int j = 0; j < nclass; ++j) sumwt += classwt[j];
    for (int j = 0; j < nclass; ++j) classwt[j] /= sumwt;
  } else {
    for (int j = 0; j < nclass; ++j) {
      classwt[j] = static_cast<double>(classFreq[j]) / nsample;
    }
  }
  for (int j = 0; j < nclass; ++j) {
    classwt[j] = classFreq[j] != 0 ? nsample * classwt[j] / classFreq[j] : 0.0;
  }
}

void R_qsort_I(double *v, int *I, int i, int j) {
  // Shift both arrays so that position 1 is their first element.
  --v;
  --I;
  int lowerStack[kSortStackSlots + 2];
  int upperStack[kSortStackSlots + 2];
  const int leftEnd = i;
  double ratio = kInitialPivotRatio;
  int depth = 1;  // 1 = empty stack
  int k;
  int l;
  int savedIndex;
  double pivot;

  auto swap = [&](int p, int q) {
    const double value = v[p];
    v[p] = v[q];
    v[q] = value;
    const int index = I[p];
    I[p] = I[q];
    I[q] = index;
  };

segment_start:
  if (i >= j) goto pop_segment;
  if (ratio < kPivotRatioLimit) {
    ratio += kPivotRatioUp;
  } else {
    ratio -= kPivotRatioDown;
  }

partition : {
  const int q = i + static_cast<int>((j - i) * ratio);
  pivot = v[q];
  if (v[i] > pivot) {
    swap(i, q);
    pivot = v[q];
  }
  if (v[j] < pivot) {
    swap(j, q);
    pivot = v[q];
    if (v[i] > pivot) {
      swap(i, q);
      pivot = v[q];
    }
  }
  k = i;
  l = j;
  for (;;) {
    do --l;
    while (v[l] > pivot);
    do ++k;
    while (v[k] < pivot);
    if (k > l) break;
    swap(k, l);
  }
  ++depth;
  if (l - i <= j - k) {
    lowerStack[depth] = k;
    upperStack[depth] = j;
    j = l;
  } else {
    lowerStack[depth] = i;
    upperStack[depth] = l;
    i = k;
  }
}

short_segment:
  if (j - i > kInsertionSortSpan) goto partition;
  if (i == leftEnd) goto segment_start;
  // Straight insertion; the element before position i is no greater than any
  // element of the segment and stops every move.
  for (int p = i; p < j; ++p) {
    pivot = v[p + 1];
    savedIndex = I[p + 1];
    if (!(v[p] > pivot)) continue;
    int t = p;
    do {
      v[t + 1] = v[t];
      I[t + 1] = I[t];
      --t;
    } while (pivot < v[t]);
    v[t + 1] = pivot;
    I[t + 1] = savedIndex;
  }

pop_segment:
  if (depth == 1) return;
  i = lowerStack[depth];
  j = upperStack[depth];
  --depth;
  goto short_segment;
}

void zeroInt(int *x, std::ptrdiff_t length) {
  for (std::ptrdiff_t i = 0; i < length; ++i) x[i] = 0;
}

void zeroDouble(double *x, std::ptrdiff_t length) {
  for (std::ptrdiff_t i = 0; i < length; ++i) x[i] = 0.0;
}

void permuteOOB(int m, double *x, int *in, int nsample, int mdim) {
  ScratchArray<double> row(nsample);
  ScratchArray<double> shuffled(nsample);
  for (int n = 0; n < nsample; ++n) row[n] = x[colMajor(m, n, mdim)];
  shuffleOutOfBag(row.get(), in, nsample, shuffled.get(), moduleStream());
  for (int n = 0; n < nsample; ++n) x[colMajor(m, n, mdim)] = row[n];
}

void shuffleOutOfBag(double *row, const int *in, int nsample, double *scratch,
                     MersenneTwister &rng) {
  int nOOB = 0;
  for (int n = 0; n < nsample; ++n) {
    if (in[n] == 0) scratch[nOOB++] = row[n];
  }
  for (int last = nOOB; last >= 1; --last) {
    const int k = scaledDrawIndex(rng.uniform(), last);
    const double value = scratch[last - 1];
    scratch[last - 1] = scratch[k];
    scratch[k] = value;
  }
  int taken = 0;
  for (int n = 0; n < nsample; ++n) {
    if (in[n] == 0) row[n] = scratch[taken++];
  }
}

void computeProximity(double *prox, int oobprox, int *node, int *inbag, int *oobpair, int n) {
  for (std::ptrdiff_t i = 0; i + 1 < n; ++i) {
    for (std::ptrdiff_t j = i + 1; j < n; ++j) {
      const std::ptrdiff_t upper = colMajor(i, j, n);
      const std::ptrdiff_t lower = colMajor(j, i, n);
      if (oobprox != 0) {
        if (inbag[i] <= 0 && inbag[j] <= 0) continue;
        oobpair[upper] += 1;
        oobpair[lower] += 1;
      }
      if (node[i] == node[j]) {
        prox[upper] += 1.0;
        prox[lower] += 1.0;
      }
    }
  }
}

int pack(int nBits, int *bits) {
  std::uint32_t word = 0;
  const int count = nBits < forest::kMaxCategories ? nBits : forest::kMaxCategories;
  for (int i = 0; i < count; ++i) {
    if (bits[i] != 0) word |= std::uint32_t{1} << i;
  }
  return static_cast<int>(word);
}

void unpack(std::uint32_t word, int *bits) {
  for (int i = 0; word != 0; ++i, word >>= 1) bits[i] = static_cast<int>(word & 1u);
}
