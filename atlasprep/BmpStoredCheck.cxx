// BMP: uncompressed rows must all lie inside the file, run-length streams
// must fit the image.
#include <cstdint>
#include <cstdlib>

#include "BinaryFields.h"
#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// Walks a BMP run-length stream (RLE8, or RLE4 with two pixels per byte) as
// a decoder would: every run and every literal must stay inside its row and
// the image, and the stream must reach its end-of-bitmap mark inside the
// file. ITK's decoder writes past its buffer otherwise.
bool rleStreamFits(const std::string &data, std::uint64_t width, std::uint64_t rows,
                   bool fourBits) {
  constexpr unsigned char kEscape = 0, kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2;
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::size_t at = 0;
  while (at + 1 < data.size()) {
    const auto count = static_cast<unsigned char>(data[at]);
    const auto value = static_cast<unsigned char>(data[at + 1]);
    at += 2;
    if (count != kEscape) {  // a run of count pixels
      if (y >= rows || x + count > width) return false;
      x += count;
    } else if (value == kEndOfLine) {
      x = 0;
      ++y;
    } else if (value == kEndOfBitmap) {
      return true;
    } else if (value == kDelta) {
      if (at + 1 >= data.size()) return false;
      x += static_cast<unsigned char>(data[at]);
      y += static_cast<unsigned char>(data[at + 1]);
      at += 2;
      if (x > width || y > rows) return false;
    } else {  // value literal pixels, padded to a 16-bit boundary
      const std::size_t bytes = fourBits ? (value + 1u) / 2 : value;
      if (y >= rows || x + value > width) return false;
      x += value;
      at += (bytes + 1) / 2 * 2;
      if (at > data.size()) return false;
    }
  }
  return false;
}

}  // namespace

std::string checkBmp(const std::string &path) {
  const std::string header = leadingBytes(path, 54, false);
  constexpr std::size_t kInfoHeaderEnd = 34;
  if (header.size() < kInfoHeaderEnd) return "The file is too short for a BMP header";
  const auto dataOffset = fieldAt<std::uint32_t>(header, 10, false);
  const auto width = fieldAt<std::int32_t>(header, 18, false);
  const auto height = fieldAt<std::int32_t>(header, 22, false);
  const auto bits = fieldAt<std::uint16_t>(header, 28, false);
  const auto compression = fieldAt<std::uint32_t>(header, 30, false);
  const std::int64_t rows = std::llabs(static_cast<std::int64_t>(height));
  constexpr std::uint16_t kMaxBits = 32;
  if (width < 1 || rows < 1 || bits < 1 || bits > kMaxBits) {
    return "The BMP header claims an impossible image size";
  }
  constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
  if (compression == kRle8 || compression == kRle4) {
    const std::int64_t length = storedLength(path, false);
    if (length < 0 || dataOffset >= static_cast<std::uint64_t>(length)) return kTooFewVoxels;
    const std::string stream =
        leadingBytes(path, static_cast<std::size_t>(length), false).substr(dataOffset);
    const bool fits = rleStreamFits(stream, static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(rows), compression == kRle4);
    return fits ? "" : "The BMP run-length data does not fit the image or is cut short";
  }
  if (compression != kRgb && compression != kBitFields) {
    return "The BMP file uses an unknown compression " + std::to_string(compression);
  }
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  return holdsAtLeast(path, false, dataOffset, rowBytes * static_cast<std::uint64_t>(rows))
             ? ""
             : kTooFewVoxels;
}

}  // namespace atlasprep
