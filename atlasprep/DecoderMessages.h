// Catches what image decoders print on standard error while they read. Some
// of ITK's readers (GDCM's for DICOM among them) only warn when a file holds
// fewer voxels than it claims ("Incomplete Pixel Data found, use file at own
// risk") and still report success; such a warning must refuse the read.
// What was caught is passed on to standard error when the catch ends. When
// standard error is a file the process can read back (the memory file an
// IsolatedCall child writes its standard error to), the text is caught in
// place there instead, so that what a reader printed (a sanitizer's report
// among it) outlives a process that dies inside the catch.
#pragma once

#include <sys/types.h>

#include <string>

namespace atlasprep {

class DecoderMessages {
 public:
  // Standard error (descriptor 2) goes to an in-memory file from now on,
  // unless it is a readable file already.
  DecoderMessages();
  // Ends the catch (see finish).
  ~DecoderMessages();
  DecoderMessages(const DecoderMessages &) = delete;
  DecoderMessages &operator=(const DecoderMessages &) = delete;

  // Restores standard error, writes what was caught to it, and returns the
  // first caught line that says the data is incomplete or cut short (empty
  // when none does).
  std::string finish();

 private:
  int savedError_ = -1;
  int caught_ = -1;
  off_t caughtFrom_ = 0;  // where the caught text starts in caught_
  bool inPlace_ = false;  // caught_ is standard error itself
};

// The first line of text that says a decoder found the data incomplete or
// cut short; empty when none does.
std::string incompleteDataNotice(const std::string &text);

}  // namespace atlasprep
