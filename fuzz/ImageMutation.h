// The mutation scheme of the image fuzzers (image_mutation_fuzzer.cxx through
// the tool's reader body, image_fuzz_inputs.cpp through Octave's image_read),
// shared so that a family fuzzed from one random seed gives the same inputs,
// in the same order, to both.
//
// A family is a folder of seeds, each a folder of small valid files: the one
// whose name starts with "image." is read, the others are the data files its
// header names. Input n is a copy of seed n modulo the number of seeds with
// one of its files mutated: cut short (one input in five; such an input must
// be refused unless it still reads as exactly the seed), or one to three of
// bits flipped, bytes or integers of boundary values written over it, a
// number of its text header replaced, a piece deleted or repeated, bytes
// appended.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace imagefuzz {

namespace fs = std::filesystem;

constexpr std::size_t kTextHeaderBytes = 4096;

inline std::string readBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : random_(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }

  // Cuts bytes short (the only mutation the truncation oracle applies to).
  void truncate(std::string &bytes) { bytes.resize(below(bytes.size())); }

  void mutate(std::string &bytes) {
    const std::size_t steps = 1 + below(3);
    for (std::size_t step = 0; step < steps; ++step) {
      switch (below(7)) {
        case 0:
          flipBits(bytes);
          break;
        case 1:
          setBytes(bytes);
          break;
        case 2:
          writeInteger(bytes);
          break;
        case 3:
          replaceNumber(bytes);
          break;
        case 4:
          deleteRange(bytes);
          break;
        case 5:
          repeatRange(bytes);
          break;
        default:
          bytes += std::string(1 + below(64), static_cast<char>(below(256)));
          break;
      }
    }
  }

 private:
  void flipBits(std::string &bytes) {
    if (bytes.empty()) return;
    for (std::size_t k = 1 + below(8); k > 0; --k) {
      bytes[below(bytes.size())] ^= static_cast<char>(1u << below(8));
    }
  }

  void setBytes(std::string &bytes) {
    static const unsigned char kValues[] = {0, 1, 0x7f, 0x80, 0xff, 0xfe, '0', '9', ' ', '\n'};
    if (bytes.empty()) return;
    for (std::size_t k = 1 + below(4); k > 0; --k) {
      bytes[below(bytes.size())] = static_cast<char>(kValues[below(sizeof kValues)]);
    }
  }

  void writeInteger(std::string &bytes) {
    static const std::uint64_t kValues[] = {0,
                                            1,
                                            2,
                                            3,
                                            4,
                                            7,
                                            8,
                                            0x7f,
                                            0x80,
                                            0xff,
                                            0x7fff,
                                            0x8000,
                                            0xffff,
                                            0x10000,
                                            0x7fffffff,
                                            0x80000000,
                                            0xffffffff,
                                            0x100000000,
                                            0x7fffffffffffffff,
                                            0xffffffffffffffff,
                                            0x3ff0000000000000 /* 1.0 */,
                                            0x7ff0000000000000 /* inf */,
                                            0x7ff8000000000000,
                                            0x7f800000 /* float inf */,
                                            0x7fc00000,
                                            0x4f000000 /* 2^31 as float */};
    static const std::size_t kWidths[] = {1, 2, 4, 8};
    const std::size_t width = kWidths[below(4)];
    if (bytes.size() < width) return;
    std::uint64_t value = kValues[below(sizeof kValues / sizeof kValues[0])];
    if (below(4) == 0) value = -value;
    const std::size_t offset = below(bytes.size() - width + 1);
    const bool bigEndian = below(2) == 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
      bytes[offset + i] = static_cast<char>((value >> shift) & 0xff);
    }
  }

  // One decimal number of the text near the start replaced by a boundary value.
  void replaceNumber(std::string &bytes) {
    static const char *const kValues[] = {
        "0",          "-1",         "1",          "3",           "65536",
        "2147483647", "2147483648", "4294967296", "-2147483648", "99999999999999999999",
        "1e308",      "-1e308",     "1e-320",     "nan",         "inf",
        "-inf",       "1e30",       "0.0"};
    const std::size_t end = std::min(bytes.size(), kTextHeaderBytes);
    std::vector<std::pair<std::size_t, std::size_t>> numbers;
    for (std::size_t i = 0; i < end;) {
      if (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == '-') {
        std::size_t j = i + 1;
        while (j < end && (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == '.' ||
                           bytes[j] == 'e' || bytes[j] == '-')) {
          ++j;
        }
        numbers.emplace_back(i, j - i);
        i = j;
      } else {
        ++i;
      }
    }
    if (numbers.empty()) return;
    const auto [at, length] = numbers[below(numbers.size())];
    bytes.replace(at, length, kValues[below(sizeof kValues / sizeof kValues[0])]);
  }

  void deleteRange(std::string &bytes) {
    if (bytes.empty()) return;
    const std::size_t at = below(bytes.size());
    bytes.erase(at, 1 + below(std::min<std::size_t>(64, bytes.size() - at)));
  }

  void repeatRange(std::string &bytes) {
    if (bytes.empty()) return;
    const std::size_t at = below(bytes.size());
    const std::string piece = bytes.substr(at, 1 + below(64));
    bytes.insert(below(bytes.size()), piece);
  }

  std::mt19937 random_;
};

struct SeedFiles {
  fs::path folder;
  std::vector<fs::path> files;     // files[0] is the image read
  std::vector<std::string> bytes;  // each file's contents
};

// The seeds of a family in the order of their folder names.
inline std::vector<SeedFiles> loadSeeds(const fs::path &family) {
  std::vector<SeedFiles> seeds;
  for (const auto &folder : fs::directory_iterator(family)) {
    SeedFiles seed{folder.path(), {}, {}};
    for (const auto &file : fs::directory_iterator(folder.path())) {
      const bool image = file.path().filename().string().rfind("image.", 0) == 0;
      seed.files.insert(image ? seed.files.begin() : seed.files.end(), file.path());
    }
    for (const auto &file : seed.files) seed.bytes.push_back(readBytes(file));
    seeds.push_back(std::move(seed));
  }
  std::sort(seeds.begin(), seeds.end(),
            [](const SeedFiles &a, const SeedFiles &b) { return a.folder < b.folder; });
  return seeds;
}

// What input n is made of.
struct MutatedInput {
  std::uint64_t number;
  std::size_t seed;    // index into the seeds
  std::size_t file;    // index of the mutated file in the seed's files
  bool truncatedOnly;  // the file was only cut short
};

// The inputs of one family from one random seed, one after the other.
class MutatedInputs {
 public:
  MutatedInputs(const fs::path &family, std::uint32_t randomSeed)
      : seeds_(loadSeeds(family)), mutator_(randomSeed) {}

  const std::vector<SeedFiles> &seeds() const { return seeds_; }

  // Makes the next input in the folder work (emptied first): the seed's
  // files with one of them mutated.
  MutatedInput writeNext(const fs::path &work) {
    std::string bytes;
    const MutatedInput input = next(bytes);
    const SeedFiles &seed = seeds_[input.seed];
    fs::remove_all(work);
    fs::create_directories(work);
    for (std::size_t i = 0; i < seed.files.size(); ++i) {
      writeBytes(work / seed.files[i].filename(), i == input.file ? bytes : seed.bytes[i]);
    }
    return input;
  }

  // Passes over the next input without writing it (to resume a run).
  void skip() {
    std::string bytes;
    next(bytes);
  }

 private:
  MutatedInput next(std::string &bytes) {
    const std::uint64_t number = count_++;
    const std::size_t seedIndex = number % seeds_.size();
    const SeedFiles &seed = seeds_[seedIndex];
    // The image file itself most of the time, otherwise a data file.
    const std::size_t file = mutator_.below(4) == 0 ? mutator_.below(seed.files.size()) : 0;
    bytes = seed.bytes[file];
    const bool truncatedOnly = mutator_.below(5) == 0;
    if (truncatedOnly) {
      mutator_.truncate(bytes);
    } else {
      mutator_.mutate(bytes);
    }
    return {number, seedIndex, file, truncatedOnly};
  }

  std::vector<SeedFiles> seeds_;
  Mutator mutator_;
  std::uint64_t count_ = 0;
};

}  // namespace imagefuzz
