// A text file the tool writes (region file, chosen-subject lists). The text
// goes into a staging file beside the destination (StagedOutput), with every
// step checked: creation, every write and the close. Only a complete file is
// moved into place, so a failed write (a full disk, a file-size limit) leaves
// the old file as it was; a command that writes several files moves them all
// together with commitOutputs. An existing device or pipe is written in
// place.
#pragma once

#include <string>

#include "StagedOutput.h"

namespace atlasprep {

class TextOutputFile {
 public:
  explicit TextOutputFile(std::string path);

  // Writes text into the staging file. False when the staging folder cannot
  // be created or a write or the close fails; nothing is in place then.
  bool write(const std::string &text);
  // Moves the written file into place (see StagedOutput::commit).
  std::string commit(const InputFiles &inputs) { return staged_.commit(inputs); }

  StagedOutput &staged() { return staged_; }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  StagedOutput staged_;
};

}  // namespace atlasprep
