// JPEG: the file must end with the end-of-image marker.
#include <cstdio>

#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageText.h"

namespace atlasprep {

// Accepts a file only when its last two bytes are FF D9; a file under 4 bytes, or a failed seek or
// read, gives the same message as a wrong ending.
std::string checkJpeg(const std::string &path) {
  const std::int64_t length = storedLength(path, false);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return "The file cannot be read";
  unsigned char tail[2] = {0, 0};
  const bool read =
      length >= 4 && ::fseeko(file, length - 2, SEEK_SET) == 0 && std::fread(tail, 1, 2, file) == 2;
  std::fclose(file);
  return read && tail[0] == 0xFF && tail[1] == 0xD9 ? "" : kTooFewVoxels;
}

}  // namespace atlasprep
