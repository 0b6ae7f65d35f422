// A text file the tool writes (region file, chosen-subject lists), with every
// step checked: creation, every write and the close. Opening does not truncate,
// so a command that writes several files can open all of them first and leave
// every old file untouched when one of them cannot be opened. A regular file
// whose writing failed is removed rather than left cut short.
#pragma once

#include <string>

namespace atlasprep {

class TextOutputFile {
 public:
  explicit TextOutputFile(std::string path);
  ~TextOutputFile();
  TextOutputFile(const TextOutputFile &) = delete;
  TextOutputFile &operator=(const TextOutputFile &) = delete;

  // Opens (creating when missing) without truncating. False on failure.
  bool open();
  // Replaces the file's contents with text and closes it. False when the
  // truncation, a write or the close fails; a regular file is then removed.
  bool replaceContents(const std::string &text);
  // Closes an opened file without writing and removes it when open() created
  // it. After replaceContents, removes the written file (its old contents are
  // gone already), so that a command can withdraw all its outputs together.
  void discard();

  const std::string &path() const { return path_; }

 private:
  void removeWrittenFile();

  std::string path_;
  int descriptor_ = -1;
  bool created_ = false;
  bool replaced_ = false;  // replaceContents truncated a regular file
};

}  // namespace atlasprep
