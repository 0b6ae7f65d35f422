// Checked text outputs: truncation of longer old contents, and failures to
// create, write or close that must be seen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TempDirectory.h"
#include "TextOutputFile.h"

namespace {

using atlasprep::TextOutputFile;

TEST(TextOutputFile, ReplacesOldContents) {
  TempDirectory dir;
  const std::string path = dir.write("list.txt", "a much longer old content\n");
  TextOutputFile file(path);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.replaceContents("b\n"));
  EXPECT_EQ(readText(path), "b\n");
}

TEST(TextOutputFile, ReportsFilesThatCannotBeCreatedOrWritten) {
  TempDirectory dir;
  TextOutputFile missingFolder(dir / "no/such/folder.txt");
  EXPECT_FALSE(missingFolder.open());
  EXPECT_FALSE(missingFolder.replaceContents("x"));
  TextOutputFile directory(dir / ".");
  EXPECT_FALSE(directory.open());
  // A full disk: the device accepts the open and refuses every write.
  std::filesystem::create_symlink("/dev/full", dir / "full.txt");
  TextOutputFile full(dir / "full.txt");
  ASSERT_TRUE(full.open());
  EXPECT_FALSE(full.replaceContents("7 7 16 16 \n"));
}

TEST(TextOutputFile, DiscardRemovesOnlyAFileItCreated) {
  TempDirectory dir;
  const std::string old = dir.write("old.txt", "keep\n");
  TextOutputFile oldFile(old);
  ASSERT_TRUE(oldFile.open());
  oldFile.discard();
  EXPECT_EQ(readText(old), "keep\n");
  TextOutputFile newFile(dir / "new.txt");
  ASSERT_TRUE(newFile.open());
  newFile.discard();
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
}

}  // namespace
