// The command front end: usage text, dispatch on command word and dimension,
// and the process status.
#include <gtest/gtest.h>

#include "CommandRunner.h"

namespace {

// Checks how the program turns down a command line: too few words print the usage on the output,
// other mistakes give one message on the error stream, and the status is 1 in all these cases.
// Each test runs the program through runAtlasprep and compares both texts exactly. This function
// builds the expected usage around atlasprepPath because the text repeats the program's own path.
std::string usageText() {
  const std::string p = atlasprepPath();
  return "Useage:\n"
         "Compute the bounding box from a list of labelmaps:\n" +
         p +
         " Bounding imageDimension LabelFileListText LowThreshold HighThreshold SpaceExtension "
         "RegionOutText\n"
         "\nExtract a subvolume from a list of images:\n" +
         p + " Extract imageDimension ImageFileInfo RegionUsedText\n" +
         "\nFill a subvolume to reference image:\n" + p +
         " Fill imageDimension VolumeImageFile ReferenceImageFile RegionUsedText OutImageFile\n" +
         "\nSelect optimal subjects from a library:\n" + p +
         " SubSel ImageListText LabelListText TargetImageName NumSelect OutImageListText "
         "OutLabelListText\n";
}

TEST(FrontEnd, TooFewWordsPrintTheUsage) {
  // No word and one word are the two lengths that lead to the usage; from two words on, the cases
  // of the next test apply.
  for (const auto &arguments : {std::vector<std::string>{}, std::vector<std::string>{"Bounding"}}) {
    const auto result = runAtlasprep(arguments);
    EXPECT_EQ(result.out, usageText());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 1);
  }
}

TEST(FrontEnd, RefusesUnknownWordsDimensionsAndCounts) {
  // Some rows are wrong in two ways and thereby fix the order of the checks: "Fill 0" also lacks
  // words, yet the dimension is reported. The count SubSel echoes is that of the words after the
  // command word, so "SubSel +3" prints 1.
  const struct {
    std::vector<std::string> arguments;
    const char *out;
    const char *err;
  } cases[] = {
      {{"Bounding", "2"}, "", "Parameter missed!\n"},
      {{"Extract", "3", "a"}, "", "Parameter missed!\n"},
      {{"Fill", "2", "a", "b", "c", "d", "e"}, "", "Parameter missed!\n"},
      {{"SubSel", "2", "a", "b", "c", "1", "d", "e"}, "", "Method didnot support!\n"},
      {{"bounding", "3", "a", "0", "1", "0", "r"}, "", "Method didnot support!\n"},
      {{"Bounding", "4", "a", "0", "1", "0", "r"}, "", "Dimension didnot support!\n"},
      {{"Fill", "0"}, "", "Dimension didnot support!\n"},
      {{"Nothing", "x"}, "", "Dimension didnot support!\n"},
      {{"Extract", "three", "a", "b"}, "", "Dimension didnot support!\n"},
      // 3.0, +3 and 03 all select the 3-D handlers; SubSel echoes its count.
      {{"SubSel", "3.0", "a", "b", "c", "1", "d"}, "6\n", "Parameter missed!\n"},
      {{"SubSel", "+3"}, "1\n", "Parameter missed!\n"},
      {{"SubSel", "03", "a", "b", "c", "1", "d", "e", "f"}, "8\n", "Parameter missed!\n"},
  };
  for (const auto &c : cases) {
    const auto result = runAtlasprep(c.arguments);
    // The command and dimension identify a failing row, so each row needs at least two arguments.
    EXPECT_EQ(result.out, c.out) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(result.err, c.err) << c.arguments[0] << " " << c.arguments[1];
    EXPECT_EQ(result.status, 1) << c.arguments[0] << " " << c.arguments[1];
  }
}

}  // namespace
