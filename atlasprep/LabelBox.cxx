// Accumulation of the labelled-voxel box, one row (axis 0) at a time.
#include "LabelBox.h"

#include <sstream>

#include "IntegerRange.h"

namespace atlasprep {

namespace {

constexpr std::int64_t kMinimumStart = 10000;
constexpr std::int64_t kMaximumStart = -10000;

}  // namespace

LabelBox::LabelBox(unsigned dimension)
    : minimum_(dimension, kMinimumStart), maximum_(dimension, kMaximumStart) {}

void LabelBox::include(const std::int64_t *index) {
  for (std::size_t axis = 0; axis < minimum_.size(); ++axis) {
    if (!anyCounted_ || index[axis] < minimum_[axis]) minimum_[axis] = index[axis];
    if (!anyCounted_ || index[axis] > maximum_[axis]) maximum_[axis] = index[axis];
  }
  anyCounted_ = true;
}

void LabelBox::scan(const float *voxels, const std::vector<std::int64_t> &start,
                    const std::vector<std::uint64_t> &size, float low, float high) {
  const std::size_t dimension = start.size();
  for (const auto length : size) {
    if (length == 0) return;
  }
  const std::uint64_t rowLength = size[0];
  std::vector<std::int64_t> index(start);
  const auto counts = [low, high](float value) { return low < value && value < high; };
  for (const float *row = voxels;; row += rowLength) {
    // Only the first and last labelled voxel of a row can move the box.
    std::uint64_t first = 0;
    while (first < rowLength && !counts(row[first])) ++first;
    if (first < rowLength) {
      std::uint64_t last = rowLength - 1;
      while (!counts(row[last])) --last;
      index[0] = start[0] + static_cast<std::int64_t>(first);
      include(index.data());
      index[0] = start[0] + static_cast<std::int64_t>(last);
      include(index.data());
    }
    // Next row: advance the index on axes 1.. like an odometer.
    std::size_t axis = 1;
    while (axis < dimension &&
           ++index[axis] == start[axis] + static_cast<std::int64_t>(size[axis])) {
      index[axis] = start[axis];
      ++axis;
    }
    if (axis >= dimension) return;
  }
}

std::string LabelBox::line() const {
  std::ostringstream text;
  for (const auto value : minimum_) text << value << ' ';
  for (const auto value : maximum_) text << value << ' ';
  text << '\n';
  return text.str();
}

bool LabelBox::widened(int margin, Region &region) const {
  region.start.clear();
  region.size.clear();
  for (std::size_t axis = 0; axis < minimum_.size(); ++axis) {
    // Indices come from image buffers, far inside the 64-bit range, so these
    // sums cannot overflow.
    const std::int64_t low = minimum_[axis] - margin;
    const std::int64_t high = maximum_[axis] + margin;
    const std::int64_t size = high - low;
    if (!inToolIntegerRange(low) || !inToolIntegerRange(high) || !inToolIntegerRange(size)) {
      return false;
    }
    region.start.push_back(low);
    region.size.push_back(size);
  }
  return true;
}

}  // namespace atlasprep
