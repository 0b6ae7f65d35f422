// Outputs are all-or-nothing: files an input still needs, write-protected
// files and old outputs survive every refused or cut-short write in every
// format; one path for two outputs is refused; and the moves into place wait
// for the folder's lock, so two runs cannot mix the files of a pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // While this test holds the folder's lock, a run finishes writing its pair
  // into the staging folder but moves nothing; the pair appears whole once
  // the lock is released. Every run takes the same lock, so two runs writing
  // one pair move their files one run after the other.
  const int folder = ::open((dir / "").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const std::string region = dir.write("r.txt", "0 0 0 8 8 8\n");
  CommandResult result;
  std::atomic<bool> finished{false};
  std::thread run([&] {
    result = runAtlasprep({"Fill", "3", dir / "in.mhd", dir / "in.mhd", region, dir / "out.mhd"});
    finished = true;
  });
  const auto stagedPairComplete = [this] {
    for (const auto &entry : fs::directory_iterator(dir / "")) {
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
  EXPECT_FALSE(fs::exists(dir / "out.mhd"));
  EXPECT_FALSE(fs::exists(dir / "out.raw"));
  ::flock(folder, LOCK_UN);
  ::close(folder);
  run.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readText(dir / "out.raw"), inputData);
}

}  // namespace
