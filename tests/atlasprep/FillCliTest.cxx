// Fill: pasting a crop back into a reference grid (round trip with Extract),
// raster-order placement of a differently shaped volume, and the refusals
// that must leave no output file.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

using Index3 = Index<3>;

// Used where the line naming the file is fixed but further detail may follow it.
bool startsWith(const std::string &text, const std::string &prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Cuts a region out with Extract and pastes it back with Fill using the same region file, then
// compares the result with the reference inside the region and with zero outside it.
TEST(Fill, CropFilledBackRestoresTheRegionAndZeroesTheRest) {
  // A short-valued reference with a non-zero background and an oblique grid.
  TempDirectory dir;
  Geometry<3> geometry;
  geometry.origin[0] = 10.0;
  geometry.origin[2] = -7.5;
  geometry.spacing[1] = 2.5;
  // This quarter turn in the plane of axes 0 and 1 is not symmetric, so a transposed direction
  // would be noticed.
  geometry.direction[0][0] = 0.0;
  geometry.direction[0][1] = 1.0;
  geometry.direction[1][0] = -1.0;
  geometry.direction[1][1] = 0.0;
  const std::string reference = dir / "ref.nii.gz";
  writeImage<short, 3>(
      reference, {{9, 8, 7}}, [](const Index3 &i) { return 500 + i[0] + 10 * i[1] + 100 * i[2]; },
      geometry);
  // The region leaves a margin on both sides of every axis: on axis 0 it covers 2 to 6 of 0 to 8.
  // Zeroing is therefore checked all around it.
  const std::string region = dir.write("r.txt", "2 1 3 5 6 2 \n");
  auto result =
      runAtlasprep({"Extract", "3", dir.write("info", reference + " " + dir / "crop.mha"), region});
  // Fill needs the crop, so the test stops here if Extract failed.
  ASSERT_EQ(result.status, 0) << result.err;
  result = runAtlasprep({"Fill", "3", dir / "crop.mha", reference, region, dir / "out.nrrd"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  const auto input = readImage<3>(reference);
  const auto output = readImage<3>(dir / "out.nrrd");
  EXPECT_EQ(output.storedType, fixtures::PixelType::Float32);
  EXPECT_EQ(output.size, input.size);
  EXPECT_EQ(output.geometry.spacing, input.geometry.spacing);
  EXPECT_EQ(output.geometry.direction, input.geometry.direction);
  for (unsigned axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(output.geometry.origin[axis], input.geometry.origin[axis], 1e-6);
  }
  // These numbers repeat those of r.txt and must change together with them.
  const Region<3> inside{{{2, 1, 3}}, {{5, 6, 2}}};
  std::size_t wrong = 0;
  for (std::size_t offset = 0; offset < output.voxels.size(); ++offset) {
    const Index3 index = rasterIndex<3>(output.size, offset);
    // Reference values run from 500 to 1178 and are never zero, so a background voxel copied from
    // the reference counts as wrong. Inside, index (2, 1, 3) must hold 500 + 2 + 10 + 300 = 812.
    const float expected = inside.contains(index) ? input.at(index) : 0.0f;
    if (output.voxels[offset] != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(Fill, TakesALargerVolumesFirstVoxelsInRasterOrder) {
  TempDirectory dir;
  writeImage<float, 3>(dir / "vol.mha", {{12, 12, 12}}, [](const Index3 &i) {
    return i[0] + 12 * i[1] + 144 * i[2];  // the voxel's raster position
  });
  // The reference is 7 everywhere, so the zeros expected outside the region cannot come from it.
  writeImage<unsigned char, 3>(dir / "ref.mha", {{20, 20, 20}}, [](const Index3 &) { return 7; });
  // The region takes 10 x 10 x 10 = 1000 of the volume's 1728 voxels. They are read in sequence,
  // not as a 10-wide block from each 12-wide row, so values 0 to 999 land in the region.
  const auto result = runAtlasprep({"Fill", "3", dir / "vol.mha", dir / "ref.mha",
                                    dir.write("r", "3 4 5 10 10 10"), dir / "o.mha"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto output = readImage<3>(dir / "o.mha");
  EXPECT_EQ(output.at({{3, 4, 5}}), 0.0f);
  // Ninth step along the region's first row, so raster position 9.
  EXPECT_EQ(output.at({{12, 4, 5}}), 9.0f);
  EXPECT_EQ(output.at({{3, 5, 5}}), 10.0f);      // second row: the 11th voxel
  EXPECT_EQ(output.at({{12, 13, 14}}), 999.0f);  // last voxel of the region
  // One step past the region on axis 0, whose last index is 3 + 10 - 1 = 12.
  EXPECT_EQ(output.at({{13, 13, 14}}), 0.0f);
  EXPECT_EQ(output.at({{0, 0, 0}}), 0.0f);
}

TEST(Fill, FillsTwoDimensionalImages) {
  TempDirectory dir;
  const std::string png = testDataPath("BrainProtonDensitySlice.png");
  // Values start at 1, so every filled voxel differs from the zero background.
  writeImage<float, 2>(dir / "v.nii", {{3, 2}},
                       [](const Index<2> &i) { return 1 + i[0] + 3 * i[1]; });
  const auto result = runAtlasprep(
      {"Fill", "2", dir / "v.nii", png, dir.write("r", "100 50 3 2 \n"), dir / "o.nii"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto output = readImage<2>(dir / "o.nii");
  // The output's size comes from the reference image, not from the 3 x 2 volume.
  EXPECT_EQ(output.size, (Size<2>{{181, 217}}));
  EXPECT_EQ(output.at({{100, 50}}), 1.0f);
  // The region's last voxel, volume index (2, 1): 1 + 2 + 3 = 6.
  EXPECT_EQ(output.at({{102, 51}}), 6.0f);
  EXPECT_EQ(output.at({{90, 100}}), 0.0f);
}

TEST(Fill, RefusesRegionsAndVolumesThatDoNotFitAndWritesNothing) {
  TempDirectory dir;
  writeImage<float, 3>(dir / "vol.mha", {{4, 4, 4}}, [](const Index3 &) { return 1; });
  writeImage<float, 3>(dir / "ref.mha", {{10, 10, 10}}, [](const Index3 &) { return 1; });
  const std::string out = dir / "o.nii";
  // The first region ends at 8 + 4 = 12 on an axis of 10, and the second is empty. The third fits
  // the reference but needs 5 x 4 x 4 = 80 voxels where the volume has 64. The last two are
  // refused from the region file's text alone.
  const struct {
    const char *region;
    std::string err;
  } cases[] = {
      {"8 0 0 4 4 4",
       "Region start (8, 0, 0) size (4, 4, 4) is not inside reference image file : " +
           dir / "ref.mha" + "!\n"},
      {"0 0 0 0 4 4",
       "Region start (0, 0, 0) size (0, 4, 4) is not inside reference image file : " +
           dir / "ref.mha" + "!\n"},
      {"0 0 0 5 4 4", "Volume image file : " + dir / "vol.mha" +
                          " holds 64 voxels, fewer than the 80 of the region!\n"},
      {"0 0 0 -4 4 4", "Region file : " + dir / "r" + " holds a negative size!\n"},
      {"0 0 4 4", "Region file : " + dir / "r" + " does not hold 6 whole numbers!\n"},
  };
  for (const auto &c : cases) {
    const auto result = runAtlasprep(
        {"Fill", "3", dir / "vol.mha", dir / "ref.mha", dir.write("r", c.region), out});
    // The whole text is compared, so each refusal must print exactly one message and nothing from
    // the image libraries.
    EXPECT_EQ(result.err, c.err) << c.region;
    EXPECT_EQ(result.status, 1) << c.region;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.region;
  }
}

TEST(Fill, ReportsUnreadableInputsAndFailedWrites) {
  TempDirectory dir;
  writeImage<float, 3>(dir / "ref.mha", {{4, 4, 4}}, [](const Index3 &) { return 1; });
  const std::string region = dir.write("r", "0 0 0 2 2 2");
  const std::string missing = dir / "missing.nii";
  // Both inputs unreadable: only the volume is named.
  auto result = runAtlasprep({"Fill", "3", missing, dir / "nothing.nii", region, dir / "o.mha"});
  EXPECT_TRUE(startsWith(result.err, "Problem reading mask image file : " + missing + "!\n"));
  EXPECT_EQ(result.err.find("nothing.nii"), std::string::npos);
  EXPECT_EQ(result.status, 1);
  // Now only the reference is missing. The wording is the same for either input, so the path alone
  // tells which one failed.
  result = runAtlasprep({"Fill", "3", dir / "ref.mha", missing, region, dir / "o.mha"});
  EXPECT_TRUE(startsWith(result.err, "Problem reading mask image file : " + missing + "!\n"));
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "o.mha"));
  const std::string unwritable = dir / "no/folder/o.nii";
  // One image serves as volume and reference: its 64 voxels cover the region's 8, so only the
  // write can fail.
  result = runAtlasprep({"Fill", "3", dir / "ref.mha", dir / "ref.mha", region, unwritable});
  // ITK's NIfTI code prints its own line before the tool's report.
  EXPECT_NE(result.err.find("Problem write image file : " + unwritable + "!\n"), std::string::npos);
  EXPECT_EQ(result.status, 1);
}

}  // namespace
