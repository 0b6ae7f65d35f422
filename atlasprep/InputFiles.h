// The files the input images of one command are stored in (each image's own
// file and every data file its header names), so that no output of the
// command replaces one of them while it is still needed: an input not read
// yet must stay as it is, and a read input may be replaced only as a whole
// (the output is the input's own path), never by having its data file
// swapped under its header (writing a.nhdr would otherwise replace the
// a.raw of an input a.mhd).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace atlasprep {

class InputFiles {
 public:
  // Registers an input image; its files are taken from its header now.
  void add(const std::string &imagePath);
  // Marks a registered input as read.
  void markRead(const std::string &imagePath);
  // Registers an input image that has been read.
  void addRead(const std::string &imagePath);

  // Empty when putting files at destinations (the output's own path first,
  // then any data file written with it) replaces no file an input needs;
  // otherwise the reason.
  std::string conflict(const std::vector<std::string> &destinations) const;

 private:
  using FileId = std::pair<dev_t, ino_t>;
  struct Input {
    std::string path;
    std::vector<FileId> files;  // files[0] is the image's own file
    bool read = false;
  };
  std::vector<Input> inputs_;
};

}  // namespace atlasprep
