// The readers under test take a path, so each fuzz input is written to a
// file of its own first (one per process, reused for every input).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string &fuzzInputPath() {
  // Never destroyed, so the exit handler below can still use it.
  static const std::string *const path = [] {
    const char *folder = std::getenv("TMPDIR");
    auto *name = new std::string(std::string(folder ? folder : "/tmp") + "/sylva-fuzz-" +
                                 std::to_string(::getpid()));
    std::atexit([] {
      std::remove(fuzzInputPath().c_str());
      std::remove((fuzzInputPath() + ".copy").c_str());
    });
    return name;
  }();
  return *path;
}

// Writes the input to fuzzInputPath() and returns that path.
inline const std::string &writeFuzzInput(const std::uint8_t *data, std::size_t size) {
  const std::string &path = fuzzInputPath();
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path;
}
