// Formats beyond the eight whose headers the tool parses in full: every one
// the tool reads must hold every voxel its header claims, and a format whose
// completeness nothing shows is refused by name. Each whole file is written
// by the tool itself (Fill from a MetaImage fixture) and must read back; the
// same file cut short must be refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using Index3 = Index<3>;

// Bounding over one image; the box of the voxels above 0.5 with margin 0.
CommandResult boundingOf(const TempDirectory &dir, const std::string &dimension,
                         const std::string &image) {
  return runAtlasprep(
      {"Bounding", dimension, dir.write("list.txt", image), "0.5", "1e9", "0", dir / "box.txt"});
}

void cutShort(const std::string &path, std::size_t bytes) {
  fs::resize_file(path, fs::file_size(path) - bytes);
}

TEST(OtherFormats, WholeFilesReadAndCutShortOnesAreRefused) {
  struct Case {
    const char *image;  // written by the tool
    const char *cut;    // the file then cut short: the image's own or its data file
  };
  const std::vector<Case> cases{{"a.gipl", "a.gipl"}, {"a.gipl.gz", "a.gipl.gz"},
                                {"a.mrc", "a.mrc"},   {"a.spr", "a.sdt"},
                                {"a.h5", "a.h5"},     {"a.mnc", "a.mnc"}};
  for (const auto &c : cases) {
    TempDirectory dir;
    writeImage<float, 3>(dir / "in.mha", {{6, 5, 4}},
                         [](const Index3 &i) { return i[0] == 2 && i[1] >= 1 ? 1.0 : 0.0; });
    const auto written = runAtlasprep({"Fill", "3", dir / "in.mha", dir / "in.mha",
                                       dir.write("r.txt", "0 0 0 6 5 4\n"), dir / c.image});
    ASSERT_EQ(written.status, 0) << c.image << "\n" << written.err;
    const auto whole = boundingOf(dir, "3", dir / c.image);
    EXPECT_EQ(whole.status, 0) << c.image << "\n" << whole.err;
    EXPECT_EQ(readText(dir / "box.txt"), "2 1 0 0 3 3 \n") << c.image;
    fs::remove(dir / "box.txt");
    cutShort(dir / c.cut, 10);
    const auto cut = boundingOf(dir, "3", dir / c.image);
    EXPECT_EQ(cut.status, 1) << c.image;
    EXPECT_NE(cut.err.find("Problem reading mask image file : " + dir / c.image + "!"),
              std::string::npos)
        << c.image << "\n"
        << cut.err;
    EXPECT_FALSE(fs::exists(dir / "box.txt")) << c.image;
  }
}

TEST(OtherFormats, AStimulateHeaderNamesItsDataFileWhereItLies) {
  TempDirectory dir;
  writeImage<float, 3>(dir / "in.mha", {{4, 4, 4}}, [](const Index3 &i) { return i[2]; });
  const auto written = runAtlasprep({"Fill", "3", dir / "in.mha", dir / "in.mha",
                                     dir.write("r.txt", "0 0 0 4 4 4\n"), dir / "out.spr"});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string header = readText(dir / "out.spr");
  EXPECT_EQ(header.find(".atlasprep-partial-"), std::string::npos) << header;
  EXPECT_NE(header.find(fs::canonical(dir / "out.sdt").string()), std::string::npos) << header;
}

TEST(OtherFormats, DicomWithIncompletePixelDataIsRefused) {
  // GDCM reads a cut DICOM file after a warning, the missing voxels zero.
  TempDirectory dir;
  fs::copy_file(testDataPath("slice.dcm"), dir / "slice.dcm");
  const auto whole = boundingOf(dir, "2", dir / "slice.dcm");
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(readText(dir / "box.txt"), "0 0 15 15 \n");
  fs::remove(dir / "box.txt");
  cutShort(dir / "slice.dcm", 100);
  const auto cut = boundingOf(dir, "2", dir / "slice.dcm");
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.err.find("incomplete"), std::string::npos) << cut.err;
  EXPECT_FALSE(fs::exists(dir / "box.txt"));
}

TEST(OtherFormats, AHeaderClaimingGibibytesMeetsTheReadersMemoryCap) {
  // A DICOM file whose pixel data claims almost 4 GiB: GDCM allocates and
  // zeroes that much before it finds the file short, three times over. The
  // data set is deflated, which the tool's element walk leaves to GDCM. The
  // reading process may take what the file needs plus a margin, so the
  // allocation fails there instead.
  TempDirectory dir;
  fs::copy_file(testDataPath("deflated_4gib_element.dcm"), dir / "huge.dcm");
  const auto result = boundingOf(dir, "2", dir / "huge.dcm");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Problem reading mask image file : " + dir / "huge.dcm" + "!"),
            std::string::npos)
      << result.err;
  if (!atlasprep::kSanitizedBuild) {
    EXPECT_NE(result.err.find("Not enough memory: the process may map"), std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(fs::exists(dir / "box.txt"));
}

TEST(OtherFormats, AFormatWithoutAProofOfItsVoxelsIsRefusedByName) {
  // A GE Signa 5.x header ("IMGF"), which ITK's GE5 reader takes on trust.
  TempDirectory dir;
  std::string bytes(8192 + 64 * 64 * 2, '\0');
  bytes.replace(0, 4, "IMGF");
  const auto put32 = [&bytes](std::size_t offset, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<char>(value >> (24 - 8 * k));
  };
  put32(4, 8192 - 64);
  put32(8, 64);
  put32(12, 64);
  put32(16, 16);
  const auto result = boundingOf(dir, "3", dir.write("signa.MR", bytes));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("The GE5 format is not read"), std::string::npos) << result.err;
}

}  // namespace
