// Fuzz target: the region-file reader of atlasprep (2-D and 3-D) and the
// bounds check every region passes before it reaches an image. A region the
// reader accepts has non-negative sizes and survives writing and reading
// back unchanged; the bounds check must decide without overflow for any
// numbers (UndefinedBehaviorSanitizer watches the arithmetic).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzInputFile.h"
#include "RegionFile.h"

using atlasprep::Region;
using atlasprep::RegionFileStatus;

namespace {

void checkRegion(const Region &region, unsigned dimension) {
  FUZZ_CHECK(region.start.size() == dimension && region.size.size() == dimension);
  for (const auto size : region.size) FUZZ_CHECK(size >= 0);
  // Written and read back, the region is the same.
  const std::string copyPath = fuzzInputPath() + ".copy";
  std::ofstream(copyPath) << atlasprep::formatRegionLine(region);
  Region copy;
  FUZZ_CHECK(atlasprep::readRegionFile(copyPath, dimension, copy) == RegionFileStatus::kOk);
  FUZZ_CHECK(copy.start == region.start && copy.size == region.size);
  // Bounds at both ends of the index range, and an ordinary image.
  const std::vector<std::vector<std::int64_t>> starts{
      std::vector<std::int64_t>(dimension, 0),
      std::vector<std::int64_t>(dimension, std::numeric_limits<std::int64_t>::min()),
      std::vector<std::int64_t>(dimension, std::numeric_limits<std::int64_t>::max())};
  const std::vector<std::vector<std::uint64_t>> sizes{
      std::vector<std::uint64_t>(dimension, 256),
      std::vector<std::uint64_t>(dimension, std::numeric_limits<std::uint64_t>::max())};
  for (const auto &boundsStart : starts) {
    for (const auto &boundsSize : sizes) {
      if (atlasprep::regionInside(region, boundsStart, boundsSize)) {
        atlasprep::regionVoxelCount(region);
        for (unsigned axis = 0; axis < dimension; ++axis) {
          FUZZ_CHECK(region.size[axis] >= 1 && region.start[axis] >= boundsStart[axis]);
        }
      }
    }
  }
  atlasprep::describeRegion(region);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string &path = writeFuzzInput(data, size);
  for (const unsigned dimension : {2u, 3u}) {
    Region region;
    const RegionFileStatus status = atlasprep::readRegionFile(path, dimension, region);
    if (status == RegionFileStatus::kOk) {
      checkRegion(region, dimension);
    } else {
      FUZZ_CHECK(!atlasprep::regionFileProblem(status, path, dimension).empty());
    }
  }
  return 0;
}
