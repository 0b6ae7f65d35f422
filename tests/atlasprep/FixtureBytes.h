// Byte-level pieces shared by the fixture writer and reader: the pixel types
// under their names in each format, voxel encoding in either byte order,
// little-endian header fields (the tests run on x86-64 only), file endings,
// and whole-file reading with gzip inflated on the way.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FixtureFormats.h"

namespace fixtures {

struct PixelTypeNames {
  PixelType type;
  unsigned bytes;
  const char *metaImage;
  const char *nrrd;
  std::int16_t niftiCode;
  const char *vtk;
  std::uint16_t tiffSampleFormat;  // 1 unsigned, 2 signed, 3 floating point
};

constexpr PixelTypeNames kPixelTypes[] = {
    {PixelType::UInt8, 1, "MET_UCHAR", "uchar", 2, "unsigned_char", 1},
    {PixelType::Int16, 2, "MET_SHORT", "short", 4, "short", 2},
    {PixelType::UInt16, 2, "MET_USHORT", "ushort", 512, "unsigned_short", 1},
    {PixelType::Float32, 4, "MET_FLOAT", "float", 16, "float", 3},
};

inline const PixelTypeNames &namesOf(PixelType type) {
  for (const auto &names : kPixelTypes) {
    if (names.type == type) return names;
  }
  throw std::logic_error("unknown pixel type");
}

// Appends one voxel, converted to the pixel type, in the given byte order.
inline void appendVoxel(std::string &bytes, PixelType type, double value, bool bigEndian) {
  char raw[4];
  switch (type) {
    case PixelType::UInt8: {
      const auto v = static_cast<std::uint8_t>(value);
      std::memcpy(raw, &v, 1);
      break;
    }
    case PixelType::Int16: {
      const auto v = static_cast<std::int16_t>(value);
      std::memcpy(raw, &v, 2);
      break;
    }
    case PixelType::UInt16: {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(raw, &v, 2);
      break;
    }
    case PixelType::Float32: {
      const auto v = static_cast<float>(value);
      std::memcpy(raw, &v, 4);
      break;
    }
  }
  const unsigned width = namesOf(type).bytes;
  if (bigEndian) std::reverse(raw, raw + width);
  bytes.append(raw, width);
}

inline double voxelAt(const char *stored, PixelType type, bool bigEndian) {
  char raw[4];
  const unsigned width = namesOf(type).bytes;
  std::memcpy(raw, stored, width);
  if (bigEndian) std::reverse(raw, raw + width);
  switch (type) {
    case PixelType::UInt8:
      return static_cast<std::uint8_t>(raw[0]);
    case PixelType::Int16: {
      std::int16_t v;
      std::memcpy(&v, raw, 2);
      return v;
    }
    case PixelType::UInt16: {
      std::uint16_t v;
      std::memcpy(&v, raw, 2);
      return v;
    }
    case PixelType::Float32: {
      float v;
      std::memcpy(&v, raw, 4);
      return v;
    }
  }
  throw std::logic_error("unknown pixel type");
}

template <typename T>
void putField(std::string &bytes, std::size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof value);
}

template <typename T>
T fieldAt(const std::string &bytes, std::size_t offset) {
  T value;
  if (offset + sizeof value > bytes.size()) throw std::runtime_error("header cut short");
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

inline bool endsWith(const std::string &path, const std::string &ending) {
  std::string lower = path;
  for (auto &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.size() >= ending.size() &&
         lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0;
}

// The path without its last ending (".nii.gz" counts as one).
inline std::string stemOf(const std::string &path) {
  const std::size_t cut = path.rfind('.', endsWith(path, ".gz") ? path.size() - 4 : path.npos);
  return path.substr(0, cut);
}

// The file's bytes; gzip files come out inflated (zlib passes others through).
inline std::string fileBytes(const std::string &path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string bytes;
  char block[1 << 16];
  int count = 0;
  while ((count = gzread(file, block, sizeof block)) > 0) bytes.append(block, count);
  const bool failed = count < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot inflate " + path);
  return bytes;
}

inline void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// A number as text that reads back to the same double.
inline std::string numberText(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

}  // namespace fixtures
