// GIPL: a 256-byte big-endian header (four axis lengths, the voxel type,
// the magic number at byte 252), the voxels after it; .gipl.gz inflated.
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "BinaryFields.h"
#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

// Works out from the header how many voxel bytes the file must hold and compares that with its
// real, inflated length. An empty result means the check passed.
std::string checkGipl(const std::string &path) {
  constexpr std::size_t kHeaderBytes = 256;
  constexpr std::uint32_t kMagic = 0xefffe9b0;
  constexpr std::uint32_t kOtherMagic = 0x2ae389b8;
  static const std::map<std::uint16_t, std::uint64_t> kVoxelBytes{
      {7, 1}, {8, 1}, {15, 2}, {16, 2}, {31, 4}, {32, 4}, {64, 4}, {65, 8}};
  const bool gzipped = endsWith(lowerCase(path), ".gz");
  const std::string header = leadingBytes(path, kHeaderBytes, gzipped);
  // Also catches an unreadable file, whose header comes back empty, and keeps the field reads
  // below inside the string.
  if (header.size() < kHeaderBytes) return "The file is shorter than a GIPL header";
  const auto magic = fieldAt<std::uint32_t>(header, 252, true);
  if (magic != kMagic && magic != kOtherMagic) return "The file does not start like a GIPL file";
  const auto type = kVoxelBytes.find(fieldAt<std::uint16_t>(header, 8, true));
  if (type == kVoxelBytes.end()) {
    return "The GIPL voxel type " + std::to_string(fieldAt<std::uint16_t>(header, 8, true)) +
           " is not read";
  }
  std::vector<std::uint64_t> lengths;
  for (std::size_t axis = 0; axis < 4; ++axis) {
    // An axis stored as 0 counts as 1, so it cannot bring the product to 0: 256, 256, 20, 0 with
    // type 15 needs 256 * 256 * 20 * 2 = 2621440 bytes.
    lengths.push_back(std::max<std::uint16_t>(fieldAt<std::uint16_t>(header, 2 * axis, true), 1));
  }
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  // Extra bytes after the voxels are accepted; a damaged gzip stream has no length and is refused
  // here.
  return holdsAtLeast(path, gzipped, kHeaderBytes, bytes) ? "" : kTooFewVoxels;
}

}  // namespace atlasprep
