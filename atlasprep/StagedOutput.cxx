// Staged writing of outputs: a private folder created next to the
// destination (same file system, so the final move is a rename), removed
// with its contents whatever happens; the moves are serialised per folder
// with flock, which every atlasprep run takes. A staging folder is also
// flocked by its run for as long as the run lives, so a later run can tell
// the folders of runs that died (killed halfway) and remove them.
#include "StagedOutput.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "FolderLock.h"

namespace atlasprep {

namespace fs = std::filesystem;

namespace {

constexpr char kStagingPrefix[] = ".atlasprep-partial-";
constexpr char kStagingPattern[] = ".atlasprep-partial-XXXXXX";
constexpr mode_t kAnyWritePermission = S_IWUSR | S_IWGRP | S_IWOTH;
// A staging folder younger than this may belong to a run that has created it
// but not locked it yet; it is left alone.
constexpr auto kStagingGraceTime = std::chrono::seconds(10);
// Written files up to this size without NUL bytes are text headers, in which
// a reference to the staging folder can be rewritten.
constexpr std::uintmax_t kTextHeaderLimit = 1 << 16;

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

bool isFolder(const fs::path &path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Removes the staging folders in folder whose runs have ended: no process
// holds their lock, and they are older than the grace time.
void removeDeadStagingFolders(const std::string &folder) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kStagingPrefix, 0) != 0 || !isFolder(entry.path())) continue;
    std::error_code ignored;
    const auto modified = fs::last_write_time(entry.path(), ignored);
    if (ignored || now - modified < kStagingGraceTime) continue;
    const int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) fs::remove_all(entry.path(), ignored);
    ::close(descriptor);
  }
}

// Rewrites the references a text header makes to a file in the staging
// folder into references to the destination folder (a Stimulate .spr
// header, for one, records its data file's full path). False when a file
// that is not a small text file names the staging folder, or a rewrite
// fails: such a file cannot be moved into place.
bool detachFromStagingFolder(const fs::path &file, const std::string &staging,
                             const std::string &folder) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return false;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != size) return false;
  const std::string reference = staging + "/";
  if (bytes.find(reference) == std::string::npos) return true;
  if (size > kTextHeaderLimit || bytes.find('\0') != std::string::npos) return false;
  std::string rewritten;
  std::size_t from = 0;
  for (std::size_t at; (at = bytes.find(reference, from)) != std::string::npos;
       from = at + reference.size()) {
    rewritten.append(bytes, from, at - from).append(folder).append("/");
  }
  rewritten.append(bytes, from, std::string::npos);
  const fs::path replacement = file.string() + ".rewritten";
  {
    std::ofstream out(replacement, std::ios::binary | std::ios::trunc);
    out << rewritten;
    out.flush();
    if (!out) return false;
  }
  return std::rename(replacement.c_str(), file.c_str()) == 0;
}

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
  removeDeadStagingFolders(folder_);
  std::string pattern = (target.parent_path() / kStagingPattern).string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  staging_ = pattern;
  stagingLock_ = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stagingLock_ < 0 || ::flock(stagingLock_, LOCK_EX) != 0) {
    removeStagingFolder();
    return false;
  }
  writePath_ = (fs::path(staging_) / target.filename()).string();
  return true;
}

std::string StagedOutput::commit(const InputFiles &inputs) { return commitOutputs({this}, inputs); }

void StagedOutput::removeStagingFolder() {
  if (!staging_.empty()) {
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    staging_.clear();
  }
  if (stagingLock_ >= 0) {
    ::close(stagingLock_);
    stagingLock_ = -1;
  }
}

std::string commitOutputs(const std::vector<StagedOutput *> &outputs, const InputFiles &inputs) {
  struct Move {
    fs::path from;
    fs::path to;
    fs::path kept;  // the replaced file, kept until every move has succeeded
  };
  std::vector<Move> moves;
  std::set<std::string> folders;
  for (StagedOutput *output : outputs) {
    if (output->staging_.empty()) continue;
    folders.insert(output->folder_);
    std::error_code error;
    std::vector<Move> own;
    for (const auto &entry : fs::directory_iterator(output->staging_, error)) {
      Move move{entry.path(), fs::path(output->folder_) / entry.path().filename(), {}};
      if (!detachFromStagingFolder(move.from, output->staging_, output->folder_)) {
        return "The written file " + move.to.filename().string() +
               " names the temporary folder it was written in";
      }
      // The output's own file first: InputFiles reads it as the replaced image.
      if (move.from.string() == output->writePath_) {
        own.insert(own.begin(), move);
      } else {
        own.push_back(move);
      }
    }
    if (error) return "The written files cannot be listed: " + error.message();
    for (std::size_t k = 0; k < own.size(); ++k) {
      own[k].kept = fs::path(output->staging_) / (".replaced-" + std::to_string(k));
    }
    moves.insert(moves.end(), own.begin(), own.end());
  }
  FolderLocks locks(folders, FolderLocks::Mode::kExclusive);
  if (locks.failed()) return "The output folder cannot be locked";
  std::vector<std::string> destinations;
  for (const auto &move : moves) {
    if (writeProtected(move.to)) return "The file " + move.to.string() + " is write-protected";
    if (isFolder(move.to)) return "The path " + move.to.string() + " is a folder";
    destinations.push_back(move.to.string());
  }
  const std::string conflict = inputs.conflict(destinations);
  if (!conflict.empty()) return conflict;
  // Every part moves, or none: a replaced file is kept (a second link in the
  // staging folder) until the last move, and put back if a move fails.
  const auto undo = [&moves](std::size_t done) {
    for (std::size_t k = done; k-- > 0;) {
      if (!moves[k].kept.empty()) {
        std::rename(moves[k].kept.c_str(), moves[k].to.c_str());
      } else {
        ::unlink(moves[k].to.c_str());
      }
    }
  };
  for (std::size_t k = 0; k < moves.size(); ++k) {
    Move &move = moves[k];
    struct stat status;
    if (::lstat(move.to.c_str(), &status) != 0) {
      move.kept.clear();
    } else if (::link(move.to.c_str(), move.kept.c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      undo(k);
      return "The file " + move.to.string() + " cannot be kept while it is replaced: " + reason;
    }
    if (std::rename(move.from.c_str(), move.to.c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      undo(k);
      if (!move.kept.empty()) ::unlink(move.kept.c_str());
      return "The written file cannot be moved into place: " + reason;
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
