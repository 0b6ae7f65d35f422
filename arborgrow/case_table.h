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
