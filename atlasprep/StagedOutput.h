// Outputs are written into a staging folder beside their destination and
// moved into place only once they are complete, so that a failed or cut-short
// write never leaves a partial file under the output's name and an old file
// stays as it was. Every file the writer produced moves, so formats that
// write a header and a data file (.mhd/.raw, .hdr/.img, .nhdr/.raw) move as a
// pair and keep the relative data file name their header records.
//
// The moves happen under an exclusive lock on the destination folder
// (FolderLocks), which every writer takes for its moves and every reader
// shares while it reads: two runs writing the same two-file output thus
// leave the pair of one of them, never a header of one with the data of the
// other, and a reader sees one whole pair. Before any file moves, every
// destination is checked: an existing file without write permission is not
// replaced, nor a folder, nor a file an input of the command needs
// (InputFiles); if a move still fails, the moves before it are undone. A
// header that names its data file by the staging path has the reference
// rewritten to the destination folder. An output path that names an
// existing device or pipe (not a regular file) is written in place.
//
// The staging folder is locked by its run; preparing a new one removes the
// folders that runs which died left beside the destination.
#pragma once

#include <string>
#include <vector>

#include "InputFiles.h"

namespace atlasprep {

class StagedOutput {
 public:
  explicit StagedOutput(std::string path);
  // Removes the staging folder and whatever is still in it.
  ~StagedOutput();
  StagedOutput(const StagedOutput &) = delete;
  StagedOutput &operator=(const StagedOutput &) = delete;

  // Creates the staging folder in the output's folder (symbolic links
  // resolved). False when it cannot be created there.
  bool prepare();
  // The path the writer writes to: the output's file name inside the staging
  // folder, or the output path itself when it is written in place.
  const std::string &writePath() const { return writePath_; }
  // True when the output is written into a staging folder.
  bool staged() const { return !staging_.empty(); }
  // Moves every file written into the staging folder into the output's
  // folder (see commitOutputs). Empty on success, otherwise the reason.
  std::string commit(const InputFiles &inputs);

 private:
  friend std::string commitOutputs(const std::vector<StagedOutput *> &outputs,
                                   const InputFiles &inputs);
  void removeStagingFolder();

  std::string path_;
  std::string writePath_;
  std::string folder_;    // the output's folder, symbolic links resolved
  std::string staging_;   // empty when written in place or not prepared
  int stagingLock_ = -1;  // holds the staging folder's flock while the run lives
};

// Moves the files of several staged outputs into place together, under the
// locks of their folders, after checking every destination; nothing moves
// when a check fails. Empty on success, otherwise the reason.
std::string commitOutputs(const std::vector<StagedOutput *> &outputs, const InputFiles &inputs);

// True when the two paths name one file (after resolving links), existing
// or not.
bool sameFile(const std::string &a, const std::string &b);

}  // namespace atlasprep
