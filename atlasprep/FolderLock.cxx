// Folder locks with flock on a descriptor of the folder itself; the lock goes
// with the descriptor, so it ends when the holder closes it or dies.
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace atlasprep {

FolderLocks::FolderLocks(const std::set<std::string> &folders, Mode mode) {
  const int operation = mode == Mode::kShared ? LOCK_SH : LOCK_EX;
  for (const auto &folder : folders) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
      failed_ = true;
      return;
    }
    descriptors_.push_back(descriptor);
    while (::flock(descriptor, operation) != 0) {
      if (errno != EINTR) {
        failed_ = true;
        return;
      }
    }
  }
}

FolderLocks::~FolderLocks() {
  for (const int descriptor : descriptors_) ::close(descriptor);
}

std::string folderHolding(const std::string &path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error || !resolved.has_parent_path()) return "";
  return resolved.parent_path().string();
}

}  // namespace atlasprep
