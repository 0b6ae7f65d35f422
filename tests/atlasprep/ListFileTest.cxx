// List files: the end-of-file rule (with echo and dropped final empty token)
// and the read-while-readable rule, including files that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "ListFile.h"
#include "TempDirectory.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(ListFileUntilEnd, EchoesTokensAndDropsTheFinalEmptyToken) {
  const struct {
    const char *text;
    Tokens tokens;
    const char *echo;
  } cases[] = {
      {"a.nii\nb.nii\n", {"a.nii", "b.nii"}, "a.nii\nb.nii\n\n"},
      {"a.nii\nb.nii", {"a.nii", "b.nii"}, "a.nii\nb.nii\n"},
      {"a.nii\r\nb.nii\r\n", {"a.nii", "b.nii"}, "a.nii\nb.nii\n\n"},
      {" a.nii\t b.nii  c.nii", {"a.nii", "b.nii", "c.nii"}, "a.nii\nb.nii\nc.nii\n"},
      {"", {}, "\n"},
      {"\n\n", {}, "\n"},
  };
  TempDirectory dir;
  for (const auto &c : cases) {
    std::ostringstream echo;
    Tokens tokens;
    EXPECT_TRUE(atlasprep::readListUntilEnd(dir.write("list.txt", c.text), &echo, tokens));
    EXPECT_EQ(tokens, c.tokens) << c.text;
    EXPECT_EQ(echo.str(), c.echo) << c.text;
  }
}

TEST(ListFileUntilEnd, RefusesMissingFilesAndDirectories) {
  TempDirectory dir;
  Tokens tokens;
  EXPECT_FALSE(atlasprep::readListUntilEnd(dir / "missing.txt", nullptr, tokens));
  // A directory opens as a stream on Linux but never reaches end of file.
  std::ostringstream echo;
  EXPECT_FALSE(atlasprep::readListUntilEnd(dir / ".", &echo, tokens));
  EXPECT_EQ(echo.str(), "");
}

TEST(ListFileWhileReadable, ReadsEveryTokenAndRefusesUnreadableLists) {
  TempDirectory dir;
  Tokens tokens;
  EXPECT_TRUE(
      atlasprep::readListWhileReadable(dir.write("l", "in1 out1\nin2\tout2\n x\n"), tokens));
  EXPECT_EQ(tokens, (Tokens{"in1", "out1", "in2", "out2", "x"}));
  EXPECT_TRUE(atlasprep::readListWhileReadable(dir.write("e", ""), tokens));
  EXPECT_TRUE(tokens.empty());
  EXPECT_FALSE(atlasprep::readListWhileReadable(dir / "missing", tokens));
  EXPECT_FALSE(atlasprep::readListWhileReadable(dir / ".", tokens));
  EXPECT_EQ(atlasprep::listFileProblem("x/l.txt"), "Problem reading list file : x/l.txt!\n");
}

TEST(ListFiles, DevicesAndPipesAreRefusedUnopened) {
  // /dev/zero is one endless token and opening a pipe waits for a writer:
  // both rules refuse them at once, with a message that says why.
  TempDirectory dir;
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string &path : {std::string("/dev/zero"), std::string("/dev/urandom"), pipe}) {
    Tokens tokens;
    EXPECT_FALSE(atlasprep::readListUntilEnd(path, nullptr, tokens)) << path;
    EXPECT_FALSE(atlasprep::readListWhileReadable(path, tokens)) << path;
    EXPECT_EQ(atlasprep::listFileProblem(path),
              "Problem reading list file : " + path +
                  "!\nA list must be a regular file, not a device, pipe or socket\n");
  }
}

}  // namespace
