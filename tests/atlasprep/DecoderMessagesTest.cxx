// What decoders print while they read is caught, passed on, and searched for
// a notice that the voxel data is incomplete.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include "DecoderMessages.h"

namespace {

using atlasprep::DecoderMessages;
using atlasprep::incompleteDataNotice;

TEST(DecoderMessages, NoticesOfIncompleteDataAreFound) {
  const struct {
    const char *text;
    // The whole line that gives the notice, without its newline or the lines around it: the first
    // case drops the "Warning:" line. An empty string means that no notice is expected.
    const char *notice;
  } cases[] = {
      {"Warning: In gdcmImplicitDataElement.txx\nIncomplete Pixel Data found, use file at own "
       "risk\n",
       "Incomplete Pixel Data found, use file at own risk"},
      {"JPEG datastream TRUNCATED\n", "JPEG datastream TRUNCATED"},
      {"Premature end of JPEG file", "Premature end of JPEG file"},
      {"Stream too short, expected SOT\n", "Stream too short, expected SOT"},
      {"./libsrc2/volume.c:1278 (from MINC): Error: Can't determine dimension length\n",
       "./libsrc2/volume.c:1278 (from MINC): Error: Can't determine dimension length"},
      {"No PhotometricInterpretation found, default to MONOCHROME2\n", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(incompleteDataNotice(c.text), c.notice) << c.text;
}

TEST(DecoderMessages, CatchesWhatIsPrintedAndPassesItOn) {
  // Starts before the catcher exists, so that what the catcher passes on lands in this outer
  // capture.
  testing::internal::CaptureStderr();
  std::string notice;
  {
    DecoderMessages messages;
    // One line goes through C stdio and one through the C++ stream, since decoders may print by
    // either route.
    std::fprintf(stderr, "a C warning\n");
    std::cerr << "Incomplete Pixel Data found\n";
    notice = messages.finish();
  }
  const std::string passedOn = testing::internal::GetCapturedStderr();
  EXPECT_EQ(notice, "Incomplete Pixel Data found");
  // Searching for both lines as one string also checks their order, while other text around them
  // is tolerated.
  EXPECT_NE(passedOn.find("a C warning\nIncomplete Pixel Data found\n"), std::string::npos)
      << passedOn;
}

}  // namespace
