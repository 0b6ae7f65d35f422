// Extract on real and written images: crop voxels and geometry in several
// formats, pair handling, and every refused region or failed read and write.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

using Index3 = Index<3>;

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string &text, const std::string &prefix) {
  return text.rfind(prefix, 0) == 0;
}

// ITK's NIfTI and MetaImage code print their own line before the tool's report.
bool reportsFailedWrite(const std::string &err, const std::string &output) {
  // The closing "!\n" is part of the search, so a longer path that merely begins with this one
  // does not match.
  return err.find("Problem write image file : " + output + "!\n") != std::string::npos;
}

// Every voxel of the crop equals the input's voxel at the same index, and the
// crop sits where its region was in physical space.
template <unsigned D>
void expectCropOf(const std::string &inputPath, const std::string &cropPath,
                  const Region<D> &region) {
  const auto input = readImage<D>(inputPath);
  const auto crop = readImage<D>(cropPath);
  EXPECT_EQ(crop.storedType, fixtures::PixelType::Float32) << cropPath;
  EXPECT_EQ(crop.size, region.size) << cropPath;
  EXPECT_EQ(crop.geometry.spacing, input.geometry.spacing) << cropPath;
  EXPECT_EQ(crop.geometry.direction, input.geometry.direction) << cropPath;
  // The crop's first voxel is the input's voxel at region.start, so its physical point is the
  // origin to expect. With an identity direction, origin (-12.5, 40), spacing (0.5, 2) and start
  // (5, 6) give (-10, 52).
  const auto expectedOrigin = input.physicalPoint(region.start);
  for (unsigned axis = 0; axis < D; ++axis) {
    // The origin is computed and some formats keep it in 32-bit floats, as NIfTI does in its
    // sform, so it is compared with a tolerance while spacing and direction must match exactly.
    EXPECT_NEAR(crop.geometry.origin[axis], expectedOrigin[axis], 1e-4) << cropPath;
  }
  // Mismatches are counted rather than expected one by one, so a bad crop gives one failure
  // instead of hundreds of thousands: the T1 region alone has 68 x 73 x 62 = 307768 voxels.
  std::size_t mismatches = 0;
  for (std::size_t offset = 0; offset < crop.voxels.size(); ++offset) {
    // The offset becomes an index within the crop, which the region's start then shifts into the
    // input. For a 10 x 7 crop starting at (5, 6), offset 23 is crop index (3, 2) and input index
    // (8, 8).
    Index<D> inputIndex = rasterIndex<D>(crop.size, offset);
    for (unsigned axis = 0; axis < D; ++axis) inputIndex[axis] += region.start[axis];
    if (crop.voxels[offset] != input.at(inputIndex)) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u) << cropPath;
}

TEST(Extract, CropsARealVolumeIntoEveryFormat) {
  // The T1 volume is int16 with an oblique (LSA) direction and 2 x 2 x 3 mm voxels.
  TempDirectory dir;
  const std::string t1 = testDataPath("KmeansTest_T1UCharRaw.nii.gz");
  const std::vector<std::string> outputs{dir / "c.nii", dir / "c.nii.gz", dir / "c.mha",
                                         dir / "c.nrrd", dir / "c.hdr"};
  std::string list;
  // All five pairs go into one list, so a single run must write every format and none may disturb
  // the next.
  for (const auto &output : outputs) list += t1 + " " + output + "\n";
  const auto result = runAtlasprep(
      {"Extract", "3", dir.write("info.txt", list), dir.write("r", "27 23 0 68 73 62 \n")});
  // A successful run prints nothing on either stream, so stray library warnings fail the test too.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  const Region<3> region{{{27, 23, 0}}, {{68, 73, 62}}};
  for (const auto &output : outputs) expectCropOf<3>(t1, output, region);
}

TEST(Extract, CropsTwoDimensionalImagesOfSeveralPixelTypes) {
  TempDirectory dir;
  const std::string png = testDataPath("BrainProtonDensitySlice.png");
  Geometry<2> geometry;
  geometry.origin[0] = -12.5;
  geometry.origin[1] = 40.0;
  geometry.spacing[0] = 0.5;
  geometry.spacing[1] = 2.0;
  // Rows differ by 100 and a row has only 30 voxels, so every value is unique and a shifted crop
  // shows. The first row reaches -29, which needs the sign to survive.
  writeImage<short, 2>(
      dir / "s.nrrd", {{30, 20}}, [](const Index<2> &i) { return 100 * i[1] - i[0]; }, geometry);
  // The 2-D run reads the first four numbers of a 3-D region file.
  const std::string region = dir.write("r", "5 6 10 7 8 9 \n");
  // Both pairs stand on one line, so names are split at whitespace rather than by line. The last
  // name has no partner and must be passed over without an error.
  const std::string list = dir.write(
      "info", png + " " + dir / "p.mha " + dir / "s.nrrd " + dir / "s.nii.gz " + "unpaired");
  const auto result = runAtlasprep({"Extract", "2", list, region});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // Two axes take two starts and then two sizes: 5 6 is the start and 10 7 the size, with 8 9 left
  // unread.
  const Region<2> expected{{{5, 6}}, {{10, 7}}};
  expectCropOf<2>(png, dir / "p.mha", expected);
  expectCropOf<2>(dir / "s.nrrd", dir / "s.nii.gz", expected);
}

TEST(Extract, StopsAtAnUnreadableInputKeepingEarlierCrops) {
  TempDirectory dir;
  writeImage<float, 3>(dir / "in.mha", {{6, 6, 6}}, [](const Index3 &i) { return i[0]; });
  const std::string missing = dir / "missing.mha";
  // The unreadable input sits between two good pairs: the first shows that finished crops stay,
  // the third that nothing after the failure is attempted.
  const std::string list =
      dir.write("info", dir / "in.mha " + dir / "out0.mha\n" + missing + " " + dir / "out1.mha\n" +
                            dir / "in.mha " + dir / "out2.mha\n");
  const auto result = runAtlasprep({"Extract", "3", list, dir.write("r", "1 1 1 2 2 2")});
  EXPECT_TRUE(startsWith(result.err, "Problem reading mask image file : " + missing + "!\n"))
      << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "out0.mha"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out1.mha"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out2.mha"));
}

TEST(Extract, RefusesRegionsOutsideTheInputBeforeTouchingIt) {
  TempDirectory dir;
  const std::string input = dir / "in.nrrd";
  writeImage<unsigned char, 3>(input, {{10, 8, 6}}, [](const Index3 &) { return 1.0; });
  const std::string list = dir.write("info", input + " " + dir / "out.nii");
  // The cases cover an empty axis, an end one voxel too far and a negative start. In the fourth, 5
  // plus the largest 64-bit integer would overflow if start and size were simply added. In the
  // fifth, 10000 - 20000 = -10000 would pass a check of the end alone, so the negative size is
  // refused as a fault of the region file. The last has five numbers where six are needed.
  const struct {
    const char *text;
    std::string err;
  } cases[] = {
      {"0 0 0 10 8 0", "Region start (0, 0, 0) size (10, 8, 0) is not inside image file : "},
      {"1 0 0 10 8 6", "Region start (1, 0, 0) size (10, 8, 6) is not inside image file : "},
      {"-1 0 0 2 2 2", "Region start (-1, 0, 0) size (2, 2, 2) is not inside image file : "},
      {"5 0 0 9223372036854775807 1 1",
       "Region start (5, 0, 0) size (9223372036854775807, 1, 1) is not inside image file : "},
      {"10000 10000 10000 -20000 -20000 -20000", "Region file : "},
      {"1 2 3 4 5", "Region file : "},
  };
  for (const auto &c : cases) {
    const std::string region = dir.write("r.txt", c.text);
    const auto result = runAtlasprep({"Extract", "3", list, region});
    EXPECT_TRUE(startsWith(result.err, c.err)) << c.text << ": " << result.err;
    EXPECT_EQ(result.status, 1) << c.text;
    // Every case names the same output, so the file must be absent after each run, or a later case
    // could not tell whose it was.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.nii")) << c.text;
  }
  const auto noRegion = runAtlasprep({"Extract", "3", list, dir / "none.txt"});
  EXPECT_EQ(noRegion.err, "Problem reading region file : " + dir / "none.txt" + "!\n");
  EXPECT_EQ(noRegion.status, 1);
  // The list here is a folder, which Linux lets a program open but not read; a loop waiting only
  // for end of file would never finish, hence the timeout check. The region file still holds the
  // five numbers of the last case, so the list's error must come first.
  const auto badList = runAtlasprep({"Extract", "3", dir / ".", dir / "r.txt"});
  EXPECT_FALSE(badList.timedOut);
  EXPECT_EQ(badList.err, "Problem reading list file : " + dir / "." + "!\n");
  EXPECT_EQ(badList.status, 1);
}

TEST(Extract, ReportsWritesThatDidNotHappen) {
  TempDirectory dir;
  const std::string input = dir / "in.mha";
  // Hashed values, so that even a gzip output cannot fit under the limit.
  writeImage<float, 3>(input, {{40, 40, 40}}, [](const Index3 &i) {
    // The mask keeps whole numbers from 0 to 65535, which a float holds exactly.
    return static_cast<double>(((i[0] * 73856093) ^ (i[1] * 19349663) ^ (i[2] * 83492791)) &
                               0xffff);
  });
  const std::string region = dir.write("r", "0 0 0 40 40 40");
  // A missing folder (NIfTI's writer does not raise for it), a full disk, and
  // a file-size limit that cuts each output short.
  std::filesystem::create_symlink("/dev/full", dir / "full.nii");
  std::filesystem::create_symlink("/dev/full", dir / "full.mha");
  for (const std::string &output : {dir / "no/folder/out.nii.gz", dir / "full.nii",
                                    dir / "full.mha", dir / "no/folder/out.nrrd"}) {
    // The list is rewritten with a single pair for each run, so the failure can only belong to
    // this output.
    const auto result =
        runAtlasprep({"Extract", "3", dir.write("info", input + " " + output), region});
    EXPECT_TRUE(reportsFailedWrite(result.err, output)) << output << ": " << result.err;
    EXPECT_EQ(result.status, 1) << output;
  }
  RunOptions limited;
  limited.fileSizeLimit = 100000;  // the crop needs 256000 bytes
  for (const std::string &output : {dir / "cut.nii", dir / "cut.nii.gz", dir / "cut.mha"}) {
    // The limit applies to the command's own run; the input and region files are already complete
    // by then.
    const auto result =
        runAtlasprep({"Extract", "3", dir.write("info", input + " " + output), region}, limited);
    EXPECT_TRUE(reportsFailedWrite(result.err, output)) << output << ": " << result.err;
    EXPECT_EQ(result.status, 1) << output;
  }
}

TEST(Extract, RefusesAFourDimensionalSeries) {
  TempDirectory dir;
  const std::string series = testDataPath("functional.nii");
  const auto result = runAtlasprep({"Extract", "3", dir.write("info", series + " " + dir / "o.nii"),
                                    dir.write("r", "0 0 0 2 2 2")});
  EXPECT_TRUE(startsWith(result.err, "Problem reading mask image file : " + series + "!\n"));
  // The report has two parts: the line naming the file, then the reason with both axis counts.
  EXPECT_NE(result.err.find("The file holds 4 axes, more than the 3 of this command"),
            std::string::npos);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "o.nii"));
}

}  // namespace
