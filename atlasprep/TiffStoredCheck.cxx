// TIFF (classic and big, LSM too): every directory's strips or tiles inside
// the file, and as many bytes as uncompressed samples need. The directories
// are walked here, not through libtiff: ITK 5.2 reads TIFF with the libtiff
// 4.0.3 it bundles (libitktiff), not the system's, and libtiff replaces a
// missing strip byte count, or one too small or reaching past the file's
// end, by one computed from the image length, so what it reports is not
// what the file stores.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// Proves a TIFF file's claims by following its chain of directories from the header and testing
// the image data each one describes. Each directory's entries are gathered into a map by tag, and
// the map is then judged as a whole; the first refusal ends the walk. All reads go through one
// bounds-checked function that relies on the file length, and numbers are assembled in the byte
// order taken from the first header byte, so both must be set before any number is read.
constexpr std::size_t kTiffMaxDirectories = 1 << 16;
constexpr std::uint64_t kTiffMaxEntries = 1 << 12;

class TiffFile {
 public:
  explicit TiffFile(const std::string &path) : path_(path) {}

  std::string check() {
    struct stat status;
    if (::stat(path_.c_str(), &status) != 0) return "The file cannot be read";
    length_ = static_cast<std::uint64_t>(status.st_size);
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_) return "The file cannot be read";
    std::string problem = walk();
    std::fclose(file_);
    return problem;
  }

 private:
  static constexpr std::uint16_t kWidth = 256, kLength = 257, kBitsPerSample = 258,
                                 kCompression = 259, kStripOffsets = 273, kSamplesPerPixel = 277,
                                 kStripByteCounts = 279, kTileWidth = 322, kTileLength = 323,
                                 kTileOffsets = 324, kTileByteCounts = 325;
  static constexpr std::uint16_t kUncompressed = 1;

  // valueOffset points either into the entry itself or elsewhere in the file; walk settles which,
  // so values can read both cases alike.
  struct Entry {
    std::uint16_t type;
    std::uint64_t count;
    std::uint64_t valueOffset;  // position of the values in the file
  };

  bool readBytes(std::uint64_t offset, void *into, std::size_t size) {
    // Testing offset first keeps length_ - offset from wrapping, which offset + size could do.
    // With 100 bytes in the file, 8 bytes at offset 96 are refused because only 4 remain.
    if (offset > length_ || size > length_ - offset) return false;
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, size, file_) == size;
  }

  // size may be at most 8, the room in the local buffer.
  bool unsignedAt(std::uint64_t offset, std::size_t size, std::uint64_t &value) {
    unsigned char bytes[8];
    if (!readBytes(offset, bytes, size)) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // The bytes 01 02 get shifts 8 and 0 in big-endian order, giving 258, and shifts 0 and 8
      // otherwise, giving 513.
      const std::size_t shift = 8 * (bigEndian_ ? size - 1 - i : i);
      value |= static_cast<std::uint64_t>(bytes[i]) << shift;
    }
    return true;
  }

  static std::size_t typeSize(std::uint16_t type) {
    switch (type) {
      case 1:
      case 2:
      case 6:
      case 7:
        return 1;
      case 3:
      case 8:
        return 2;
      case 4:
      case 9:
      case 11:
      case 13:
        return 4;
      case 5:
      case 10:
      case 12:
      case 16:
      case 17:
      case 18:
        return 8;
      default:
        // Zero marks an unknown type; code that divides by the size must rule it out first.
        return 0;
    }
  }

  // The integer values of a SHORT, LONG or LONG8 entry.
  bool values(const Entry &entry, std::vector<std::uint64_t> &result) {
    const std::size_t size = typeSize(entry.type);
    if (entry.type != 3 && entry.type != 4 && entry.type != 16) return false;
    // Bounds the allocation by the file's size before resize acts on a claimed count: a 1000-byte
    // file admits at most 501 two-byte values. Dividing also avoids overflow in count * size.
    if (entry.count > length_ / size + 1) return false;
    result.resize(entry.count);
    for (std::uint64_t i = 0; i < entry.count; ++i) {
      if (!unsignedAt(entry.valueOffset + i * size, size, result[i])) return false;
    }
    return true;
  }

  std::string walk() {
    unsigned char head[4];
    if (!readBytes(0, head, 4)) return "The file is too short for a TIFF header";
    bigEndian_ = head[0] == 'M';
    std::uint64_t magic = 0;
    unsignedAt(2, 2, magic);
    const bool big = magic == 43;
    const std::size_t offsetBytes = big ? 8 : 4;
    const std::size_t countBytes = big ? 8 : 2;
    const std::size_t entryBytes = big ? 20 : 12;
    std::uint64_t directory;
    if (!unsignedAt(big ? 8 : 4, offsetBytes, directory)) return "The TIFF header is cut short";
    std::set<std::uint64_t> visited;
    while (directory != 0) {
      // Offsets come from the file, so a directory may point back to an earlier one; a repeated
      // offset stops what would otherwise be an endless walk.
      if (!visited.insert(directory).second || visited.size() > kTiffMaxDirectories) {
        return "The TIFF directories form a loop or are too many";
      }
      std::uint64_t entries;
      if (!unsignedAt(directory, countBytes, entries) || entries > kTiffMaxEntries) {
        return "A TIFF directory lies outside the file";
      }
      std::map<std::uint16_t, Entry> tags;
      for (std::uint64_t k = 0; k < entries; ++k) {
        // This sum cannot wrap: the entry count was just read at directory, so that offset lies
        // inside the file, and entries is capped. In a classic file with a directory at 8, entries
        // start at 10, 22, 34 and so on.
        const std::uint64_t at = directory + countBytes + k * entryBytes;
        std::uint64_t tag, type, count;
        if (!unsignedAt(at, 2, tag) || !unsignedAt(at + 2, 2, type) ||
            !unsignedAt(at + 4, offsetBytes, count)) {
          return "A TIFF directory lies outside the file";
        }
        const std::uint64_t valueAt = at + 4 + offsetBytes;
        Entry entry{static_cast<std::uint16_t>(type), count, valueAt};
        const std::size_t size = typeSize(entry.type);
        // A classic entry has 4 bytes for values, so two 2-byte values fit and three do not; then
        // those bytes hold the offset of the values instead. Unknown types also take the second
        // branch.
        if (size != 0 && count <= offsetBytes / size) {
          // The values fit the entry itself.
        } else if (!unsignedAt(valueAt, offsetBytes, entry.valueOffset)) {
          return "A TIFF directory lies outside the file";
        }
        // If a tag occurs twice, the later entry replaces the earlier one.
        tags[static_cast<std::uint16_t>(tag)] = entry;
      }
      const std::string problem = checkDirectory(tags);
      if (!problem.empty()) return problem;
      // The offset of the next directory follows the last entry, and zero ends the chain.
      if (!unsignedAt(directory + countBytes + entries * entryBytes, offsetBytes, directory)) {
        return "A TIFF directory lies outside the file";
      }
    }
    return "";
  }

  // The fallback stands in for an unreadable or empty entry as well as an absent tag. Required
  // fields pass 0, which their range tests then refuse. Only the first value counts: bits per
  // sample of 8 8 8 gives 8.
  std::uint64_t single(const std::map<std::uint16_t, Entry> &tags, std::uint16_t tag,
                       std::uint64_t fallback) {
    const auto found = tags.find(tag);
    std::vector<std::uint64_t> result;
    if (found == tags.end() || !values(found->second, result) || result.empty()) return fallback;
    return result[0];
  }

  std::string checkDirectory(const std::map<std::uint16_t, Entry> &tags) {
    const std::uint64_t width = single(tags, kWidth, 0);
    const std::uint64_t height = single(tags, kLength, 0);
    if (width < 1 || width > kMaxAxisLength || height < 1 || height > kMaxAxisLength) {
      return axisLengthProblem(
          std::to_string(width < 1 || width > kMaxAxisLength ? width : height));
    }
    const std::uint64_t samples = single(tags, kSamplesPerPixel, 1);
    if (samples < 1 || samples > kMaxChannels) {
      return "The header claims " + std::to_string(samples) + " channels (1 to " +
             std::to_string(kMaxChannels) + " are possible)";
    }
    const bool tiled = tags.count(kTileOffsets) > 0;
    const auto offsetsTag = tags.find(tiled ? kTileOffsets : kStripOffsets);
    const auto countsTag = tags.find(tiled ? kTileByteCounts : kStripByteCounts);
    std::vector<std::uint64_t> offsets;
    std::vector<std::uint64_t> counts;
    if (offsetsTag == tags.end() || countsTag == tags.end() ||
        !values(offsetsTag->second, offsets) || !values(countsTag->second, counts) ||
        offsets.size() != counts.size() || offsets.empty()) {
      return "A TIFF directory gives no usable data offsets and byte counts";
    }
    std::uint64_t stored = 0;
    for (std::size_t k = 0; k < offsets.size(); ++k) {
      // Compressed data is held to this test too, since it comes before the early return below.
      if (offsets[k] > length_ || counts[k] > length_ - offsets[k]) return kTooFewVoxels;
      stored += counts[k];
    }
    // The stored size of compressed data does not follow from the image dimensions, so only its
    // place in the file is tested here.
    if (single(tags, kCompression, kUncompressed) != kUncompressed) return "";
    constexpr std::uint64_t kMaxBitsPerSample = 64;
    const std::uint64_t bits = single(tags, kBitsPerSample, 1);
    if (bits < 1 || bits > kMaxBitsPerSample) return "A TIFF directory claims impossible samples";
    std::uint64_t needed;
    if (tiled) {
      const std::uint64_t tileWidth = single(tags, kTileWidth, 0);
      const std::uint64_t tileLength = single(tags, kTileLength, 0);
      if (tileWidth == 0 || tileLength == 0 || tileWidth > kMaxAxisLength ||
          tileLength > kMaxAxisLength) {
        return "A TIFF directory gives an impossible tile size";
      }
      // Tiles are counted at full size, even where they extend past the image edge. A 16 x 16 tile
      // with 3 samples of 8 bits needs 48 bytes a row and 768 in all, so four need 3072.
      if (__builtin_mul_overflow((tileWidth * samples * bits + 7) / 8, tileLength, &needed) ||
          __builtin_mul_overflow(needed, offsets.size(), &needed)) {
        return kTooManyBytes;
      }
    } else {
      // Each row is rounded up to whole bytes before multiplying: 10 one-bit pixels take 2 bytes,
      // so 5 rows need 10 bytes, not the 7 that 50 packed bits would fill.
      needed = (width * samples * bits + 7) / 8 * height;
    }
    // Surplus bytes are accepted; only a shortfall is refused.
    return stored >= needed ? "" : kTooFewVoxels;
  }

  std::string path_;
  std::FILE *file_ = nullptr;
  std::uint64_t length_ = 0;
  bool bigEndian_ = false;
};

}  // namespace

std::string checkTiff(const std::string &path) { return TiffFile(path).check(); }

}  // namespace atlasprep
