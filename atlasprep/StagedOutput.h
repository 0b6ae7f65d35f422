// Output images are written into a staging folder beside their destination
// and moved into place only once the write is complete, so that a failed or
// cut-short write never leaves a partial file under the output's name. Every
// file the writer produced moves, so formats that write a header and a data
// file (.mhd/.raw, .hdr/.img, .nhdr) move as a pair and keep the relative data
// file name their header records. An output path that names an existing
// device or pipe (not a regular file) is written in place.
#pragma once

#include <string>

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
  // Moves every file written into the staging folder into the output's
  // folder. False when a move fails.
  bool commit();

 private:
  void removeStagingFolder();

  std::string path_;
  std::string writePath_;
  std::string folder_;   // the output's folder, symbolic links resolved
  std::string staging_;  // empty when written in place or not prepared
};

}  // namespace atlasprep
