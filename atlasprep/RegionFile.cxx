// Region file reading and writing, and the bounds check every region passes
// before it reaches an image.
#include "RegionFile.h"

#include <fstream>
#include <sstream>

namespace atlasprep {

// Fills region in place, so a failure after the file has opened leaves it partly overwritten; when
// the file cannot be opened, region keeps its old contents. A number too large for 64 bits fails
// extraction like a word does, and is also reported as kTooFewNumbers.
RegionFileStatus readRegionFile(const std::string &path, unsigned dimension, Region &region) {
  std::ifstream in(path);
  if (!in) return RegionFileStatus::kCannotOpen;
  region.start.assign(dimension, 0);
  region.size.assign(dimension, 0);
  for (auto &value : region.start) {
    if (!(in >> value)) return RegionFileStatus::kTooFewNumbers;
  }
  for (auto &value : region.size) {
    if (!(in >> value)) return RegionFileStatus::kTooFewNumbers;
  }
  // A size of 0 passes here and is refused later by regionInside.
  for (const auto value : region.size) {
    if (value < 0) return RegionFileStatus::kNegativeSize;
  }
  return RegionFileStatus::kOk;
}

std::string regionFileProblem(RegionFileStatus status, const std::string &path,
                              unsigned dimension) {
  switch (status) {
    case RegionFileStatus::kCannotOpen:
      return "Problem reading region file : " + path + "!\n";
    case RegionFileStatus::kTooFewNumbers:
      return "Region file : " + path + " does not hold " + std::to_string(2 * dimension) +
             " whole numbers!\n";
    case RegionFileStatus::kNegativeSize:
      return "Region file : " + path + " holds a negative size!\n";
    case RegionFileStatus::kOk:
      break;
  }
  return std::string();
}

std::string formatRegionLine(const Region &region) {
  std::ostringstream line;
  for (const auto value : region.start) line << value << ' ';
  for (const auto value : region.size) line << value << ' ';
  line << '\n';
  return line.str();
}

namespace {

std::string joinValues(const std::vector<std::int64_t> &values) {
  std::ostringstream text;
  text << '(';
  for (std::size_t axis = 0; axis < values.size(); ++axis) {
    if (axis > 0) text << ", ";
    text << values[axis];
  }
  text << ')';
  return text.str();
}

}  // namespace

std::string describeRegion(const Region &region) {
  return "start " + joinValues(region.start) + " size " + joinValues(region.size);
}

// Both bounds vectors and region.size need at least as many entries as region.start, which sets
// the number of axes; nothing here checks that.
bool regionInside(const Region &region, const std::vector<std::int64_t> &boundsStart,
                  const std::vector<std::uint64_t> &boundsSize) {
  for (std::size_t axis = 0; axis < region.start.size(); ++axis) {
    // Sizes below 1 must be refused before the cast below, which would turn a negative size into a
    // huge one.
    if (region.size[axis] < 1 || region.start[axis] < boundsStart[axis]) return false;
    // Both differences are exact in unsigned 64-bit arithmetic: the first
    // because start >= boundsStart, the second because size <= boundsSize.
    const auto size = static_cast<std::uint64_t>(region.size[axis]);
    // This test keeps the subtraction in the offset comparison from wrapping below zero.
    if (size > boundsSize[axis]) return false;
    const std::uint64_t offset = static_cast<std::uint64_t>(region.start[axis]) -
                                 static_cast<std::uint64_t>(boundsStart[axis]);
    // With bounds starting at 0 and 20 long, a region of size 16 may start at 4 at most: offset 4
    // passes, offset 5 is refused.
    if (offset > boundsSize[axis] - size) return false;
  }
  return true;
}

// The product is not checked for overflow, and a negative size would be cast to a huge factor.
// Sizes 16, 16, 16 give 4096.
std::uint64_t regionVoxelCount(const Region &region) {
  std::uint64_t count = 1;
  for (const auto value : region.size) count *= static_cast<std::uint64_t>(value);
  return count;
}

}  // namespace atlasprep
