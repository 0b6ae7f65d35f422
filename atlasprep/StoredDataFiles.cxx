// Data-file proofs shared by MetaImage and NRRD: raw, compressed and text
// voxels, and slice files named by a printf pattern or listed by name.
#include "StoredDataFiles.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "FileBytes.h"
#include "IntegerRange.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// A printf pattern with exactly one integer conversion (%d or %i, optional
// flags and width), as MetaImage and NRRD use to number slice files; anything
// else would reach the readers' sprintf.
bool singleIntegerPattern(const std::string &pattern) {
  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // Steps past the percent sign, then over flags and width, to the conversion letter. "%03d" is
    // accepted; "%%", "%ld", "%.3d" and a lone percent sign at the end are refused.
    ++i;
    while (i < pattern.size() && std::strchr("0-+ ", pattern[i])) ++i;
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) ++i;
    if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return false;
    ++conversions;
  }
  return conversions == 1;
}

}  // namespace

// A name that starts with a slash is used as it is; any other is appended to the header's folder
// with no separator added here.
std::string resolvedDataPath(const std::string &headerPath, const std::string &name) {
  return !name.empty() && name.front() == '/' ? name : folderOf(headerPath) + name;
}

// The meaning of bytes depends on the encoding: stored bytes for raw, bytes after inflation for
// compressed, and the size in memory for text. valueBytes is read only for text and must not be 0
// there.
bool dataComplete(const std::string &path, std::int64_t offset, Encoding encoding,
                  std::uint64_t bytes, std::uint64_t valueBytes) {
  // Refused first because the casts below would make a negative offset huge.
  if (offset < 0) return false;
  switch (encoding) {
    case Encoding::kRaw:
      return holdsAtLeast(path, false, offset, bytes);
    case Encoding::kCompressed: {
      const std::int64_t length = inflatedLength(path, static_cast<std::uint64_t>(offset));
      // The sign is tested before the cast, since a negative length would otherwise compare as
      // larger than any image.
      return length >= 0 && static_cast<std::uint64_t>(length) >= bytes;
    }
    case Encoding::kText: {
      // Text is proved by counting words: 8192 bytes of 2-byte values need 4096 words.
      const std::uint64_t values = bytes / valueBytes;
      return wordCount(path, static_cast<std::uint64_t>(offset), values) >= values;
    }
    // Only a readable length is asked for here; bytes is not compared.
    case Encoding::kUnchecked:
      return storedLength(path, false) >= 0;
  }
  return false;
}

// Each path is added to files before its data are checked, so after a failure the list ends with
// the file that failed.
std::string checkNumberedFiles(const std::string &headerPath, const std::vector<std::string> &spec,
                               std::uint64_t expectedFiles, Encoding encoding,
                               std::uint64_t sliceBytes, std::uint64_t valueBytes,
                               std::vector<std::string> &files) {
  std::int64_t first;
  std::int64_t last;
  std::int64_t step;
  // The size test must come first because the later terms index spec. A step of 0 is refused
  // because it divides below.
  if (spec.size() < 4 || !singleIntegerPattern(spec[0]) ||
      !parseInteger(spec[1], kSmallestToolInteger, kLargestToolInteger, first) ||
      !parseInteger(spec[2], kSmallestToolInteger, kLargestToolInteger, last) ||
      !parseInteger(spec[3], kSmallestToolInteger, kLargestToolInteger, step) || step == 0) {
    return "The header names its data files by a pattern that cannot be used";
  }
  // Numbers 1 to 10 by 3 give a span of 3, so four files: 1, 4, 7 and 10. With step -3 the span is
  // -3 and is refused.
  const std::int64_t span = (last - first) / step;
  if (span < 0 || static_cast<std::uint64_t>(span) + 1 < expectedFiles) {
    return "The header's file pattern numbers fewer files than the image has slices";
  }
  for (std::uint64_t k = 0; k < expectedFiles; ++k) {
    char name[4096];
    // The sum is formed in unsigned arithmetic, and the cast brings negative steps back: first 10,
    // step -3 and k 2 give 4.
    std::snprintf(name, sizeof name, spec[0].c_str(), static_cast<int>(first + step * k));
    const std::string dataPath = resolvedDataPath(headerPath, name);
    files.push_back(dataPath);
    if (!dataComplete(dataPath, 0, encoding, sliceBytes, valueBytes)) {
      return kTooFewVoxels + " (" + dataPath + ")";
    }
  }
  return "";
}

std::string checkListedFiles(const std::string &headerPath, const std::vector<std::string> &names,
                             std::uint64_t expectedFiles, Encoding encoding,
                             std::uint64_t sliceBytes, std::uint64_t valueBytes,
                             std::vector<std::string> &files) {
  // Surplus names are accepted, but the loop below neither checks them nor adds them to files.
  if (names.size() < expectedFiles) {
    return "The header lists fewer data files than the image has slices";
  }
  for (std::uint64_t k = 0; k < expectedFiles; ++k) {
    const std::string dataPath = resolvedDataPath(headerPath, names[k]);
    files.push_back(dataPath);
    if (!dataComplete(dataPath, 0, encoding, sliceBytes, valueBytes)) {
      return kTooFewVoxels + " (" + dataPath + ")";
    }
  }
  return "";
}

// The first sliceAxes lengths multiply into the bytes of one file, the rest into the number of
// files. Lengths 64, 64, 30 with two slice axes and 2-byte voxels give 30 files of 8192 bytes.
void splitIntoSlices(const std::vector<std::uint64_t> &lengths, std::size_t sliceAxes,
                     std::uint64_t voxelBytes, std::uint64_t &fileCount,
                     std::uint64_t &sliceBytes) {
  fileCount = 1;
  sliceBytes = voxelBytes;
  for (std::size_t axis = 0; axis < lengths.size(); ++axis) {
    (axis < sliceAxes ? sliceBytes : fileCount) *= lengths[axis];
  }
}

}  // namespace atlasprep
