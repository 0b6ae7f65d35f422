// Stored-size checks of image files: NIfTI-1 and NIfTI-2 headers (either byte
// order) give the voxel offset, MetaImage text headers the data file and the
// offset of local data.
#include "StoredImageCheck.h"

#include <sys/sysinfo.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "WrittenImageCheck.h"

namespace atlasprep {

namespace {

constexpr std::int32_t kNifti1HeaderSize = 348;
constexpr std::int32_t kNifti2HeaderSize = 540;
constexpr std::size_t kNifti1VoxOffset = 108;  // float
constexpr std::size_t kNifti2VoxOffset = 168;  // int64
constexpr std::size_t kMetaHeaderLimit = 1 << 16;

bool endsWith(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <typename T>
T readValue(const unsigned char *bytes, bool swapped) {
  unsigned char copy[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) copy[i] = bytes[swapped ? sizeof(T) - 1 - i : i];
  T value;
  std::memcpy(&value, copy, sizeof(T));
  return value;
}

// The byte offset of the voxels named by a NIfTI header file; -1 when the
// header cannot be read or makes no sense.
std::int64_t niftiVoxelOffset(const std::string &headerPath) {
  unsigned char header[kNifti2HeaderSize] = {};
  gzFile file = gzopen(headerPath.c_str(), "rb");  // reads plain files too
  if (!file) return -1;
  const int count = gzread(file, header, sizeof header);
  gzclose(file);
  if (count < kNifti1HeaderSize) return -1;
  for (const bool swapped : {false, true}) {
    const auto size = readValue<std::int32_t>(header, swapped);
    if (size == kNifti1HeaderSize) {
      const auto offset = readValue<float>(header + kNifti1VoxOffset, swapped);
      if (!(offset >= 0.0f && offset < 9.0e18f)) return -1;
      return static_cast<std::int64_t>(offset);
    }
    if (size == kNifti2HeaderSize && count >= kNifti2HeaderSize) {
      const auto offset = readValue<std::int64_t>(header + kNifti2VoxOffset, swapped);
      return offset >= 0 ? offset : -1;
    }
  }
  return -1;
}

bool holdsAtLeast(const std::string &path, bool gzipped, std::int64_t offset,
                  std::uint64_t dataBytes) {
  const std::int64_t length = storedLength(path, gzipped);
  if (length < 0 || offset < 0 || length < offset) return false;
  return static_cast<std::uint64_t>(length - offset) >= dataBytes;
}

bool niftiComplete(const std::string &path, std::uint64_t dataBytes) {
  const bool gzipped = endsWith(path, ".gz");
  const std::string stem = gzipped ? path.substr(0, path.size() - 3) : path;
  if (endsWith(stem, ".nii")) return holdsAtLeast(path, gzipped, niftiVoxelOffset(path), dataBytes);
  const std::string base = stem.substr(0, stem.size() - 4);  // ".hdr" and ".img" alike
  const std::string gz = gzipped ? ".gz" : "";
  const std::int64_t offset = niftiVoxelOffset(base + ".hdr" + gz);
  return holdsAtLeast(base + ".img" + gz, gzipped, offset, dataBytes);
}

// MetaImage: "Key = Value" lines up to ElementDataFile, which ends the header.
bool metaImageComplete(const std::string &path, std::uint64_t dataBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  std::int64_t headerSize = 0;
  while (static_cast<std::size_t>(in.tellg()) < kMetaHeaderLimit && std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    key.erase(key.find_last_not_of(" \t") + 1);
    std::istringstream valueText(line.substr(equals + 1));
    std::string value;
    valueText >> value;
    if (key == "CompressedData" && (value == "True" || value == "true")) return true;
    if (key == "HeaderSize") {
      std::istringstream(value) >> headerSize;
      if (headerSize < 0) return true;  // "skip to the last dataBytes": the reader checks
    }
    if (key != "ElementDataFile") continue;
    if (value == "LOCAL" || value == "Local" || value == "local") {
      const std::int64_t dataStart = static_cast<std::int64_t>(in.tellg());
      return holdsAtLeast(path, false, dataStart + headerSize, dataBytes);
    }
    if (value == "LIST" || value.find('%') != std::string::npos) return true;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string dataPath = value.front() == '/' ? value : folder + value;
    return holdsAtLeast(dataPath, false, headerSize, dataBytes);
  }
  return false;
}

}  // namespace

bool imageBytes(const std::vector<std::uint64_t> &axisLengths, std::uint64_t bytesPerVoxel,
                std::uint64_t &bytes) {
  bytes = bytesPerVoxel;
  for (const auto length : axisLengths) {
    if (__builtin_mul_overflow(bytes, length, &bytes)) return false;
  }
  return true;
}

std::uint64_t machineMemoryBytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

bool storedDataComplete(const std::string &path, std::uint64_t dataBytes) {
  for (const char *suffix : {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz"}) {
    if (endsWith(path, suffix)) return niftiComplete(path, dataBytes);
  }
  if (endsWith(path, ".mha") || endsWith(path, ".mhd")) return metaImageComplete(path, dataBytes);
  return true;
}

}  // namespace atlasprep
