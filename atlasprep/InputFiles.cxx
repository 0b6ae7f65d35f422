// Input files are compared by device and inode, so that different spellings
// of one path, and hard and symbolic links, are seen as the same file.
#include "InputFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "StoredImageCheck.h"

namespace atlasprep {

namespace {

// Follows symbolic links to their target. On failure id keeps its old value, so callers use it
// only after a true result.
bool fileId(const std::string &path, std::pair<dev_t, ino_t> &id) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return false;
  id = {status.st_dev, status.st_ino};
  return true;
}

}  // namespace

void InputFiles::add(const std::string &imagePath) {
  Input input;
  input.path = imagePath;
  std::pair<dev_t, ino_t> id;
  if (!fileId(imagePath, id)) return;  // nothing there to protect
  // Goes in before the data files, because conflict takes files[0] as the image's own file; no
  // registered input has an empty list.
  input.files.push_back(id);
  for (const auto &file : storedImageFiles(imagePath)) {
    // fileId must run first, as it fills the id that the search then looks for; a file already
    // listed is not added twice.
    if (fileId(file, id) &&
        std::find(input.files.begin(), input.files.end(), id) == input.files.end()) {
      input.files.push_back(id);
    }
  }
  inputs_.push_back(std::move(input));
}

// Matches the path's text, not the file's identity, so the spelling must be the one given to add.
void InputFiles::markRead(const std::string &imagePath) {
  for (auto &input : inputs_) {
    if (input.path == imagePath) input.read = true;
  }
}

void InputFiles::addRead(const std::string &imagePath) {
  add(imagePath);
  markRead(imagePath);
}

std::string InputFiles::conflict(const std::vector<std::string> &destinations) const {
  std::vector<std::pair<FileId, std::string>> replaced;
  for (const auto &destination : destinations) {
    FileId id;
    // A destination that does not exist yet replaces nothing and drops out here.
    if (fileId(destination, id)) replaced.emplace_back(id, destination);
  }
  const auto replaces = [&replaced](const FileId &id) {
    return std::find_if(replaced.begin(), replaced.end(),
                        [&id](const auto &entry) { return entry.first == id; });
  };
  for (const auto &input : inputs_) {
    // For a read a.mhd with a.raw, destinations a.mhd and a.raw pass here, while a.raw without
    // a.mhd goes on to the loop and is refused. An unread input is refused in both cases.
    const bool replacedWhole = input.read && replaces(input.files[0]) != replaced.end();
    if (replacedWhole) continue;
    for (const auto &file : input.files) {
      const auto hit = replaces(file);
      if (hit != replaced.end()) {
        return "Writing it would replace " + hit->second + ", which the input image " + input.path +
               (input.read ? " is stored in" : " still needs");
      }
    }
  }
  return "";
}

}  // namespace atlasprep
