// Text outputs and staged moves: a written file replaces the old one only
// when complete; the moves refuse write-protected files and files an input
// still needs, and several outputs move together or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDirectory.h"
#include "TextOutputFile.h"

namespace {

namespace fs = std::filesystem;
using atlasprep::InputFiles;
using atlasprep::TextOutputFile;

// The scan covers direct entries only and matches the name by prefix, so whatever follows the
// prefix does not matter. Joining an empty name gives the path of the scratch folder itself.
bool noStagingFolderIn(const TempDirectory &dir) {
  for (const auto &entry : fs::directory_iterator(dir / "")) {
    if (entry.path().filename().string().rfind(".atlasprep-partial-", 0) == 0) return false;
  }
  return true;
}

TEST(TextOutputFile, ReplacesOldContentsOnlyWhenCommitted) {
  TempDirectory dir;
  // The old text is longer than the new one, so overwriting it in place without truncation would
  // leave a tail and fail the later comparison.
  const std::string path = dir.write("list.txt", "a much longer old content\n");
  {
    TextOutputFile file(path);
    ASSERT_TRUE(file.write("b\n"));
    EXPECT_EQ(readText(path), "a much longer old content\n");
    // commit returns an error text, and an empty one means the file was moved.
    ASSERT_EQ(file.commit(InputFiles()), "");
  }
  EXPECT_EQ(readText(path), "b\n");
  {
    TextOutputFile withdrawn(path);
    ASSERT_TRUE(withdrawn.write("c\n"));
  }  // never committed
  EXPECT_EQ(readText(path), "b\n");
  // Both objects are destroyed by now, so this covers the folder of the committed file as well as
  // that of the withdrawn one.
  EXPECT_TRUE(noStagingFolderIn(dir));
}

TEST(TextOutputFile, ReportsFilesThatCannotBeWritten) {
  TempDirectory dir;
  EXPECT_FALSE(TextOutputFile(dir / "no/such/folder.txt").write("x"));
  EXPECT_FALSE(TextOutputFile(dir / ".").write("x"));
  // A full disk: the device accepts the open and refuses every write.
  fs::create_symlink("/dev/full", dir / "full.txt");
  // The text is short enough to sit in a buffer, where no error would show yet; write has to
  // report the failure itself.
  EXPECT_FALSE(TextOutputFile(dir / "full.txt").write("7 7 16 16 \n"));
}

TEST(StagedOutput, RefusesProtectedFilesAndInputsStillNeeded) {
  TempDirectory dir;
  // Mode 0444 alone does not stop a rename, which needs write permission on the folder, so the
  // refusal must come from looking at the target file.
  const std::string locked = dir.write("locked.txt", "old\n");
  ::chmod(locked.c_str(), 0444);
  dir.write("a.mhd", "NDims = 1\nDimSize = 2\nElementType = MET_UCHAR\nElementDataFile = a.raw\n");
  dir.write("a.raw", "xy");
  InputFiles unread;
  unread.add(dir / "a.mhd");
  InputFiles read;
  // Only the header is registered, yet a.raw must be refused too, because the header names it as
  // its data file.
  read.addRead(dir / "a.mhd");
  struct Case {
    const char *name;
    std::string path;
    const InputFiles *inputs;
    bool refused;
  };
  // The last row really replaces a.mhd, so the rows that depend on its original header come before
  // it.
  for (const Case &c : {Case{"write-protected", locked, &unread, true},
                        Case{"data file of an input", dir / "a.raw", &read, true},
                        Case{"unread input", dir / "a.mhd", &unread, true},
                        Case{"read input replaced whole", dir / "a.mhd", &read, false}}) {
    TextOutputFile file(c.path);
    // Writing succeeds even for a protected target; the refusal comes only at commit.
    ASSERT_TRUE(file.write("new\n")) << c.name;
    EXPECT_EQ(file.commit(*c.inputs).empty(), !c.refused) << c.name;
  }
  EXPECT_EQ(readText(locked), "old\n");
  EXPECT_EQ(readText(dir / "a.raw"), "xy");
}

TEST(StagedOutput, SeveralOutputsMoveTogetherOrNotAtAll) {
  TempDirectory dir;
  const std::string first = dir.write("first.txt", "old first\n");
  const std::string locked = dir.write("second.txt", "old second\n");
  ::chmod(locked.c_str(), 0444);
  TextOutputFile a(first);
  TextOutputFile b(locked);
  ASSERT_TRUE(a.write("new first\n") && b.write("new second\n"));
  // The movable output is listed first, so moving one by one without checking them all beforehand
  // would already have replaced first.txt.
  EXPECT_NE(atlasprep::commitOutputs({&a.staged(), &b.staged()}, InputFiles()), "");
  EXPECT_EQ(readText(first), "old first\n");
  ::chmod(locked.c_str(), 0644);
  // The same staged outputs are committed again, so a refused attempt must keep their text for a
  // retry.
  EXPECT_EQ(atlasprep::commitOutputs({&a.staged(), &b.staged()}, InputFiles()), "");
  EXPECT_EQ(readText(first), "new first\n");
  EXPECT_EQ(readText(locked), "new second\n");
}

TEST(StagedOutput, SameFileSeesLinksAndSpellings) {
  TempDirectory dir;
  dir.write("x.txt", "");
  fs::create_symlink(dir / "x.txt", dir / "link.txt");
  EXPECT_TRUE(atlasprep::sameFile(dir / "x.txt", dir / "link.txt"));
  // Neither spelling exists on disk, so they can only match by comparing paths, not file identity.
  EXPECT_TRUE(atlasprep::sameFile(dir / "new.txt", dir / "./new.txt"));
  EXPECT_FALSE(atlasprep::sameFile(dir / "x.txt", dir / "y.txt"));
}

}  // namespace
