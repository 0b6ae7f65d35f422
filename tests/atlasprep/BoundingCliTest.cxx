// Bounding on real and written label maps: echo and progress lines, the
// region file byte for byte, and every failure path.
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

using Index2 = Index<2>;

// A 2-D map that is 1 at the given pixels and 0 elsewhere.
std::function<double(const Index2 &)> labelsAt(std::vector<Index2> pixels) {
  // The list is captured by value because the parameter is gone once this function returns. An
  // empty list makes a map of zeros.
  return [pixels](const Index2 &index) {
    for (const auto &p : pixels) {
      if (p == index) return 1.0;
    }
    return 0.0;
  };
}

// The region texts expected in these tests follow one rule: low - margin for each axis, then high
// - low + 2 * margin for each axis. With x from 29 to 93 and margin 2 that is 29 - 2 = 27 and 64 +
// 4 = 68.
TEST(Bounding, RealLabelMapGivesItsBoxWidenedByTheMargin) {
  TempDirectory dir;
  const std::string map = testDataPath("KmeansTest_T1RawSkullStrip.nii.gz");
  const std::string list = dir.write("labels.txt", map + "\n");
  const std::string region = dir / "region.txt";
  const auto result = runAtlasprep({"Bounding", "3", list, "1.5", "6.5", "2", region});
  // The tool echoes the list text plus one newline, so a list that ends in a newline leaves a
  // blank line before the first progress line.
  EXPECT_EQ(result.out, map + "\n\nProcess:0/1\n29 25 2 93 94 60 \n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(region), "27 23 0 68 73 62 \n");
}

TEST(Bounding, BoxIsRightFarBeyondTenThousand) {
  // An unlabelled PNG first (the box keeps its start values), then a wide
  // MetaImage strip labelled at x = 20010 to 20020 on row 1.
  TempDirectory dir;
  const std::string empty = dir / "empty.png";
  writeImage<unsigned char, 2>(empty, {{4, 4}}, labelsAt({}));
  const std::string wide = dir / "wide.mha";
  writeImage<unsigned char, 2>(wide, {{20050, 3}}, [](const Index2 &i) {
    return (i[1] == 1 && i[0] >= 20010 && i[0] <= 20020) ? 1.0 : 0.0;
  });
  const std::string list = dir.write("labels.txt", empty + "\n" + wide);
  const auto result = runAtlasprep({"Bounding", "2", list, "0.5", "1.5", "1", dir / "r.txt"});
  // 10000 and -10000 are the box's start values. 20010 lies above 10000, so a plain minimum with
  // the start value would keep 10000; the first counted pixel has to set the bounds itself.
  EXPECT_EQ(result.out, empty + "\n" + wide +
                            "\nProcess:0/2\n10000 10000 -10000 -10000 \n"
                            "Process:1/2\n20010 1 20020 1 \n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "r.txt"), "20009 0 12 2 \n");
}

// What Bounding adds on standard error when no voxel counted.
std::string noVoxelWarning(const std::string &low, const std::string &high) {
  return "Warning: no voxel lay between the thresholds " + low + " and " + high +
         "; the region holds the box's start values\n";
}

TEST(Bounding, EmptyListWritesTheDocumentedStartRegion) {
  TempDirectory dir;
  const auto result =
      runAtlasprep({"Bounding", "2", dir.write("l.txt", ""), "0", "1", "3", dir / "r.txt"});
  EXPECT_EQ(result.out, "\n");
  EXPECT_EQ(result.err, noVoxelWarning("0", "1"));
  EXPECT_EQ(result.status, 0);
  // The margin is applied to the start values too: 10000 - 3 = 9997 and -10000 - 10000 + 2 * 3 =
  // -19994.
  EXPECT_EQ(readText(dir / "r.txt"), "9997 9997 -19994 -19994 \n");
}

TEST(Bounding, NoCountedVoxelKeepsTheRegionAndWarnsOnce) {
  // Reversed thresholds count nothing: the specified start region is written,
  // status 0, and one warning line names the cause.
  TempDirectory dir;
  writeImage<unsigned char, 2>(dir / "m.nii", {{6, 6}}, labelsAt({{{2, 3}}}));
  const auto reversed = runAtlasprep(
      {"Bounding", "2", dir.write("l.txt", dir / "m.nii"), "6.5", "3.5", "1", dir / "r.txt"});
  EXPECT_EQ(reversed.err, noVoxelWarning("6.5", "3.5"));
  EXPECT_EQ(reversed.status, 0);
  EXPECT_EQ(readText(dir / "r.txt"), "9999 9999 -19998 -19998 \n");
  // The same map with the thresholds in order: no warning, and the earlier region file is
  // replaced.
  const auto counted = runAtlasprep(
      {"Bounding", "2", dir.write("l.txt", dir / "m.nii"), "0.5", "1.5", "1", dir / "r.txt"});
  EXPECT_EQ(counted.err, "");
  EXPECT_EQ(readText(dir / "r.txt"), "1 2 2 2 \n");
}

TEST(Bounding, CountsOnlyValuesStrictlyBetweenTheThresholds) {
  // A float NRRD and a short NIfTI: 0.5 and 1.5 lie on the thresholds.
  TempDirectory dir;
  // 0.5, 1.0 and 1.5 are exact in binary, so storing them as float does not move them off the
  // thresholds.
  const auto values = [](const Index2 &i) {
    if (i == Index2{{1, 1}}) return 0.5;
    if (i == Index2{{3, 2}}) return 1.0;
    if (i == Index2{{6, 4}}) return 1.5;
    return 0.0;
  };
  writeImage<float, 2>(dir / "a.nrrd", {{8, 6}}, values);
  writeImage<short, 2>(dir / "b.nii", {{8, 6}}, labelsAt({{{5, 5}}}));
  const std::string list = dir.write("l.txt", dir / "a.nrrd");
  auto result = runAtlasprep({"Bounding", "2", list, "0.5", "1.5", "0", dir / "r.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "r.txt"), "3 2 0 0 \n");
  // The box grows over the maps of the list.
  dir.write("l.txt", dir / "a.nrrd" + "\r\n" + dir / "b.nii" + "\r\n");
  // The list path is the same but its content is new, with CRLF line ends that must not become
  // part of the file names. Pixels (3, 2) and (5, 5) give the starts 3 2 and the sizes 2 3.
  result = runAtlasprep({"Bounding", "2", list, "0.5", "1.5", "0", dir / "r.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "r.txt"), "3 2 2 3 \n");
}

TEST(Bounding, UnreadableMapStopsWithoutTouchingTheRegionFile) {
  TempDirectory dir;
  writeImage<unsigned char, 2>(dir / "m0.png", {{8, 8}}, labelsAt({{{5, 5}}}));
  const std::string missing = dir / "missing.nii";
  const std::string list =
      dir.write("l.txt", dir / "m0.png" + "\n" + missing + "\n" + dir / "m0.png" + "\n");
  const std::string region = dir.write("r.txt", "old\n");
  const auto result = runAtlasprep({"Bounding", "2", list, "0.5", "1.5", "0", region});
  // The progress line comes before the map is read, so the output stops after Process:1/3 without
  // a box, and the third map is never reached.
  EXPECT_EQ(result.out, dir / "m0.png" + "\n" + missing + "\n" + dir / "m0.png" +
                            "\n\nProcess:0/3\n5 5 5 5 \nProcess:1/3\n");
  // Just the start is compared, which leaves room for further detail after the message.
  EXPECT_EQ(result.err.rfind("Problem reading mask image file : " + missing + "!\n", 0), 0u)
      << result.err;
  EXPECT_EQ(result.status, 1);
  // The old text must survive, so the region file may not be opened for writing until the maps
  // have been read.
  EXPECT_EQ(readText(region), "old\n");
}

TEST(Bounding, RefusesMoreAxesThanTheDimensionUnlessTheyAreFlat) {
  TempDirectory dir;
  // The third axis has length 1, so the map passes as 2-D. The volume used further down has a
  // longer third axis and is refused.
  writeImage<short, 3>(dir / "flat.mha", {{6, 5, 1}},
                       [](const Index<3> &i) { return i[0] == 2 && i[1] == 3 ? 1.0 : 0.0; });
  auto result = runAtlasprep(
      {"Bounding", "2", dir.write("l", dir / "flat.mha"), "0.5", "1.5", "0", dir / "r.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "r.txt"), "2 3 0 0 \n");

  const std::string volume = testDataPath("KmeansTest_T1RawSkullStrip.nii.gz");
  result =
      runAtlasprep({"Bounding", "2", dir.write("l2", volume), "0.5", "6.5", "0", dir / "r2.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("Problem reading mask image file : " + volume + "!\n", 0), 0u);
  EXPECT_NE(result.err.find("The file holds 3 axes, more than the 2 of this command"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "r2.txt"));
}

TEST(Bounding, ReportsListsAndRegionFilesThatCannotBeUsed) {
  TempDirectory dir;
  for (const std::string &list : {dir / "missing.txt", dir / "."}) {
    const auto result = runAtlasprep({"Bounding", "3", list, "0", "1", "0", dir / "r.txt"});
    // A directory can open as a stream and then fail on each read, so a loop that waits for end of
    // file would run until the time limit.
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Problem reading list file : " + list + "!\n");
    EXPECT_EQ(result.status, 1);
  }
  // /dev/full opens normally and refuses each write with a no-space error, so this path checks
  // that a failure after opening is noticed; the missing folder covers a failure to open.
  std::filesystem::create_symlink("/dev/full", dir / "full.txt");
  const std::string emptyList = dir.write("l.txt", "");
  for (const std::string &region : {dir / "no/folder/r.txt", dir / "full.txt"}) {
    const auto result = runAtlasprep({"Bounding", "2", emptyList, "0", "1", "0", region});
    EXPECT_EQ(result.err,
              noVoxelWarning("0", "1") + "Problem writing region file : " + region + "!\n");
    EXPECT_EQ(result.status, 1);
  }
}

TEST(Bounding, RefusesABoxBeyondThirtyTwoBits) {
  TempDirectory dir;
  // The start 10000 - 2147483647 = -2147473647 still fits 32 bits, but the size -20000 + 2 *
  // 2147483647 = 4294947294 does not. The refusal has to come before the region file is created.
  const auto result = runAtlasprep(
      {"Bounding", "2", dir.write("l.txt", ""), "0", "1", "2147483647", dir / "r.txt"});
  EXPECT_EQ(result.err, noVoxelWarning("0", "1") +
                            "Bounding box widened by 2147483647 leaves the 32-bit index range "
                            "of region files!\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "r.txt"));
}

}  // namespace
