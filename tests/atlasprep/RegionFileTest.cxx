// Region files (reading, writing, messages) and the overflow-safe bounds check.
#include <gtest/gtest.h>

#include <limits>

#include "RegionFile.h"
#include "TempDirectory.h"

namespace {

using atlasprep::Region;
using atlasprep::RegionFileStatus;
using Values = std::vector<std::int64_t>;

// Largest signed 64-bit value, used below to build regions whose end, computed as start plus size,
// would no longer fit.
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// Each case needs 2 * dimension whole numbers, first the starts and then the sizes. Whatever
// follows them is ignored, so "1 2 3 4 5 6" read with dimension 2 gives start (1, 2) and size (3,
// 4). Zero is a legal size, a negative one is not, and a number beyond 64 bits counts as missing.
TEST(RegionFile, ReadsTheFirstTwoDNumbersAsSignedValues) {
  const struct {
    const char *text;
    unsigned dimension;
    RegionFileStatus status;
    Values start;
    Values size;
  } cases[] = {
      {"7 7 7 16 16 16 \n", 3, RegionFileStatus::kOk, {7, 7, 7}, {16, 16, 16}},
      {"-3\n4\t16 0", 2, RegionFileStatus::kOk, {-3, 4}, {16, 0}},
      {"1 2 3 4 5 6 7 8", 3, RegionFileStatus::kOk, {1, 2, 3}, {4, 5, 6}},
      {"1 2 3 4 5 6 \n", 2, RegionFileStatus::kOk, {1, 2}, {3, 4}},
      {"1 2 3 4 5", 3, RegionFileStatus::kTooFewNumbers, {}, {}},
      {"1 2 x 4", 2, RegionFileStatus::kTooFewNumbers, {}, {}},
      {"1 2 3.5 4", 2, RegionFileStatus::kTooFewNumbers, {}, {}},
      {"1 2 99999999999999999999 4", 2, RegionFileStatus::kTooFewNumbers, {}, {}},
      {"", 2, RegionFileStatus::kTooFewNumbers, {}, {}},
      {"1 2 3 -16 5 6", 3, RegionFileStatus::kNegativeSize, {}, {}},
      {"10000 10000 -20000 -20000 \n", 2, RegionFileStatus::kNegativeSize, {}, {}},
  };
  TempDirectory dir;
  for (const auto &c : cases) {
    Region region;
    const auto status = atlasprep::readRegionFile(dir.write("r.txt", c.text), c.dimension, region);
    EXPECT_EQ(status, c.status) << c.text;
    // Start and size are compared just for kOk; after a failure the test asks nothing of the
    // region's contents.
    if (status == RegionFileStatus::kOk) {
      EXPECT_EQ(region.start, c.start) << c.text;
      EXPECT_EQ(region.size, c.size) << c.text;
    }
  }
  Region region;
  EXPECT_EQ(atlasprep::readRegionFile(dir / "missing.txt", 2, region),
            RegionFileStatus::kCannotOpen);
}

TEST(RegionFile, MessagesNameThePath) {
  EXPECT_EQ(atlasprep::regionFileProblem(RegionFileStatus::kCannotOpen, "r.txt", 3),
            "Problem reading region file : r.txt!\n");
  // The 6 in the message is 2 * 3, derived from the dimension passed as the last argument.
  EXPECT_EQ(atlasprep::regionFileProblem(RegionFileStatus::kTooFewNumbers, "r.txt", 3),
            "Region file : r.txt does not hold 6 whole numbers!\n");
  EXPECT_EQ(atlasprep::regionFileProblem(RegionFileStatus::kNegativeSize, "r.txt", 2),
            "Region file : r.txt holds a negative size!\n");
}

TEST(RegionFile, FormatsOneLineWithABlankAfterEveryNumber) {
  EXPECT_EQ(atlasprep::formatRegionLine({{7, -2, 0}, {16, 0, -20000}}), "7 -2 0 16 0 -20000 \n");
  EXPECT_EQ(atlasprep::describeRegion({{7, -2}, {16, 3}}), "start (7, -2) size (16, 3)");
}

// The bounds cover 0..99 on the first axis and -5..4 on the second. Start 99 with size 1 fits,
// with size 2 it does not. Empty and negative sizes are refused. Start 10 with size kMax64 - 5
// would end past kMax64, so the comparison has to work without forming that signed sum.
TEST(RegionFile, InsideCheckNeverOverflows) {
  const std::vector<std::int64_t> boundsStart{0, -5};
  const std::vector<std::uint64_t> boundsSize{100, 10};
  const struct {
    Region region;
    bool inside;
  } cases[] = {
      {{{0, -5}, {100, 10}}, true},    {{{99, 4}, {1, 1}}, true},
      {{{99, 4}, {2, 1}}, false},      {{{-1, -5}, {1, 1}}, false},
      {{{0, -6}, {1, 1}}, false},      {{{0, -5}, {0, 1}}, false},
      {{{0, -5}, {-1, 1}}, false},     {{{10, -5}, {kMax64 - 5, 1}}, false},
      {{{kMax64, -5}, {1, 1}}, false}, {{{kMax64 - 1, -5}, {kMax64, 1}}, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(atlasprep::regionInside(c.region, boundsStart, boundsSize), c.inside)
        << atlasprep::describeRegion(c.region);
  }
  EXPECT_EQ(atlasprep::regionVoxelCount({{0, 0, 0}, {2, 3, 4}}), 24u);
}

}  // namespace
