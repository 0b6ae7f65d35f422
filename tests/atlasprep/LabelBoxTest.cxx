// The Bounding box accumulator: documented start values, the strict
// threshold band, the difference-of-widened-ends size rule, indices far
// beyond +-10000, and agreement of the row scan with a voxel-by-voxel count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "LabelBox.h"

namespace {

using atlasprep::LabelBox;
using atlasprep::Region;
using Values = std::vector<std::int64_t>;
using Sizes = std::vector<std::uint64_t>;

TEST(LabelBox, NothingCountedKeepsTheStartValues) {
  LabelBox box(2);
  const std::vector<float> zeros(12, 0.0f);
  // With no voxel in the band the lower ends stay at 10000 and the upper ends at -10000, so an
  // empty box is inverted.
  box.scan(zeros.data(), {0, 0}, {4, 3}, 0.5f, 1.5f);
  EXPECT_EQ(box.line(), "10000 10000 -10000 -10000 \n");
  Region region;
  // Margin 3 gives ends 10000 - 3 = 9997 and -10000 + 3 = -9997, and the size is -9997 - 9997 =
  // -19994.
  ASSERT_TRUE(box.widened(3, region));
  EXPECT_EQ(atlasprep::formatRegionLine(region), "9997 9997 -19994 -19994 \n");
}

TEST(LabelBox, CountsOnlyValuesStrictlyInsideTheBand) {
  // 5 x 2 image, row 0: values on and inside the band, row 1: NaN and 1.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Row 0 counts x = 1 and 3, since 0.5 and 1.5 lie on the limits; row 1 counts only x = 2, as
  // every comparison with NaN is false.
  const std::vector<float> voxels{0.5f, 1.0f, 1.5f, 1.0f, 2.0f, nan, nan, 1.0f, nan, 1.5f};
  LabelBox box(2);
  box.scan(voxels.data(), {0, 0}, {5, 2}, 0.5f, 1.5f);
  EXPECT_EQ(box.line(), "1 0 3 1 \n");
}

TEST(LabelBox, SizeIsTheDifferenceOfTheWidenedEnds) {
  LabelBox single(2);
  const Values five{5, 5};
  single.include(five.data());
  Region region;
  ASSERT_TRUE(single.widened(0, region));
  // The size is upper end minus lower end, one less than the voxels covered, so a single voxel has
  // size 0.
  EXPECT_EQ(atlasprep::formatRegionLine(region), "5 5 0 0 \n");

  LabelBox range(3);
  for (const Values &index : {Values{10, 0, 4}, Values{20, 2, 4}}) range.include(index.data());
  // On the first axis 10 to 20 widens to 7 to 23, size 16.
  ASSERT_TRUE(range.widened(3, region));
  EXPECT_EQ(atlasprep::formatRegionLine(region), "7 -3 1 16 8 6 \n");
  // A negative margin shrinks the box: the last axis, 4 to 4, becomes 5 to 3, size -2, and is
  // still accepted.
  ASSERT_TRUE(range.widened(-1, region));
  EXPECT_EQ(atlasprep::formatRegionLine(region), "11 1 5 8 0 -2 \n");
}

TEST(LabelBox, IndicesBeyondTenThousandGiveTheRightBox) {
  // A row of a wide image starting at x = 19990 with labels at 20005 to 20010,
  // and a second box far below -10000.
  std::vector<float> row(30, 0.0f);
  for (int x = 15; x <= 20; ++x) row[x] = 1.0f;
  LabelBox wide(2);
  wide.scan(row.data(), {19990, 7}, {30, 1}, 0.5f, 1.5f);
  EXPECT_EQ(wide.line(), "20005 7 20010 7 \n");
  LabelBox negative(2);
  negative.scan(row.data(), {-40000, -30000}, {30, 1}, 0.5f, 1.5f);
  EXPECT_EQ(negative.line(), "-39985 -30000 -39980 -30000 \n");
}

TEST(LabelBox, BoxesLeavingTheThirtyTwoBitRangeAreRefused) {
  LabelBox box(2);
  const Values index{0, 0};
  box.include(index.data());
  Region region;
  // Both ends, -2147483647 and 2147483647, fit in 32 bits, but their difference, 4294967294, does
  // not.
  EXPECT_FALSE(box.widened(std::numeric_limits<int>::max(), region));
  // Subtracting the smallest int from 0 gives a lower end of 2147483648, one too large.
  EXPECT_FALSE(box.widened(std::numeric_limits<int>::min(), region));
  LabelBox empty(3);
  EXPECT_FALSE(empty.widened(std::numeric_limits<int>::max(), region));
  // Margin 10000 brings both start values to 0, so even an empty box passes.
  EXPECT_TRUE(empty.widened(10000, region));
}

TEST(LabelBox, RowScanAgreesWithAVoxelByVoxelCount) {
  const Values start{-2, 3, 100};
  const Sizes size{7, 5, 4};
  std::mt19937 generator(12345);
  std::uniform_int_distribution<int> label(0, 40);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<float> voxels(7 * 5 * 4);
    // About one voxel in 41 is set, some three of 140, so the box seldom fills the image and its
    // ends vary between trials.
    for (auto &v : voxels) v = label(generator) == 0 ? 1.0f : 0.0f;
    LabelBox scanned(3);
    scanned.scan(voxels.data(), start, size, 0.5f, 1.5f);
    LabelBox counted(3);
    std::size_t offset = 0;
    for (std::int64_t z = 0; z < 4; ++z) {
      for (std::int64_t y = 0; y < 5; ++y) {
        // The offset advances with x fastest, then y, then z, the order in which the scan must
        // read the buffer.
        for (std::int64_t x = 0; x < 7; ++x, ++offset) {
          const Values index{start[0] + x, start[1] + y, start[2] + z};
          if (voxels[offset] == 1.0f) counted.include(index.data());
        }
      }
    }
    EXPECT_EQ(scanned.line(), counted.line());
  }
}

}  // namespace
