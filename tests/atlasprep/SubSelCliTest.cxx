// SubSel: ranking by normalized mutual information, tie and undefined-score
// ordering, the chosen lists, and failures that must leave old lists alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

using Index3 = Index<3>;
const Size<3> kSize{{32, 32, 24}};

// A smooth pattern that varies along all three axes. Over kSize its values stay between 10 and
// 282: 100 +/- 60 +/- 30, plus 0 to 92 from the 24 slices.
double pattern(const Index3 &i) {
  return 100.0 + 60.0 * std::sin(i[0] / 3.0) + 30.0 * std::cos(i[1] / 2.0) + 4.0 * i[2];
}

// The pattern plus uniform noise of the given amplitude (0: an exact copy).
std::function<double(const Index3 &)> noisyPattern(double amplitude, unsigned seed) {
  // The generator is shared because copying a std::function copies the lambda: the copies then go
  // on drawing from one sequence and do not restart it. The fixed seed repeats the same noise in
  // each run.
  auto generator = std::make_shared<std::mt19937>(seed);
  return [generator, amplitude](const Index3 &i) {
    std::uniform_real_distribution<double> noise(-amplitude, amplitude);
    return pattern(i) + noise(*generator);
  };
}

bool startsWith(const std::string &text, const std::string &prefix) {
  // Searching backwards from position 0 can match just at the start of text.
  return text.rfind(prefix, 0) == 0;
}

// The constructor writes the candidate images anew for each test, in mixed formats and pixel
// types. writeLists and select then run the program on them. select writes to the same two chosen
// lists each time, so a later call shows whether it replaced or kept what was there.
class SubSel : public ::testing::Test {
 protected:
  SubSel() {
    writeImage<short, 3>(dir / "target.nii.gz", kSize, noisyPattern(0, 1));
    writeImage<float, 3>(dir / "same.mha", kSize, noisyPattern(0, 1));
    writeImage<float, 3>(dir / "noisy.nrrd", kSize, noisyPattern(5, 2));
    writeImage<short, 3>(dir / "noisier.nii", kSize, noisyPattern(30, 3));
    auto random = std::make_shared<std::mt19937>(4);
    writeImage<float, 3>(dir / "random.mha", kSize, [random](const Index3 &) {
      return std::uniform_real_distribution<double>(0, 200)(*random);
    });
    writeImage<unsigned char, 3>(dir / "constant.mha", kSize, [](const Index3 &) { return 5; });
  }

  // Writes the image and label lists for the named subjects; the label of
  // subject "x" is "x.labels".
  void writeLists(const std::vector<std::string> &names) {
    // The two lists differ in layout on purpose: full paths, one per line, against bare names
    // separated by blanks. The label files themselves are never created, so their names have to
    // pass through as text.
    std::string images;
    std::string labels;
    for (const auto &name : names) {
      images += dir / name + "\n";                               // ends in a newline
      labels += (labels.empty() ? "" : " ") + name + ".labels";  // does not
    }
    dir.write("images.txt", images);
    dir.write("labels.txt", labels);
  }

  CommandResult select(const std::string &count, const std::string &target) {
    return runAtlasprep({"SubSel", "3", dir / "images.txt", dir / "labels.txt", target, count,
                         dir / "chosen_images.txt", dir / "chosen_labels.txt"});
  }

  std::string imagesOf(const std::vector<std::string> &names) {
    std::string text;
    for (const auto &name : names) text += dir / name + "\n";
    return text;
  }

  // Expected label text: one name per line, although the input list separates the names by blanks.
  static std::string labelsOf(const std::vector<std::string> &names) {
    std::string text;
    for (const auto &name : names) text += name + ".labels\n";
    return text;
  }

  TempDirectory dir;
};

TEST_F(SubSel, ChoosesTheMostSimilarSubjectsFirst) {
  writeLists({"random.mha", "noisy.nrrd", "same.mha", "noisier.nii"});
  auto result = select("4", dir / "target.nii.gz");
  EXPECT_EQ(result.out, "7\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  // The order follows the noise amplitude, 0, 5 and 30, and then come the unrelated values. The
  // input list has another order, so the ranking cannot simply repeat it.
  const std::vector<std::string> ranked{"same.mha", "noisy.nrrd", "noisier.nii", "random.mha"};
  EXPECT_EQ(readText(dir / "chosen_images.txt"), imagesOf(ranked));
  EXPECT_EQ(readText(dir / "chosen_labels.txt"), labelsOf(ranked));

  // The shorter result must completely replace the four lines of the previous call.
  result = select("2", dir / "target.nii.gz");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "chosen_images.txt"), imagesOf({"same.mha", "noisy.nrrd"}));
  EXPECT_EQ(readText(dir / "chosen_labels.txt"), labelsOf({"same.mha", "noisy.nrrd"}));

  // Zero is a valid count and yields empty lists, unlike -1, which is refused below.
  result = select("0", dir / "target.nii.gz");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readText(dir / "chosen_images.txt"), "");
  EXPECT_EQ(readText(dir / "chosen_labels.txt"), "");
}

TEST_F(SubSel, TiesKeepListOrderAndUndefinedScoresComeLast) {
  // The same file twice scores equally; a constant image has no defined
  // similarity and sorts after every subject, even the unrelated one.
  writeLists({"constant.mha", "random.mha", "same.mha", "noisy.nrrd", "same.mha"});
  // Replaces the labels from writeLists, which would name both same.mha entries alike; with
  // "first" and "second" the order of the tie becomes visible.
  dir.write("labels.txt", "c.labels r.labels first.labels n.labels second.labels");
  auto result = select("5", dir / "target.nii.gz");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readText(dir / "chosen_images.txt"),
            imagesOf({"same.mha", "same.mha", "noisy.nrrd", "random.mha", "constant.mha"}));
  EXPECT_EQ(readText(dir / "chosen_labels.txt"),
            "first.labels\nsecond.labels\nn.labels\nr.labels\nc.labels\n");
  // A constant target leaves every subject in list order.
  writeLists({"noisier.nii", "random.mha", "same.mha"});
  result = select("3", dir / "constant.mha");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(readText(dir / "chosen_images.txt"),
            imagesOf({"noisier.nii", "random.mha", "same.mha"}));
}

TEST_F(SubSel, RefusedCallsLeaveOldListsUntouched) {
  dir.write("chosen_images.txt", "old images\n");
  dir.write("chosen_labels.txt", "old labels\n");
  // Takes the start of the error text, so output after it is allowed, and then compares both lists
  // with their old contents, since a refusal must change neither.
  const auto expectNothingWritten = [this](const CommandResult &result, const std::string &err) {
    EXPECT_EQ(result.out, "7\n");
    EXPECT_TRUE(startsWith(result.err, err)) << result.err;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readText(dir / "chosen_images.txt"), "old images\n");
    EXPECT_EQ(readText(dir / "chosen_labels.txt"), "old labels\n");
  };
  writeLists({"same.mha", "noisy.nrrd", "random.mha", "noisier.nii"});
  const std::string target = dir / "target.nii.gz";
  expectNothingWritten(select("-1", target),
                       "Selected subject = -1 should not be large than the contained images!\n");
  expectNothingWritten(select("5", target),
                       "Selected subject = 5 should not be large than the contained images!\n");
  // Adds a fifth image path without a label. The count of 1 is valid by itself, so the unequal
  // list lengths are what stops the call.
  dir.write("images.txt", readText(dir / "images.txt") + dir / "same.mha");
  expectNothingWritten(select("1", target),
                       "Num of Image list = 5should be equal with num of Label list = 4\n");

  // same.mha alone would satisfy a count of 1, but a listed image that cannot be read has to stop
  // the whole call.
  writeLists({"same.mha", "missing.mha"});
  expectNothingWritten(select("1", target), "Problem reading image file : " + dir / "missing.mha" +
                                                "in SubjectSelection!\n");
  expectNothingWritten(
      select("1", dir / "none.nii"),
      "Problem reading image file : " + dir / "none.nii" + "in SubjectSelection!\n");
  // No voxel of the target lies inside an image placed far away.
  Geometry<3> far;
  far.origin.fill(1000.0);
  writeImage<float, 3>(dir / "far.mha", kSize, noisyPattern(0, 1), far);
  writeLists({"same.mha", "far.mha"});
  expectNothingWritten(select("1", target), "Problem computing the similarity of image file : " +
                                                dir / "far.mha" + "in SubjectSelection!\n");
  std::filesystem::remove(dir / "labels.txt");
  expectNothingWritten(select("1", target),
                       "Problem reading list file : " + dir / "labels.txt" + "!\n");
  // A directory in place of the list exists but cannot be read as one; the file had to be removed
  // first to free the name.
  std::filesystem::create_directory(dir / "labels.txt");
  expectNothingWritten(select("1", target),
                       "Problem reading list file : " + dir / "labels.txt" + "!\n");
}

TEST_F(SubSel, AnUnwritableListLeavesTheOtherOneUntouched) {
  writeLists({"same.mha"});
  dir.write("chosen_images.txt", "old images\n");
  // The parent folders do not exist, so this list cannot be created, while the images list could
  // be. Both outputs must be known to be writable before either old list is replaced.
  const std::string unwritable = dir / "no/folder/labels.txt";
  const auto result =
      runAtlasprep({"SubSel", "3", dir / "images.txt", dir / "labels.txt", dir / "target.nii.gz",
                    "1", dir / "chosen_images.txt", unwritable});
  EXPECT_EQ(result.err, "Problem writing list file : " + unwritable + "!\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(readText(dir / "chosen_images.txt"), "old images\n");
}

}  // namespace
