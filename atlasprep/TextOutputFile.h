// A text file the tool writes (region file, chosen-subject lists), with every
// step checked: creation, every write and the close. Opening does not truncate,
// so a command that writes several files can open all of them first and leave
// every old file untouched when one of them cannot be opened.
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
  // truncation, a write or the close fails.
  bool replaceContents(const std::string &text);
  // Closes an opened file without writing; removes it when open() created it.
  void discard();

  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int descriptor_ = -1;
  bool created_ = false;
};

}  // namespace atlasprep
