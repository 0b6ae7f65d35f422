// Checked writing of the tool's text outputs (POSIX descriptors, so that a
// failed write or close is seen rather than lost in a stream buffer).
#include "TextOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace atlasprep {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the process's umask

}  // namespace

TextOutputFile::TextOutputFile(std::string path) : path_(std::move(path)), staged_(path_) {}

bool TextOutputFile::write(const std::string &text) {
  if (!staged_.prepare()) return false;
  const int flags =
      staged_.staged() ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC : O_WRONLY | O_CLOEXEC;
  const int descriptor = ::open(staged_.writePath().c_str(), flags, kNewFileMode);
  if (descriptor < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < text.size()) {
    const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      ok = false;
    } else {
      written += static_cast<std::size_t>(count);
    }
  }
  if (::close(descriptor) != 0) ok = false;
  return ok;
}

}  // namespace atlasprep
