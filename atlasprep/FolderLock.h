// flock locks on folders, the one lock every writer and reader of images in
// a folder takes: a writer holds it exclusively while it moves its files into
// place (header and data file of a pair together), a reader holds it shared
// while it reads, so a reader sees the files of one write, never a header of
// one write with the data file of another.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace atlasprep {

class FolderLocks {
 public:
  enum class Mode { kShared, kExclusive };

  // Locks each folder, in sorted order (so two holders never wait on each
  // other crosswise); waits as long as another process holds a lock that
  // conflicts. Released when destroyed.
  FolderLocks(const std::set<std::string> &folders, Mode mode);
  ~FolderLocks();
  FolderLocks(const FolderLocks &) = delete;
  FolderLocks &operator=(const FolderLocks &) = delete;

  // True when a folder could not be opened or locked.
  bool failed() const { return failed_; }

 private:
  std::vector<int> descriptors_;
  bool failed_ = false;
};

// The folder that holds path, symbolic links resolved; empty when it cannot
// be found.
std::string folderHolding(const std::string &path);

}  // namespace atlasprep
