// Regions of voxel indices and their text form, the region file: one line of
// the D start values and then the D sizes, every number followed by one blank
// and the line closed by a newline ("7 7 7 16 16 16 \n" in 3-D). Readers take
// the first D numbers as the start and the next D as the size and ignore the
// rest. Sizes are read as signed numbers so that a negative size is seen and
// refused rather than wrapped to a huge unsigned value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atlasprep {

struct Region {
  std::vector<std::int64_t> start;
  std::vector<std::int64_t> size;
};

enum class RegionFileStatus { kOk, kCannotOpen, kTooFewNumbers, kNegativeSize };

// Reads the first 2 * dimension numbers of the region file at path.
RegionFileStatus readRegionFile(const std::string &path, unsigned dimension, Region &region);

// The message for a region file that could not be used (status other than kOk).
std::string regionFileProblem(RegionFileStatus status, const std::string &path, unsigned dimension);

// The region file line: "s0 s1 [s2] n0 n1 [n2] \n".
std::string formatRegionLine(const Region &region);

// A readable form for messages: "start (7, 7, 7) size (16, 16, 16)".
std::string describeRegion(const Region &region);

// True when every size is at least 1 and the region lies inside the bounds
// (start >= boundsStart and start + size <= boundsStart + boundsSize on every
// axis). The arithmetic cannot overflow whatever the numbers.
bool regionInside(const Region &region, const std::vector<std::int64_t> &boundsStart,
                  const std::vector<std::uint64_t> &boundsSize);

// The number of voxels of a region that regionInside accepted for some bounds.
std::uint64_t regionVoxelCount(const Region &region);

}  // namespace atlasprep
