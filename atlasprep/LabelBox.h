// The box of labelled voxel indices that Bounding accumulates over a list of
// label maps, and its widening into a region.
//
// Before the first labelled voxel the box shows the start values 10000 (every
// minimum) and -10000 (every maximum); an empty list or unlabelled maps thus
// give the region start 10000 - margin, size (-10000 + margin) - (10000 - margin)
// on every axis. The first labelled voxel sets both ends of every axis and later
// ones widen them, so indices beyond +-10000 give the right box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RegionFile.h"

namespace atlasprep {

class LabelBox {
 public:
  explicit LabelBox(unsigned dimension);

  // Counts the voxel at index (one value per axis).
  void include(const std::int64_t *index);

  // Counts every voxel whose value v satisfies low < v < high (single
  // precision, strict; NaN never counts) in a buffer of the given start index
  // and size, stored with axis 0 fastest.
  void scan(const float *voxels, const std::vector<std::int64_t> &start,
            const std::vector<std::uint64_t> &size, float low, float high);

  // The running box: the minima, then the maxima, each followed by a blank,
  // then a newline.
  std::string line() const;

  // The box widened by margin on every side: start = minimum - margin, size =
  // (maximum + margin) - (minimum - margin), the difference of the widened
  // ends. False when a widened end or a size leaves the 32-bit signed range
  // that region files hold.
  bool widened(int margin, Region &region) const;

  // True once a voxel has been counted.
  bool anyCounted() const { return anyCounted_; }

  const std::vector<std::int64_t> &minimum() const { return minimum_; }
  const std::vector<std::int64_t> &maximum() const { return maximum_; }

 private:
  std::vector<std::int64_t> minimum_;
  std::vector<std::int64_t> maximum_;
  bool anyCounted_ = false;
};

}  // namespace atlasprep
