// MRC: a 1024-byte header (three axis lengths, the mode, the length of the
// extended header at byte 92, the machine stamp at byte 212), the extended
// header, then the voxels.
#include <cstdint>
#include <map>
#include <vector>

#include "BinaryFields.h"
#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

// Takes the byte order from the machine stamp, derives the voxel bytes from the axis lengths and
// the mode, and checks that the file holds them behind both headers. The stamp must be read first,
// since every other field depends on it. An empty result means accepted.
std::string checkMrc(const std::string &path) {
  constexpr std::size_t kHeaderBytes = 1024;
  constexpr unsigned char kBigEndianStamp = 0x11;
  static const std::map<std::int32_t, std::uint64_t> kVoxelBytes{{0, 1}, {1, 2}, {2, 4}, {3, 4},
                                                                 {4, 8}, {6, 2}, {16, 3}};
  const std::string header = leadingBytes(path, kHeaderBytes, false);
  if (header.size() < kHeaderBytes) return "The file is shorter than an MRC header";
  // Any stamp other than 0x11, zero included, leaves the fields unswapped.
  const bool swapped = static_cast<unsigned char>(header[212]) == kBigEndianStamp;
  std::vector<std::uint64_t> lengths;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // The lengths sit at bytes 0, 4 and 8, just before the mode at 12.
    const auto length = fieldAt<std::int32_t>(header, 4 * axis, swapped);
    if (length < 1) return axisLengthProblem(std::to_string(length));
    lengths.push_back(static_cast<std::uint64_t>(length));
  }
  const auto mode = fieldAt<std::int32_t>(header, 12, swapped);
  const auto type = kVoxelBytes.find(mode);
  if (type == kVoxelBytes.end()) return "The MRC mode " + std::to_string(mode) + " is not read";
  const auto extended = fieldAt<std::int32_t>(header, 92, swapped);
  if (extended < 0) return "The MRC header claims an extended header of negative length";
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  // An extended header of 2048 bytes puts the voxels at byte 3072; the sum is 64-bit, so a large
  // claim cannot overflow it.
  return holdsAtLeast(path, false, static_cast<std::int64_t>(kHeaderBytes) + extended, bytes)
             ? ""
             : kTooFewVoxels;
}

}  // namespace atlasprep
