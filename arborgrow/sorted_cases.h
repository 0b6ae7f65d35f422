// Reading a node's cases in the presorted order of one numeric variable.
//
// Keeping every numeric row of the case table partitioned down to each node
// costs (numeric variables) x (node size) per split, although split search
// reads only mtry rows. On wide data the grower leaves the rows
// unpartitioned instead and sorts a drawn variable's node cases by their
// positions in the presorted table. That gives exactly the order
// partitioning would have left: the presorted order restricted to the
// node's cases, ties in the table's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "case_table.h"
#include "grow_context.h"

namespace arborgrow {

// Trees keep their rows partitioned while
//   numeric variables <= ratio * mtry:
// partitioning streams through every row, while sorting a node's cases costs
// about a cache miss and a radix pass each per drawn variable. Measured with
// bench/engine/wide_bench (n = 10^4, p = 30 ... 1000, mtry = sqrt(p)):
// partitioning wins up to p / mtry = 10, sorting from about 18.
constexpr double kMeasuredPartitionRatio = 13.0;

inline bool readsUnpartitioned(double partitionRatio, int numericCount, int mtry) {
  return numericCount > partitionRatio * mtry;
}

// The presorted table of all nsample cases of a call (out-of-bag included),
// read-only and shared by all trees, each case's position in it and its
// tie-rank. Position and tie-rank of a case are stored side by side, so that
// gathering a node's cases reads both from one cache line.
struct PresortedSource {
  CaseTable order;      // position -> 1-based case, per numeric row
  CaseTable positions;  // 0-based case -> 0-based position in its order row
  CaseTable ranks;      // 0-based case -> tie-rank in its numeric row
  int nsample;
};

// One grower's working arrays for unpartitioned reading.
struct ReadingScratch {
  std::uint64_t *records;  // nsample: (position, index within the node)
  std::uint64_t *spare;    // nsample
  int *nodeRanks;          // nsample: tie-ranks by index within the node
  int *candidate;          // nsample: cases of the variable being scanned
  int *candidateRanks;     // nsample: their tie-ranks
  int *best;               // nsample: cases of the best variable so far
};

// Everything a grower needs to leave rows unpartitioned.
struct UnpartitionedReading {
  PresortedSource presorted;
  ReadingScratch scratch;
};

// The node's cases in the order of one numeric variable: entry i at
// cases[i * stride], for the node's size; their tie-ranks in ranks[i], or
// null when they are read from the tie-rank table by case.
struct CaseRun {
  const int *cases;
  std::ptrdiff_t stride;
  const int *ranks;
};

// The reader of one node during split search. Without unpartitioned reading
// it reads the partitioned rows of the case table in place; otherwise it
// sorts each drawn variable's cases into a buffer and keeps the buffer of
// the best variable so far.
class NodeCaseReader {
 public:
  // `order` is the tree's case table, `ncase` its case list (the node's
  // range holds the node's cases).
  NodeCaseReader(const CaseTable &order, const int *ncase, const UnpartitionedReading *reading,
                 NodeRange range);

  CaseRun read(int m);
  // The run last read holds the best split so far.
  void keepLastAsBest();
  // The best variable's cases when they were sorted into a buffer, else null
  // (they are in its row of the case table).
  const int *bestCases() const { return reading_ != nullptr ? best_ : nullptr; }

 private:
  CaseRun sort(int m) const;

  const CaseTable &order_;
  const int *ncase_;
  const UnpartitionedReading *reading_;
  std::ptrdiff_t first_;  // 0-based
  std::ptrdiff_t size_;
  int *candidate_;
  int *best_;
};

}  // namespace arborgrow
