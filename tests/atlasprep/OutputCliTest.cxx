// Outputs are all-or-nothing: files an input still needs, write-protected
// files and old outputs survive every refused or cut-short write in every
// format; a pair moves into place whole or not at all; one path for two
// outputs is refused; the moves into place wait for the folder's lock, so
// two runs cannot mix the files of a pair, and reads wait for it too, so a
// reader never sees a pair half replaced; staging folders of runs that died
// are removed by the next run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using Index3 = Index<3>;

std::string fillInto(const TempDirectory &dir, const std::string &output,
                     RunOptions options = RunOptions(), int *status = nullptr) {
  const auto result = runAtlasprep(
      {"Fill", "3", dir / "in.mhd", dir / "in.mhd", dir.write("r.txt", "0 0 0 8 8 8\n"), output},
      options);
  if (status) *status = result.status;
  return result.err;
}

bool stagingFolderIn(const std::string &folder) {
  for (const auto &entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".atlasprep-partial-", 0) == 0) return true;
  }
  return false;
}

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    writeImage<float, 3>(dir / "in.mhd", {{8, 8, 8}},
                         [](const Index3 &i) { return i[0] + 8 * i[1] + 64 * i[2]; });
    inputData = readText(dir / "in.raw");
  }
  TempDirectory dir;
  std::string inputData;
};

TEST_F(Outputs, NeverReplaceAFileAnInputNeeds) {
  // in.nhdr is written with the data file in.raw, which input in.mhd uses.
  int status = 0;
  const std::string err = fillInto(dir, dir / "in.nhdr", RunOptions(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("in.raw, which the input image"), std::string::npos) << err;
  EXPECT_EQ(readText(dir / "in.raw"), inputData);
  EXPECT_FALSE(fs::exists(dir / "in.nhdr"));
  // A crop written over the input of a later pair, before that pair is read.
  writeImage<float, 3>(dir / "second.nii", {{8, 8, 8}}, [](const Index3 &) { return 2.0; });
  const std::string second = readText(dir / "second.nii");
  const auto result = runAtlasprep({"Extract", "3",
                                    dir.write("info", dir / "in.mhd " + dir / "second.nii " +
                                                          dir / "second.nii " + dir / "third.nii"),
                                    dir.write("r.txt", "0 0 0 2 2 2\n")});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(readText(dir / "second.nii"), second);
  // The input itself may be replaced whole once it is read.
  EXPECT_EQ(fillInto(dir, dir / "in.mhd"), "");
}

TEST_F(Outputs, WriteProtectedFilesStayInEveryFormat) {
  for (const char *name : {"old.nrrd", "old.mha", "old.nii", "old.vtk", "old.nii.gz"}) {
    const std::string path = dir.write(name, "old contents");
    ::chmod(path.c_str(), 0444);
    int status = 0;
    const std::string err = fillInto(dir, path, RunOptions(), &status);
    EXPECT_EQ(status, 1) << name;
    EXPECT_NE(err.find("write-protected"), std::string::npos) << name << ": " << err;
    EXPECT_EQ(readText(path), "old contents") << name;
  }
}

TEST_F(Outputs, FileSizeLimitLeavesOldOutputsWhole) {
  RunOptions limited;
  limited.fileSizeLimit = 1000;  // below the 2 KiB of voxels; the tool must survive SIGXFSZ
  for (const char *name : {"old.mhd", "old.nrrd", "old.nii", "old.vtk"}) {
    const std::string path = dir.write(name, "old contents");
    int status = 0;
    const std::string err = fillInto(dir, path, limited, &status);
    EXPECT_EQ(status, 1) << name << ": " << err;
    EXPECT_EQ(readText(path), "old contents") << name;
  }
  // A region file whose write fails keeps its old contents.
  const std::string region = dir.write("region.txt", "1 1 1 2 2 2 \n");
  limited.fileSizeLimit = 4;
  const auto bounding = runAtlasprep(
      {"Bounding", "3", dir.write("l.txt", dir / "in.mhd"), "0.5", "600", "1", region}, limited);
  EXPECT_EQ(bounding.status, 1) << bounding.err;
  EXPECT_EQ(readText(region), "1 1 1 2 2 2 \n");
  // SubSel never leaves an old label list beside a new image list.
  const std::string images = dir.write("images_out.txt", "old images\n");
  const std::string labels = dir.write("labels_out.txt", "old labels\n");
  limited.fileSizeLimit = 150;
  const std::string longLabel = dir / ("label-" + std::string(200, 'x') + ".nii");
  const auto subSel =
      runAtlasprep({"SubSel", "3", dir.write("i.txt", dir / "in.mhd"),
                    dir.write("lab.txt", longLabel), dir / "in.mhd", "1", images, labels},
                   limited);
  EXPECT_EQ(subSel.status, 1) << subSel.err;
  EXPECT_EQ(readText(images), "old images\n");
  EXPECT_EQ(readText(labels), "old labels\n");
  EXPECT_FALSE(stagingFolderIn(dir / ""));
}

TEST_F(Outputs, OnePathForBothSubSelListsIsRefused) {
  const std::string both = dir.write("both.txt", "old\n");
  const auto result =
      runAtlasprep({"SubSel", "3", dir.write("i.txt", dir / "in.mhd"), dir.write("l.txt", "x"),
                    dir / "in.mhd", "1", both, dir / "./both.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("name one file"), std::string::npos) << result.err;
  EXPECT_EQ(readText(both), "old\n");
}

TEST_F(Outputs, MovesIntoPlaceWaitForTheFolderLock) {
  // While this test holds the output folder's lock, a run finishes writing
  // its pair into the staging folder but moves nothing; the pair appears
  // whole once the lock is released. Every run takes the same lock, so two
  // runs writing one pair move their files one run after the other.
  const std::string outputs = dir / "out";
  fs::create_directory(outputs);
  const int folder = ::open(outputs.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const std::string region = dir.write("r.txt", "0 0 0 8 8 8\n");
  CommandResult result;
  std::atomic<bool> finished{false};
  std::thread run([&] {
    result =
        runAtlasprep({"Fill", "3", dir / "in.mhd", dir / "in.mhd", region, outputs + "/out.mhd"});
    finished = true;
  });
  const auto stagedPairComplete = [&outputs] {
    for (const auto &entry : fs::directory_iterator(outputs)) {
      if (entry.path().filename().string().rfind(".atlasprep-partial-", 0) != 0) continue;
      std::error_code error;
      if (fs::file_size(entry.path() / "out.raw", error) == 8 * 8 * 8 * sizeof(float) &&
          fs::exists(entry.path() / "out.mhd")) {
        return true;
      }
    }
    return false;
  };
  while (!stagedPairComplete() && !finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(outputs + "/out.mhd"));
  EXPECT_FALSE(fs::exists(outputs + "/out.raw"));
  ::flock(folder, LOCK_UN);
  ::close(folder);
  run.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readText(outputs + "/out.raw"), inputData);
}

TEST_F(Outputs, ReadsWaitForTheFolderLock) {
  // A writer holds the lock while it moves a pair into place; a reader of
  // that folder must not start before the pair is whole.
  const int folder = ::open((dir / "").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  CommandResult result;
  std::atomic<bool> finished{false};
  std::thread run([&] {
    result = runAtlasprep(
        {"Bounding", "3", dir.write("l.txt", dir / "in.mhd"), "-1", "1000", "0", dir / "box.txt"});
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(finished);
  ::flock(folder, LOCK_UN);
  ::close(folder);
  run.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readText(dir / "box.txt"), "0 0 0 7 7 7 \n");
}

TEST_F(Outputs, APairMovesIntoPlaceWholeOrNotAtAll) {
  // The data file's name is taken by a folder: no part of the pair moves,
  // and an old header stays as it was.
  fs::create_directory(dir / "out.raw");
  int status = 0;
  std::string err = fillInto(dir, dir / "out.mhd", RunOptions(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("is a folder"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "out.mhd"));
  dir.write("out.mhd", "old header\n");
  err = fillInto(dir, dir / "out.mhd", RunOptions(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readText(dir / "out.mhd"), "old header\n");
  EXPECT_TRUE(fs::is_directory(dir / "out.raw"));
  EXPECT_FALSE(stagingFolderIn(dir / ""));
}

TEST_F(Outputs, StagingFoldersOfDeadRunsAreRemoved) {
  // A run killed halfway leaves its staging folder; the next write into the
  // folder removes it, but not one whose run still holds its lock.
  const auto stagingFolder = [this](const std::string &name) {
    const std::string path = dir / name;
    fs::create_directory(path);
    dir.write(name + "/out.raw", std::string(1000, 'x'));
    const utimbuf aMinuteAgo{::time(nullptr) - 60, ::time(nullptr) - 60};
    ::utime(path.c_str(), &aMinuteAgo);
    return path;
  };
  const std::string dead = stagingFolder(".atlasprep-partial-dead01");
  const std::string live = stagingFolder(".atlasprep-partial-live01");
  const int liveLock = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(liveLock, LOCK_EX), 0);
  int status = 0;
  const std::string err = fillInto(dir, dir / "out.mhd", RunOptions(), &status);
  EXPECT_EQ(status, 0) << err;
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live + "/out.raw"));
  ::close(liveLock);
}

}  // namespace
