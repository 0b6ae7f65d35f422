// Staged writing of output images: a private folder created next to the
// destination (same file system, so the final move is a rename), removed
// with its contents whatever happens.
#include "StagedOutput.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace atlasprep {

namespace fs = std::filesystem;

namespace {

constexpr char kStagingPattern[] = ".atlasprep-partial-XXXXXX";

}  // namespace

StagedOutput::StagedOutput(std::string path) : path_(std::move(path)), writePath_(path_) {}

StagedOutput::~StagedOutput() { removeStagingFolder(); }

bool StagedOutput::prepare() {
  std::error_code error;
  // Follow symbolic links, so that a link to an image keeps linking to the
  // new image rather than being replaced by it.
  const fs::path target = fs::weakly_canonical(fs::absolute(path_, error), error);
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

bool StagedOutput::commit() {
  if (staging_.empty()) return true;
  std::error_code error;
  std::vector<fs::path> written;
  for (const auto &entry : fs::directory_iterator(staging_, error)) written.push_back(entry.path());
  if (error) return false;
  for (const auto &file : written) {
    const fs::path destination = fs::path(folder_) / file.filename();
    if (std::rename(file.c_str(), destination.c_str()) != 0) return false;
  }
  return true;
}

void StagedOutput::removeStagingFolder() {
  if (staging_.empty()) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  staging_.clear();
}

}  // namespace atlasprep
