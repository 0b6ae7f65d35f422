// Fixed-size fields of binary headers, read in either byte order.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace atlasprep {

// The T at offset in bytes (which must hold it), byte-swapped when swapped.
template <typename T>
T fieldAt(const std::string &bytes, std::size_t offset, bool swapped) {
  unsigned char copy[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    copy[i] = static_cast<unsigned char>(bytes[offset + (swapped ? sizeof(T) - 1 - i : i)]);
  }
  T value;
  std::memcpy(&value, copy, sizeof(T));
  return value;
}

}  // namespace atlasprep
