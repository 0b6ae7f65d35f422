// Reading a node's cases in the presorted order of a variable (see
// sorted_cases.h).
#include "sorted_cases.h"

#include <algorithm>
#include <utility>

namespace arborgrow {

namespace {

// Below this many records a comparison sort beats the radix sort's bucket
// passes.
constexpr std::ptrdiff_t kRadixSortFrom = 192;
constexpr int kDigitBits = 8;
constexpr int kBuckets = 1 << kDigitBits;
constexpr int kKeyShift = 32;  // a record holds its key in the high half
constexpr std::uint64_t kIndexMask = 0xFFFFFFFFu;

// Sorts records[0..count) by their keys (the high halves, all below `bound`)
// ascending, least significant digit first, through `spare` (count
// entries); the sorted records end in records or in spare, whichever is
// returned. Equal keys do not occur.
std::uint64_t *radixSort(std::uint64_t *records, std::uint64_t *spare, std::ptrdiff_t count,
                         int bound) {
  constexpr int kMaxDigits = 4;
  int digits = 1;
  while (digits < kMaxDigits && (bound - 1) >> (digits * kDigitBits) != 0) ++digits;
  std::ptrdiff_t counts[kMaxDigits][kBuckets] = {};
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const std::uint64_t key = records[i] >> kKeyShift;
    for (int d = 0; d < digits; ++d) ++counts[d][(key >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  std::uint64_t *from = records;
  std::uint64_t *to = spare;
  for (int d = 0; d < digits; ++d) {
    std::ptrdiff_t start = 0;
    for (std::ptrdiff_t &bucket : counts[d]) {
      const std::ptrdiff_t size = bucket;
      bucket = start;
      start += size;
    }
    const int shift = kKeyShift + d * kDigitBits;
    std::ptrdiff_t *next = counts[d];
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      const std::uint64_t record = from[i];
      to[next[(record >> shift) & (kBuckets - 1)]++] = record;
    }
    std::swap(from, to);
  }
  return from;
}

}  // namespace

NodeCaseReader::NodeCaseReader(const CaseTable &order, const int *ncase,
                               const UnpartitionedReading *reading, NodeRange range)
    : order_(order),
      ncase_(ncase),
      reading_(reading),
      first_(range.first - 1),
      size_(range.last - range.first + 1),
      candidate_(reading != nullptr ? reading->scratch.candidate : nullptr),
      best_(reading != nullptr ? reading->scratch.best : nullptr) {}

CaseRun NodeCaseReader::read(int m) {
  if (reading_ == nullptr) {
    return {order_.row(m) + first_ * order_.caseStride, order_.caseStride, nullptr};
  }
  return sort(m);
}

void NodeCaseReader::keepLastAsBest() {
  if (reading_ != nullptr) std::swap(candidate_, best_);
}

// Positions in the presorted row are unique, so sorting by them restores
// the table's order, ties included. Each record carries its case's index
// within the node, through which the sorted cases and their tie-ranks are
// read from node-sized arrays instead of the tables.
CaseRun NodeCaseReader::sort(int m) const {
  const PresortedSource &presorted = reading_->presorted;
  const ReadingScratch &scratch = reading_->scratch;
  std::uint64_t *records = scratch.records;
  int *nodeRanks = scratch.nodeRanks;
  const int *positions = presorted.positions.row(m);
  const int *ranks = presorted.ranks.row(m);
  const std::ptrdiff_t stride = presorted.positions.caseStride;
  const int *cases = ncase_ + first_;
  for (std::ptrdiff_t i = 0; i < size_; ++i) {
    const std::ptrdiff_t c = cases[i] - 1;
    records[i] = static_cast<std::uint64_t>(positions[c * stride]) << kKeyShift |
                 static_cast<std::uint64_t>(i);
    nodeRanks[i] = ranks[c * stride];
  }
  const std::uint64_t *sorted = records;
  if (size_ < kRadixSortFrom) {
    std::sort(records, records + size_);
  } else {
    sorted = radixSort(records, scratch.spare, size_, presorted.nsample);
  }
  int *out = candidate_;
  int *outRanks = scratch.candidateRanks;
  for (std::ptrdiff_t i = 0; i < size_; ++i) {
    const auto index = static_cast<std::ptrdiff_t>(sorted[i] & kIndexMask);
    out[i] = cases[index];
    outRanks[i] = nodeRanks[index];
  }
  return {out, 1, outRanks};
}

}  // namespace arborgrow
