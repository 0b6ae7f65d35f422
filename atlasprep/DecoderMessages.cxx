// Standard error is swapped for a memfd with dup2 and swapped back (or, when
// it is a readable file, read back from where the catch began); C++ and C
// streams are flushed around the swap, so no text lands on the wrong side.
#include "DecoderMessages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace atlasprep {

namespace {

// Words of decoders' warnings about missing data, in lower case; MINC's
// library says it cannot determine a dimension's length, which ITK's reader
// then leaves unset.
constexpr const char *kIncompleteWords[] = {"incomplete",     "truncat",
                                            "premature end",  "too short",
                                            "unexpected end", "can't determine dimension length"};
constexpr std::size_t kCaughtLimit = 1 << 20;

void flushErrorStreams() {
  std::cerr.flush();
  std::clog.flush();
  std::fflush(stderr);
}

// True when descriptor is a regular file open for reading and writing.
bool readableFile(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  struct stat status;
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR && ::fstat(descriptor, &status) == 0 &&
         S_ISREG(status.st_mode);
}

}  // namespace

std::string incompleteDataNotice(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char *word : kIncompleteWords) {
      if (lower.find(word) != std::string::npos) return line;
    }
  }
  return "";
}

DecoderMessages::DecoderMessages() {
  flushErrorStreams();
  if (readableFile(STDERR_FILENO)) {
    caughtFrom_ = ::lseek(STDERR_FILENO, 0, SEEK_END);
    if (caughtFrom_ >= 0) {
      caught_ = STDERR_FILENO;
      inPlace_ = true;
      return;
    }
    caughtFrom_ = 0;
  }
  caught_ = ::memfd_create("decoder-messages", MFD_CLOEXEC);
  savedError_ = ::dup(STDERR_FILENO);
  if (caught_ < 0 || savedError_ < 0 || ::dup2(caught_, STDERR_FILENO) < 0) {
    if (caught_ >= 0) ::close(caught_);
    if (savedError_ >= 0) ::close(savedError_);
    caught_ = savedError_ = -1;
  }
}

DecoderMessages::~DecoderMessages() { finish(); }

std::string DecoderMessages::finish() {
  if (caught_ < 0) return "";
  flushErrorStreams();
  if (!inPlace_) {
    ::dup2(savedError_, STDERR_FILENO);
    ::close(savedError_);
  }
  std::string text;
  char buffer[4096];
  for (off_t offset = caughtFrom_; text.size() < kCaughtLimit;) {
    const ssize_t count = ::pread(caught_, buffer, sizeof buffer, offset);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
  if (!inPlace_) {
    ::close(caught_);
    std::cerr << text << std::flush;
  }
  caught_ = savedError_ = -1;
  inPlace_ = false;
  return incompleteDataNotice(text);
}

}  // namespace atlasprep
