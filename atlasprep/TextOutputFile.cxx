// Checked creation and writing of the tool's text outputs (POSIX descriptors,
// so that a failed write or close is seen rather than lost in a stream buffer).
#include "TextOutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace atlasprep {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask

}  // namespace

TextOutputFile::TextOutputFile(std::string path) : path_(std::move(path)) {}

TextOutputFile::~TextOutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool TextOutputFile::open() {
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (descriptor_ >= 0) {
    created_ = true;
    return true;
  }
  if (errno != EEXIST) return false;
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  return descriptor_ >= 0;
}

bool TextOutputFile::replaceContents(const std::string &text) {
  if (descriptor_ < 0) return false;
  bool ok = true;
  // Only regular files can be truncated; a device or pipe is written as it is.
  struct stat status;
  if (::fstat(descriptor_, &status) != 0) ok = false;
  const bool regular = ok && S_ISREG(status.st_mode);
  if (regular) replaced_ = true;
  if (regular && ::ftruncate(descriptor_, 0) != 0) ok = false;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t count = ::write(descriptor_, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(count);
  }
  if (::close(descriptor_) != 0) ok = false;
  descriptor_ = -1;
  if (!ok) removeWrittenFile();
  return ok;
}

void TextOutputFile::discard() {
  if (replaced_) {
    removeWrittenFile();
    return;
  }
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
  if (created_) ::unlink(path_.c_str());
}

void TextOutputFile::removeWrittenFile() {
  if (!replaced_) return;
  replaced_ = false;
  // Through symbolic links: the cut-short file itself goes, not a link to it.
  char *resolved = ::realpath(path_.c_str(), nullptr);
  if (resolved == nullptr) return;
  ::unlink(resolved);
  std::free(resolved);
}

}  // namespace atlasprep
