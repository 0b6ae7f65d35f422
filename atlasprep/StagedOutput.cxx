// Staged writing of outputs: a private folder created next to the
// destination (same file system, so the final move is a rename), removed
// with its contents whatever happens; the moves are serialised per folder
// with flock, which every atlasprep run takes.
#include "StagedOutput.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace atlasprep {

namespace fs = std::filesystem;

namespace {

constexpr char kStagingPattern[] = ".atlasprep-partial-XXXXXX";
constexpr mode_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;

fs::path resolved(const std::string &path, std::error_code &error) {
  return fs::weakly_canonical(fs::absolute(path, error), error);
}

// A regular file that may not be written: no write permission for anyone
// (which also holds for the superuser, whom access() would let through), or
// none for this process.
bool writeProtected(const fs::path &file) {
  struct stat status;
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return (status.st_mode & kAnyWritePermission) == 0 || ::access(file.c_str(), W_OK) != 0;
}

// Exclusive flock on each folder, taken in sorted order (so two runs never
// wait on each other crosswise) and released when destroyed.
class FolderLocks {
 public:
  explicit FolderLocks(const std::set<std::string> &folders) {
    for (const auto &folder : folders) {
      const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (descriptor < 0) {
        failed_ = true;
        return;
      }
      descriptors_.push_back(descriptor);
      while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
          failed_ = true;
          return;
        }
      }
    }
  }
  ~FolderLocks() {
    for (const int descriptor : descriptors_) ::close(descriptor);
  }
  FolderLocks(const FolderLocks &) = delete;
  FolderLocks &operator=(const FolderLocks &) = delete;
  bool failed() const { return failed_; }

 private:
  std::vector<int> descriptors_;
  bool failed_ = false;
};

}  // namespace

StagedOutput::StagedOutput(std::string path) : path_(std::move(path)), writePath_(path_) {}

StagedOutput::~StagedOutput() { removeStagingFolder(); }

bool StagedOutput::prepare() {
  std::error_code error;
  // Follow symbolic links, so that a link to an image keeps linking to the
  // new image rather than being replaced by it.
  const fs::path target = resolved(path_, error);
  if (error || !target.has_filename()) return false;
  struct stat status;
  if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return !S_ISDIR(status.st_mode);  // a device or pipe: written in place
  }
  folder_ = target.parent_path().string();
  std::string pattern = (target.parent_path() / kStagingPattern).string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  staging_ = pattern;
  writePath_ = (fs::path(staging_) / target.filename()).string();
  return true;
}

std::string StagedOutput::commit(const InputFiles &inputs) { return commitOutputs({this}, inputs); }

void StagedOutput::removeStagingFolder() {
  if (staging_.empty()) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  staging_.clear();
}

std::string commitOutputs(const std::vector<StagedOutput *> &outputs, const InputFiles &inputs) {
  struct Move {
    fs::path from;
    fs::path to;
  };
  std::vector<Move> moves;
  std::set<std::string> folders;
  for (const StagedOutput *output : outputs) {
    if (output->staging_.empty()) continue;
    folders.insert(output->folder_);
    std::error_code error;
    std::vector<Move> own;
    for (const auto &entry : fs::directory_iterator(output->staging_, error)) {
      Move move{entry.path(), fs::path(output->folder_) / entry.path().filename()};
      // The output's own file first: InputFiles reads it as the replaced image.
      if (move.from.string() == output->writePath_) {
        own.insert(own.begin(), move);
      } else {
        own.push_back(move);
      }
    }
    if (error) return "The written files cannot be listed: " + error.message();
    moves.insert(moves.end(), own.begin(), own.end());
  }
  FolderLocks locks(folders);
  if (locks.failed()) return "The output folder cannot be locked";
  std::vector<std::string> destinations;
  for (const auto &move : moves) {
    if (writeProtected(move.to)) return "The file " + move.to.string() + " is write-protected";
    destinations.push_back(move.to.string());
  }
  const std::string conflict = inputs.conflict(destinations);
  if (!conflict.empty()) return conflict;
  for (const auto &move : moves) {
    if (std::rename(move.from.c_str(), move.to.c_str()) != 0) {
      return "The written file cannot be moved into place: " + std::string(std::strerror(errno));
    }
  }
  return "";
}

bool sameFile(const std::string &a, const std::string &b) {
  std::error_code errorA;
  std::error_code errorB;
  const fs::path resolvedA = resolved(a, errorA);
  const fs::path resolvedB = resolved(b, errorB);
  if (!errorA && !errorB && resolvedA == resolvedB) return true;
  struct stat statusA;
  struct stat statusB;
  return ::stat(a.c_str(), &statusA) == 0 && ::stat(b.c_str(), &statusB) == 0 &&
         statusA.st_dev == statusB.st_dev && statusA.st_ino == statusB.st_ino;
}

}  // namespace atlasprep
