// PNG: chunk by chunk up to IEND, every chunk inside the file.
#include <cstdint>
#include <cstdio>

#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as a plain
// int would reach the sign bit. The bytes 0, 0, 1, 0 give 256.
std::uint32_t bigEndian32(const unsigned char *bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

std::string checkPng(const std::string &path) {
  const std::int64_t length = storedLength(path, false);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file || length < 0) {
    if (file) std::fclose(file);
    return "The file cannot be read";
  }
  constexpr std::uint64_t kSignatureBytes = 8;
  constexpr std::uint64_t kChunkOverhead = 12;  // length, type and checksum
  std::uint64_t position = kSignatureBytes;
  // Failure is the starting assumption: a loop that ends by a failed read or by running out of
  // file reports missing voxels, and only a complete IEND clears it.
  std::string problem = kTooFewVoxels;
  bool first = true;
  while (position + kChunkOverhead <= static_cast<std::uint64_t>(length)) {
    unsigned char head[8];
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0 ||
        std::fread(head, 1, 8, file) != 8) {
      break;
    }
    const std::uint64_t chunkLength = bigEndian32(head);
    const std::string type(reinterpret_cast<const char *>(head + 4), 4);
    if (first && type != "IHDR") {
      problem = "The PNG file does not start with its image header";
      break;
    }
    if (first) {
      unsigned char size[8];
      // The read continues right after the eight bytes of head, so size holds the first two 32-bit
      // fields of the IHDR data.
      if (std::fread(size, 1, 8, file) != 8 || bigEndian32(size) < 1 ||
          bigEndian32(size) > kMaxAxisLength || bigEndian32(size + 4) < 1 ||
          bigEndian32(size + 4) > kMaxAxisLength) {
        problem = "The PNG header claims an impossible image size";
        break;
      }
    }
    first = false;
    // An IHDR at position 8 with 13 data bytes moves the position to 33.
    position += kChunkOverhead + chunkLength;
    // This comes before the IEND test so that an IEND whose claimed data run past the end is
    // refused.
    if (position > static_cast<std::uint64_t>(length)) break;
    if (type == "IEND") {
      problem = "";
      break;
    }
  }
  std::fclose(file);
  return problem;
}

}  // namespace atlasprep
