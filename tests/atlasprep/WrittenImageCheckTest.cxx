// Completeness checks of written NIfTI and MetaImage files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "TempDirectory.h"
#include "WrittenImageCheck.h"

namespace {

using atlasprep::writtenImageComplete;

// Compresses into a side file, then copies at most keepBytes of the packed bytes to path. A small
// keepBytes gives a truncated gzip stream; the limit counts packed bytes, not content bytes.
void writeGzip(const std::string &path, const std::string &content, std::size_t keepBytes) {
  const std::string plain = path + ".tmp";
  gzFile file = gzopen(plain.c_str(), "wb");
  gzwrite(file, content.data(), static_cast<unsigned>(content.size()));
  gzclose(file);
  const std::string packed = readText(plain);
  std::ofstream(path, std::ios::binary) << packed.substr(0, std::min(keepBytes, packed.size()));
}

TEST(WrittenImageCheck, SelectsTheSilentWriters) {
  // None of these files exist, so the choice rests on the name alone.
  for (const char *path : {"a.nii", "a.nii.gz", "a.hdr", "a.img.gz", "d/a.mha", "a.mhd"}) {
    EXPECT_TRUE(atlasprep::needsWriteCheck(path)) << path;
  }
  for (const char *path : {"a.nrrd", "a.png", "a.nii.bak", "nii"}) {
    EXPECT_FALSE(atlasprep::needsWriteCheck(path)) << path;
  }
}

TEST(WrittenImageCheck, SingleFilesMustHoldHeaderAndVoxels) {
  TempDirectory dir;
  constexpr std::uint64_t kData = 400;
  // A single .nii needs 352 bytes ahead of the voxels: 752 bytes pass for 400 of data and 751
  // fail. The filler is no valid header, so the size decides.
  EXPECT_TRUE(writtenImageComplete(dir.write("a.nii", std::string(352 + kData, 'x')), kData));
  EXPECT_FALSE(writtenImageComplete(dir.write("b.nii", std::string(351 + kData, 'x')), kData));
  EXPECT_FALSE(writtenImageComplete(dir / "missing.nii", kData));
  std::filesystem::create_directory(dir / "folder.nii");
  // With zero voxel bytes asked for, the folder must be refused for not being a file.
  EXPECT_FALSE(writtenImageComplete(dir / "folder.nii", 0));
  EXPECT_TRUE(writtenImageComplete(dir.write("c.mha", std::string(kData + 200, 'x')), kData));
  // One byte less than the voxels alone can never be complete, however short the header is.
  EXPECT_FALSE(writtenImageComplete(dir.write("d.mha", std::string(kData - 1, 'x')), kData));
}

TEST(WrittenImageCheck, GzipFilesMustBeIntactAndHoldEveryVoxel) {
  TempDirectory dir;
  const std::string content(352 + 5000, 'v');
  writeGzip(dir / "whole.nii.gz", content, content.size());
  EXPECT_TRUE(writtenImageComplete(dir / "whole.nii.gz", 5000));
  // The unpacked length counts: 352 + 5000 = 5352 bytes are there, while 5001 voxel bytes would
  // need 5353.
  EXPECT_FALSE(writtenImageComplete(dir / "whole.nii.gz", 5001));
  writeGzip(dir / "cut.nii.gz", content, 20);
  EXPECT_FALSE(writtenImageComplete(dir / "cut.nii.gz", 10));
}

TEST(WrittenImageCheck, PairsNeedBothFiles) {
  TempDirectory dir;
  dir.write("p.hdr", std::string(348, 'h'));
  EXPECT_FALSE(writtenImageComplete(dir / "p.hdr", 100));
  dir.write("p.img", std::string(100, 'i'));
  // Either name of the pair leads to the same check. The voxels start at the beginning of p.img,
  // so exactly 100 bytes are enough.
  EXPECT_TRUE(writtenImageComplete(dir / "p.hdr", 100));
  EXPECT_TRUE(writtenImageComplete(dir / "p.img", 100));
  EXPECT_FALSE(writtenImageComplete(dir / "p.img", 101));
  dir.write("m.mhd", "ElementDataFile = m.raw\n");
  // The header exists but the m.raw it names does not, so the pair stays incomplete until that
  // file is written.
  EXPECT_FALSE(writtenImageComplete(dir / "m.mhd", 100));
  dir.write("m.raw", std::string(100, 'r'));
  EXPECT_TRUE(writtenImageComplete(dir / "m.mhd", 100));
}

}  // namespace
