// A variable-by-case int table of tree growing in either of two layouts:
// entry (m, c) at data[m * variableStride + c * caseStride], with m the
// 0-based variable and c a 0-based position (the case table a) or case (the
// tie-ranks b). The growing routines' own interface passes mdim x nsample
// column-major tables (variableStride 1, caseStride mdim); the training
// driver keeps its tables with each variable's row contiguous (variableStride
// nsample, caseStride 1), so that partitioning a row and scanning a variable
// walk consecutive memory instead of one cache line per entry.
#pragma once

#include <cstddef>

namespace arborgrow {

struct CaseTable {
  int *data;
  std::ptrdiff_t variableStride;
  std::ptrdiff_t caseStride;

  // Column-major mdim x nsample, as the routines' interface passes it.
  static CaseTable columnMajor(int *data, std::ptrdiff_t mdim) { return {data, 1, mdim}; }
  // One contiguous row of nsample entries per variable.
  static CaseTable byVariable(int *data, std::ptrdiff_t nsample) { return {data, nsample, 1}; }

  int *row(std::ptrdiff_t m) const { return data + m * variableStride; }
  int &at(std::ptrdiff_t m, std::ptrdiff_t c) const {
    return data[m * variableStride + c * caseStride];
  }
};

// How the numeric rows of a case table name their cases: each entry is a
// 1-based case number, or, packed, holds the case number in its low
// rankShift bits and the case's tie-rank in the variable above them. A scan
// of a packed row reads each tie-rank with its case instead of looking it
// up at a random place of the tie-rank table. Categorical rows are never
// packed.
struct CaseEntries {
  int rankShift = 0;  // 0: not packed
  int caseMask = -1;  // the bits of an entry that name its case

  // Packed when both a case number and a tie-rank (at most nsample) fit in
  // 15 bits, so that an entry stays a positive int.
  static CaseEntries forCases(int nsample) {
    constexpr int kMaxPackedBits = 15;
    int bits = 0;
    while (bits <= kMaxPackedBits && nsample >> bits != 0) ++bits;
    if (bits == 0 || bits > kMaxPackedBits) return {};
    return {bits, (1 << bits) - 1};
  }

  bool packed() const { return rankShift != 0; }
  int caseOf(int entry) const { return entry & caseMask; }
  int rankOf(int entry) const { return entry >> rankShift; }  // packed entries only
  int pack(int oneBasedCase, int rank) const { return oneBasedCase | rank << rankShift; }
};

// The 0-based case an entry names, its case bits in `caseMask` (all bits
// for plain entries). Widened unsigned to 64 bits before the - 1, so that
// in the hot loops that index with it the - 1 folds into the address.
inline std::size_t caseIndexOf(int entry, unsigned caseMask) {
  return std::size_t{static_cast<unsigned>(entry) & caseMask} - 1;
}

}  // namespace arborgrow
