// Header checks and stored-size proofs, one reader per format family. Every
// parser reads at most a bounded prefix of the file and refuses what it
// cannot make sense of; offsets and products are computed with overflow
// checks, so a hostile number can only lead to a refusal.
#include "StoredImageCheck.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "DecodedImageCheck.h"
#include "FileBytes.h"

namespace atlasprep {

namespace {

constexpr std::uint64_t kMaxAxisLength = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t kTextHeaderLimit = 1 << 16;
constexpr unsigned kNiftiMaxAxes = 7;
constexpr unsigned kVtkMaxComponents = 4;
constexpr std::size_t kTiffMaxDirectories = 1 << 16;
constexpr std::uint64_t kTiffMaxEntries = 1 << 12;
constexpr std::uint64_t kMaxListedFiles = 1 << 20;

std::string lowerCase(std::string text) {
  for (auto &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  std::string word;
  while (in >> word) result.push_back(word);
  return result;
}

// A whole decimal integer within [low, high].
bool parseInteger(const std::string &word, std::int64_t low, std::int64_t high,
                  std::int64_t &value) {
  if (word.empty()) return false;
  char *end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool parseNumber(const std::string &word, double &value) {
  if (word.empty()) return false;
  char *end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return *end == '\0';
}

bool boundedValue(double value) {
  return std::isfinite(value) && std::fabs(value) <= kGeometryLimit;
}

std::string geometryProblem(const std::string &field) {
  std::ostringstream text;
  text << "The header's " << field << " holds a value that is not a finite number within "
       << kGeometryLimit << " in magnitude";
  return text.str();
}

std::string axisCountProblem(std::int64_t axes, unsigned maxAxes) {
  return "The header claims " + std::to_string(axes) + " axes (1 to " + std::to_string(maxAxes) +
         " are possible)";
}

std::string axisLengthProblem(const std::string &length) {
  return "The header claims an axis of length " + length + " (1 to " +
         std::to_string(kMaxAxisLength) + " are possible)";
}

const std::string kTooFewVoxels = "The file holds fewer voxels than its header claims";
const std::string kTooManyBytes = "The header claims more voxel bytes than 64 bits can count";

// Axis lengths from words, exactly one per axis, each 1..kMaxAxisLength.
std::string readAxisLengths(const std::vector<std::string> &values, std::size_t axes,
                            std::vector<std::uint64_t> &lengths) {
  if (values.size() != axes) return "The header gives another number of axis lengths than axes";
  lengths.clear();
  for (std::size_t axis = 0; axis < axes; ++axis) {
    std::int64_t length;
    if (!parseInteger(values[axis], 1, kMaxAxisLength, length)) {
      return axisLengthProblem(values[axis]);
    }
    lengths.push_back(static_cast<std::uint64_t>(length));
  }
  return "";
}

// Exactly count numbers, every one finite and bounded.
std::string checkNumbers(const std::vector<std::string> &values, std::size_t count,
                         const std::string &field) {
  if (values.size() != count) {
    return "The header's " + field + " holds " + std::to_string(values.size()) +
           " numbers instead of " + std::to_string(count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    double value;
    if (!parseNumber(values[i], value) || !boundedValue(value)) return geometryProblem(field);
  }
  return "";
}

std::string resolvedDataPath(const std::string &headerPath, const std::string &name) {
  return !name.empty() && name.front() == '/' ? name : folderOf(headerPath) + name;
}

// How voxel data is stored after the header (or in a data file).
enum class Encoding { kRaw, kCompressed, kText, kUnchecked };

// True when the data file holds bytes of voxels (values of valueBytes each)
// after offset, in the given encoding.
bool dataComplete(const std::string &path, std::int64_t offset, Encoding encoding,
                  std::uint64_t bytes, std::uint64_t valueBytes) {
  if (offset < 0) return false;
  switch (encoding) {
    case Encoding::kRaw:
      return holdsAtLeast(path, false, offset, bytes);
    case Encoding::kCompressed: {
      const std::int64_t length = inflatedLength(path, static_cast<std::uint64_t>(offset));
      return length >= 0 && static_cast<std::uint64_t>(length) >= bytes;
    }
    case Encoding::kText: {
      const std::uint64_t values = bytes / valueBytes;
      return wordCount(path, static_cast<std::uint64_t>(offset), values) >= values;
    }
    case Encoding::kUnchecked:
      return storedLength(path, false) >= 0;
  }
  return false;
}

// A printf pattern with exactly one integer conversion (%d or %i, optional
// flags and width), as MetaImage and NRRD use to number slice files; anything
// else would reach the readers' sprintf.
bool singleIntegerPattern(const std::string &pattern) {
  int conversions = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    ++i;
    while (i < pattern.size() && std::strchr("0-+ ", pattern[i])) ++i;
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]))) ++i;
    if (i >= pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i')) return false;
    ++conversions;
  }
  return conversions == 1;
}

// Slice files named by a pattern "format first last step [axes]": every
// file must hold sliceBytes.
std::string checkNumberedFiles(const std::string &headerPath, const std::vector<std::string> &spec,
                               std::uint64_t expectedFiles, Encoding encoding,
                               std::uint64_t sliceBytes, std::uint64_t valueBytes,
                               std::vector<std::string> &files) {
  std::int64_t first;
  std::int64_t last;
  std::int64_t step;
  const std::int64_t kIndexLimit = std::numeric_limits<std::int32_t>::max();
  if (spec.size() < 4 || !singleIntegerPattern(spec[0]) ||
      !parseInteger(spec[1], -kIndexLimit, kIndexLimit, first) ||
      !parseInteger(spec[2], -kIndexLimit, kIndexLimit, last) ||
      !parseInteger(spec[3], -kIndexLimit, kIndexLimit, step) || step == 0) {
    return "The header names its data files by a pattern that cannot be used";
  }
  const std::int64_t span = (last - first) / step;
  if (span < 0 || static_cast<std::uint64_t>(span) + 1 < expectedFiles) {
    return "The header's file pattern numbers fewer files than the image has slices";
  }
  for (std::uint64_t k = 0; k < expectedFiles; ++k) {
    char name[4096];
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

// The number of slice files and the bytes of each when the data is split
// along the axes from sliceAxes on.
void splitIntoSlices(const std::vector<std::uint64_t> &lengths, std::size_t sliceAxes,
                     std::uint64_t voxelBytes, std::uint64_t &fileCount,
                     std::uint64_t &sliceBytes) {
  fileCount = 1;
  sliceBytes = voxelBytes;
  for (std::size_t axis = 0; axis < lengths.size(); ++axis) {
    (axis < sliceAxes ? sliceBytes : fileCount) *= lengths[axis];
  }
}

// ---------------------------------------------------------------- NIfTI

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

std::uint64_t niftiVoxelBytes(std::int32_t datatype) {
  static const std::map<std::int32_t, std::uint64_t> kSizes{
      {2, 1},   {4, 2},   {8, 4},    {16, 4},   {32, 8},    {64, 8},    {128, 3},   {256, 1},
      {512, 2}, {768, 4}, {1024, 8}, {1280, 8}, {1536, 16}, {1792, 16}, {2048, 32}, {2304, 4}};
  const auto found = kSizes.find(datatype);
  return found == kSizes.end() ? 0 : found->second;
}

struct NiftiLayout {
  std::size_t dims, datatype, pixdim, voxOffset, qformCode, sformCode, quatern, srow;
  bool wide;  // 64-bit integers and doubles (NIfTI-2)
};

const NiftiLayout kNifti1{40, 70, 76, 108, 252, 254, 256, 280, false};
const NiftiLayout kNifti2{16, 12, 104, 168, 344, 348, 352, 400, true};

// With proveData false, every parser below only finds the files the image is
// stored in (cheaply: no stream is inflated, no voxel counted).
std::string checkNifti(const std::string &path, std::vector<std::string> &files, bool proveData) {
  const bool gzipped = endsWith(path, ".gz");
  const std::string stem = gzipped ? withoutSuffix(path, 3) : path;
  const std::string gz = gzipped ? ".gz" : "";
  std::string headerPath = path;
  std::string dataPath = path;
  if (!endsWith(stem, ".nii")) {
    const std::string base = withoutSuffix(stem, 4);  // ".hdr" and ".img" alike
    headerPath = base + ".hdr" + gz;
    dataPath = base + ".img" + gz;
  }
  files = {headerPath};
  if (dataPath != headerPath) files.push_back(dataPath);
  if (!proveData) return "";
  const std::string header = leadingBytes(headerPath, kNifti2HeaderSize, gzipped);
  if (header.size() < static_cast<std::size_t>(kNifti1HeaderSize)) {
    return "The file is too short for a NIfTI or Analyze header";
  }
  bool swapped = false;
  const NiftiLayout *layout = nullptr;
  for (const bool swap : {false, true}) {
    const auto size = fieldAt<std::int32_t>(header, 0, swap);
    if (size == kNifti1HeaderSize) layout = &kNifti1;
    if (size == kNifti2HeaderSize && header.size() >= std::size_t{kNifti2HeaderSize}) {
      layout = &kNifti2;
    }
    if (layout) {
      swapped = swap;
      break;
    }
  }
  if (!layout) return "The file holds no NIfTI or Analyze header";
  const auto integer = [&](std::size_t offset) -> std::int64_t {
    return layout->wide ? fieldAt<std::int64_t>(header, offset, swapped)
                        : fieldAt<std::int16_t>(header, offset, swapped);
  };
  const auto real = [&](std::size_t offset) -> double {
    return layout->wide ? fieldAt<double>(header, offset, swapped)
                        : fieldAt<float>(header, offset, swapped);
  };
  const std::size_t integerBytes = layout->wide ? 8 : 2;
  const std::size_t realBytes = layout->wide ? 8 : 4;

  const std::int64_t axes = integer(layout->dims);
  if (axes < 1 || axes > kNiftiMaxAxes) return axisCountProblem(axes, kNiftiMaxAxes);
  std::vector<std::uint64_t> lengths;
  for (std::int64_t axis = 1; axis <= axes; ++axis) {
    const std::int64_t length = integer(layout->dims + axis * integerBytes);
    if (length < 1 || static_cast<std::uint64_t>(length) > kMaxAxisLength) {
      return axisLengthProblem(std::to_string(length));
    }
    lengths.push_back(static_cast<std::uint64_t>(length));
  }
  const auto datatype = fieldAt<std::int16_t>(header, layout->datatype, swapped);
  const std::uint64_t voxelBytes = niftiVoxelBytes(datatype);
  if (voxelBytes == 0) return "The header names an unknown voxel type " + std::to_string(datatype);
  for (std::int64_t axis = 1; axis <= axes; ++axis) {
    if (!boundedValue(real(layout->pixdim + axis * realBytes))) return geometryProblem("spacing");
  }
  // The NIfTI library takes any "ni" or "n+" magic with a version digit as
  // NIfTI and then uses the orientation fields; Analyze files hold other
  // data there.
  constexpr std::size_t kMagic = 344;
  const bool nifti =
      layout->wide ||
      (header[kMagic] == 'n' && (header[kMagic + 1] == 'i' || header[kMagic + 1] == '+') &&
       header[kMagic + 2] >= '1' && header[kMagic + 2] <= '9' && header[kMagic + 3] == '\0');
  if (nifti) {
    const auto code = [&](std::size_t offset) {
      return layout->wide ? fieldAt<std::int32_t>(header, offset, swapped)
                          : fieldAt<std::int16_t>(header, offset, swapped);
    };
    constexpr int kQuaternionValues = 6;  // b, c, d and the three offsets
    constexpr int kAffineValues = 12;     // three rows of four
    if (code(layout->qformCode) > 0) {
      for (int k = 0; k < kQuaternionValues; ++k) {
        if (!boundedValue(real(layout->quatern + k * realBytes))) {
          return geometryProblem("quaternion orientation");
        }
      }
    }
    if (code(layout->sformCode) > 0) {
      for (int k = 0; k < kAffineValues; ++k) {
        if (!boundedValue(real(layout->srow + k * realBytes))) {
          return geometryProblem("affine orientation");
        }
      }
    }
  }
  const double offset =
      layout->wide ? static_cast<double>(integer(layout->voxOffset)) : real(layout->voxOffset);
  constexpr double kOffsetLimit = 4.0e18;
  if (!(offset >= 0.0 && offset < kOffsetLimit)) {
    return "The header places the voxels at an impossible offset";
  }
  std::uint64_t bytes;
  if (!imageBytes(lengths, voxelBytes, bytes)) return kTooManyBytes;
  // A single file keeps its voxels after the header whatever the offset says.
  const std::int64_t headerBytes = layout->wide ? kNifti2HeaderSize : kNifti1HeaderSize;
  const auto start = dataPath == headerPath
                         ? std::max(static_cast<std::int64_t>(offset), headerBytes)
                         : static_cast<std::int64_t>(offset);
  if (!holdsAtLeast(dataPath, gzipped, start, bytes)) return kTooFewVoxels;
  return "";
}

// ------------------------------------------------------------ MetaImage

std::uint64_t metaValueBytes(const std::string &type) {
  static const std::map<std::string, std::uint64_t> kSizes{
      {"MET_CHAR", 1},  {"MET_UCHAR", 1},     {"MET_SHORT", 2},      {"MET_USHORT", 2},
      {"MET_INT", 4},   {"MET_UINT", 4},      {"MET_LONG", 4},       {"MET_ULONG", 4},
      {"MET_FLOAT", 4}, {"MET_LONG_LONG", 8}, {"MET_ULONG_LONG", 8}, {"MET_DOUBLE", 8}};
  std::string base = type;
  if (endsWith(base, "_ARRAY")) base = withoutSuffix(base, 6);
  const auto found = kSizes.find(base);
  return found == kSizes.end() ? 0 : found->second;
}

bool metaTrue(const std::string &value) {
  const std::string lower = lowerCase(value);
  return lower == "true" || lower == "t" || lower == "1";
}

std::string checkMetaImage(const std::string &path, std::vector<std::string> &files,
                           bool proveData) {
  files = {path};
  const std::string text = leadingBytes(path, kTextHeaderLimit, false);
  std::map<std::string, std::string> fields;
  std::string dataFile;
  std::size_t position = 0;
  bool headerEnded = false;
  while (position < text.size() && !headerEnded) {
    auto lineEnd = text.find('\n', position);
    const bool lastLine = lineEnd == std::string::npos;
    if (lastLine) lineEnd = text.size();
    const std::string line = text.substr(position, lineEnd - position);
    position = lastLine ? text.size() : lineEnd + 1;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key == "ElementDataFile") {
      dataFile = value;
      headerEnded = true;
    } else {
      fields[key] = value;
    }
  }
  if (!headerEnded || dataFile.empty()) {
    return "The MetaImage header names no ElementDataFile in its first 64 KiB";
  }
  std::int64_t axes;
  if (!parseInteger(fields["NDims"], 1, kMaxAxes, axes)) {
    return "The header claims " + (fields["NDims"].empty() ? "no" : fields["NDims"]) +
           " axes (1 to " + std::to_string(kMaxAxes) + " are possible)";
  }
  std::vector<std::uint64_t> lengths;
  const std::string lengthProblem =
      readAxisLengths(words(fields["DimSize"]), static_cast<std::size_t>(axes), lengths);
  if (!lengthProblem.empty()) return lengthProblem;
  std::int64_t channels = 1;
  if (fields.count("ElementNumberOfChannels") &&
      !parseInteger(fields["ElementNumberOfChannels"], 1, kMaxChannels, channels)) {
    return "The header claims " + fields["ElementNumberOfChannels"] + " channels (1 to " +
           std::to_string(kMaxChannels) + " are possible)";
  }
  const std::uint64_t valueBytes = metaValueBytes(fields["ElementType"]);
  if (valueBytes == 0) return "The header names an unknown voxel type " + fields["ElementType"];
  const auto n = static_cast<std::size_t>(axes);
  for (const char *field :
       {"ElementSpacing", "ElementSize", "Offset", "Position", "Origin", "CenterOfRotation"}) {
    if (!fields.count(field)) continue;
    const std::string problem = checkNumbers(words(fields[field]), n, field);
    if (!problem.empty()) return problem;
  }
  for (const char *field : {"TransformMatrix", "Rotation", "Orientation"}) {
    if (!fields.count(field)) continue;
    const std::string problem = checkNumbers(words(fields[field]), n * n, field);
    if (!problem.empty()) return problem;
  }
  std::int64_t headerSize = 0;
  if (fields.count("HeaderSize") &&
      !parseInteger(fields["HeaderSize"], -1, std::numeric_limits<std::int32_t>::max(),
                    headerSize)) {
    return "The header's HeaderSize is not a usable byte count";
  }
  const bool compressed = fields.count("CompressedData") && metaTrue(fields["CompressedData"]);
  const bool binary = !fields.count("BinaryData") || metaTrue(fields["BinaryData"]);
  const Encoding encoding = !proveData ? Encoding::kUnchecked
                                       : (compressed ? Encoding::kCompressed
                                                     : (binary ? Encoding::kRaw : Encoding::kText));
  std::uint64_t bytes;
  if (!imageBytes(lengths, valueBytes * static_cast<std::uint64_t>(channels), bytes)) {
    return kTooManyBytes;
  }

  const std::vector<std::string> spec = words(dataFile);
  const std::string kind = spec.empty() ? "" : spec[0];
  if (kind == "LIST" || kind.find('%') != std::string::npos) {
    std::int64_t sliceAxes = axes - 1;
    const std::size_t axesWord = kind == "LIST" ? 1 : 4;
    if (spec.size() > axesWord) {
      std::string word = spec[axesWord];
      if (endsWith(word, "D") || endsWith(word, "d")) word = withoutSuffix(word, 1);
      if (!parseInteger(word, 1, axes, sliceAxes)) {
        return "The header splits its data files along an impossible axis";
      }
    }
    std::uint64_t fileCount;
    std::uint64_t sliceBytes;
    splitIntoSlices(lengths, static_cast<std::size_t>(sliceAxes),
                    valueBytes * static_cast<std::uint64_t>(channels), fileCount, sliceBytes);
    if (fileCount > kMaxListedFiles) return "The header claims more data files than can be read";
    if (kind != "LIST") {
      return checkNumberedFiles(path, spec, fileCount, encoding, sliceBytes, valueBytes, files);
    }
    // One name per line, each closed by a line end: MetaImage's reader loses
    // a last name without one and crashes on an empty line.
    std::vector<std::string> names;
    for (std::size_t start = position, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string name = trimmed(text.substr(start, end - start));
      if (name.empty() || words(name).size() != 1) break;
      names.push_back(name);
    }
    return checkListedFiles(path, names, fileCount, encoding, sliceBytes, valueBytes, files);
  }
  const bool local = lowerCase(dataFile) == "local";
  const std::string dataPath = local ? path : resolvedDataPath(path, dataFile);
  if (!local) files.push_back(dataPath);
  if (headerSize == -1) {  // the voxels are the last bytes of the data file
    if (encoding != Encoding::kRaw) return "The header's HeaderSize -1 needs raw voxels";
    return holdsAtLeast(dataPath, false, 0, bytes) ? "" : kTooFewVoxels;
  }
  const std::int64_t offset = (local ? static_cast<std::int64_t>(position) : 0) + headerSize;
  return dataComplete(dataPath, offset, encoding, bytes, valueBytes) ? "" : kTooFewVoxels;
}

// ----------------------------------------------------------------- NRRD

std::uint64_t nrrdValueBytes(const std::string &type) {
  static const std::map<std::string, std::uint64_t> kSizes{{"signed char", 1},
                                                           {"int8", 1},
                                                           {"int8_t", 1},
                                                           {"uchar", 1},
                                                           {"unsigned char", 1},
                                                           {"uint8", 1},
                                                           {"uint8_t", 1},
                                                           {"short", 2},
                                                           {"short int", 2},
                                                           {"signed short", 2},
                                                           {"signed short int", 2},
                                                           {"int16", 2},
                                                           {"int16_t", 2},
                                                           {"ushort", 2},
                                                           {"unsigned short", 2},
                                                           {"unsigned short int", 2},
                                                           {"uint16", 2},
                                                           {"uint16_t", 2},
                                                           {"int", 4},
                                                           {"signed int", 4},
                                                           {"int32", 4},
                                                           {"int32_t", 4},
                                                           {"uint", 4},
                                                           {"unsigned int", 4},
                                                           {"uint32", 4},
                                                           {"uint32_t", 4},
                                                           {"longlong", 8},
                                                           {"long long", 8},
                                                           {"long long int", 8},
                                                           {"signed long long", 8},
                                                           {"signed long long int", 8},
                                                           {"int64", 8},
                                                           {"int64_t", 8},
                                                           {"ulonglong", 8},
                                                           {"unsigned long long", 8},
                                                           {"unsigned long long int", 8},
                                                           {"uint64", 8},
                                                           {"uint64_t", 8},
                                                           {"float", 4},
                                                           {"double", 8}};
  const auto found = kSizes.find(type);
  return found == kSizes.end() ? 0 : found->second;
}

// Vectors "(a,b,c)" and the word "none", every number finite and bounded.
std::string checkNrrdVectors(const std::string &value, const std::string &field) {
  for (const auto &word : words(value)) {
    if (word == "none") continue;
    if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
      return geometryProblem(field);
    }
    std::string inner = word.substr(1, word.size() - 2);
    std::replace(inner.begin(), inner.end(), ',', ' ');
    const std::vector<std::string> numbers = words(inner);
    const std::string problem =
        checkNumbers(numbers, std::max<std::size_t>(numbers.size(), 1), field);
    if (!problem.empty()) return problem;
  }
  return "";
}

std::string checkNrrd(const std::string &path, std::vector<std::string> &files, bool proveData) {
  files = {path};
  const std::string text = leadingBytes(path, kTextHeaderLimit, false);
  std::map<std::string, std::string> fields;
  std::size_t position = text.find('\n');
  if (position == std::string::npos) return "The NRRD header ends in its first line";
  ++position;
  bool blankLine = false;
  std::vector<std::string> listedFiles;
  bool listing = false;
  while (position < text.size()) {
    auto lineEnd = text.find('\n', position);
    const bool lastLine = lineEnd == std::string::npos;
    if (lastLine) lineEnd = text.size();
    std::string line = text.substr(position, lineEnd - position);
    position = lastLine ? text.size() : lineEnd + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (listing) {
      if (!trimmed(line).empty()) listedFiles.push_back(trimmed(line));
      continue;
    }
    if (line.empty()) {
      blankLine = true;
      break;
    }
    if (line[0] == '#') continue;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;  // "key:=value" pairs and the like
    const std::string key = lowerCase(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 2));
    fields[key == "datafile" ? "data file" : key] = value;
    if ((key == "data file" || key == "datafile") && words(value).size() > 0 &&
        words(value)[0] == "LIST") {
      listing = true;
    }
  }
  const bool attached = !fields.count("data file");
  if (attached && !blankLine) return "The NRRD header does not end in its first 64 KiB";
  std::int64_t axes;
  if (!parseInteger(fields["dimension"], 1, kMaxAxes, axes)) {
    return "The header claims " + (fields["dimension"].empty() ? "no" : fields["dimension"]) +
           " axes (1 to " + std::to_string(kMaxAxes) + " are possible)";
  }
  std::vector<std::uint64_t> lengths;
  const std::string lengthProblem =
      readAxisLengths(words(fields["sizes"]), static_cast<std::size_t>(axes), lengths);
  if (!lengthProblem.empty()) return lengthProblem;
  const std::uint64_t valueBytes = nrrdValueBytes(fields["type"]);
  if (valueBytes == 0) return "The header names an unknown voxel type " + fields["type"];
  for (const char *field : {"space directions", "space origin"}) {
    if (!fields.count(field)) continue;
    const std::string problem = checkNrrdVectors(fields[field], field);
    if (!problem.empty()) return problem;
  }
  for (const char *field : {"spacings", "thicknesses", "axis mins", "axis maxs"}) {
    for (const auto &word : words(fields[field])) {
      double value;
      if (lowerCase(word) == "nan") continue;  // NRRD's word for "not known"
      if (!parseNumber(word, value) || !boundedValue(value)) return geometryProblem(field);
    }
  }
  std::int64_t byteSkip = 0;
  if (fields.count("byte skip") &&
      !parseInteger(fields["byte skip"], -1, std::numeric_limits<std::int32_t>::max(), byteSkip)) {
    return "The header's byte skip is not a usable byte count";
  }
  std::int64_t lineSkip = 0;
  if (fields.count("line skip") &&
      !parseInteger(fields["line skip"], 0, std::numeric_limits<std::int32_t>::max(), lineSkip)) {
    return "The header's line skip is not a usable line count";
  }
  const std::string encodingName = lowerCase(fields["encoding"]);
  Encoding encoding;
  if (encodingName == "raw") {
    encoding = Encoding::kRaw;
  } else if (encodingName == "gzip" || encodingName == "gz") {
    encoding = Encoding::kCompressed;
  } else if (encodingName == "ascii" || encodingName == "text" || encodingName == "txt") {
    encoding = Encoding::kText;
  } else if (encodingName == "hex" || encodingName == "bzip2" || encodingName == "bz2") {
    encoding = Encoding::kUnchecked;  // the reader counts these itself
  } else {
    return "The header names an unknown data encoding " + fields["encoding"];
  }
  if (!proveData) encoding = Encoding::kUnchecked;
  std::uint64_t bytes;
  if (!imageBytes(lengths, valueBytes, bytes)) return kTooManyBytes;
  // Skipped lines and the -1 byte skip ("the data ends the file") leave the
  // start of the data to the reader; the length must still hold every voxel.
  const bool startKnown = lineSkip == 0 && byteSkip >= 0;
  const auto checkFile = [&](const std::string &dataPath, std::int64_t headerBytes,
                             std::uint64_t fileBytes) {
    if (!startKnown || (byteSkip != 0 && encoding != Encoding::kRaw)) {
      return holdsAtLeast(dataPath, false, headerBytes, encoding == Encoding::kRaw ? fileBytes : 1);
    }
    return dataComplete(dataPath, headerBytes + byteSkip, encoding, fileBytes, valueBytes);
  };
  if (attached) {
    return checkFile(path, static_cast<std::int64_t>(position), bytes) ? "" : kTooFewVoxels;
  }
  const std::vector<std::string> spec = words(fields["data file"]);
  if (spec.empty()) return "The header names an empty data file";
  if (spec[0] == "LIST" || spec[0].find('%') != std::string::npos) {
    std::int64_t sliceAxes = axes - 1;
    const std::size_t axesWord = spec[0] == "LIST" ? 1 : 4;
    if (spec.size() > axesWord && !parseInteger(spec[axesWord], 1, axes, sliceAxes)) {
      return "The header splits its data files along an impossible axis";
    }
    std::uint64_t fileCount;
    std::uint64_t sliceBytes;
    splitIntoSlices(lengths, static_cast<std::size_t>(sliceAxes), valueBytes, fileCount,
                    sliceBytes);
    if (fileCount > kMaxListedFiles) return "The header claims more data files than can be read";
    if (!startKnown || byteSkip != 0) encoding = Encoding::kUnchecked;
    if (spec[0] == "LIST") {
      return checkListedFiles(path, listedFiles, fileCount, encoding, sliceBytes, valueBytes,
                              files);
    }
    return checkNumberedFiles(path, spec, fileCount, encoding, sliceBytes, valueBytes, files);
  }
  const std::string dataPath = resolvedDataPath(path, fields["data file"]);
  files.push_back(dataPath);
  return checkFile(dataPath, 0, bytes) ? "" : kTooFewVoxels;
}

// ------------------------------------------------------------------ VTK

std::uint64_t vtkValueBytes(const std::string &type) {
  static const std::map<std::string, std::uint64_t> kSizes{
      {"bit", 0},   {"unsigned_char", 1}, {"char", 1},  {"unsigned_short", 2},
      {"short", 2}, {"unsigned_int", 4},  {"int", 4},   {"unsigned_long", 8},
      {"long", 8},  {"float", 4},         {"double", 8}};
  const auto found = kSizes.find(lowerCase(type));
  return found == kSizes.end() ? 0 : found->second;
}

std::string checkVtk(const std::string &path, std::vector<std::string> &files) {
  files = {path};
  const std::string text = leadingBytes(path, kTextHeaderLimit, false);
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // "# vtk DataFile Version x.y"
  std::getline(in, line);  // title
  std::getline(in, line);
  const std::string storage = lowerCase(trimmed(line));
  if (storage != "ascii" && storage != "binary") {
    return "The VTK header says neither ASCII nor BINARY";
  }
  std::vector<std::uint64_t> lengths;
  std::uint64_t components = 0;
  std::uint64_t valueBytes = 0;
  std::int64_t dataStart = -1;
  while (dataStart < 0 && std::getline(in, line)) {
    const std::vector<std::string> fields = words(line);
    if (fields.empty()) continue;
    const std::string keyword = lowerCase(fields[0]);
    const std::vector<std::string> values(fields.begin() + 1, fields.end());
    if (keyword == "dataset" && (values.empty() || lowerCase(values[0]) != "structured_points")) {
      return "The VTK file holds no structured points";
    }
    if (keyword == "dimensions") {
      const std::string problem = readAxisLengths(values, 3, lengths);
      if (!problem.empty()) return problem;
    }
    if (keyword == "spacing" || keyword == "aspect_ratio" || keyword == "origin") {
      const std::string problem = checkNumbers(values, 3, lowerCase(fields[0]));
      if (!problem.empty()) return problem;
    }
    if (keyword == "scalars" || keyword == "vectors" || keyword == "normals" ||
        keyword == "tensors") {
      if (values.size() < 2) return "The VTK header's " + fields[0] + " line is incomplete";
      valueBytes = vtkValueBytes(values[1]);
      if (valueBytes == 0) return "The header names an unknown voxel type " + values[1];
      std::int64_t count = 1;
      if (keyword == "scalars" && values.size() > 2 &&
          !parseInteger(values[2], 1, kVtkMaxComponents, count)) {
        return "The header claims " + values[2] + " components (1 to " +
               std::to_string(kVtkMaxComponents) + " are possible)";
      }
      components =
          keyword == "scalars" ? static_cast<std::uint64_t>(count) : (keyword == "tensors" ? 9 : 3);
      // Scalars are followed by a LOOKUP_TABLE line before the data.
      if (keyword != "scalars") dataStart = static_cast<std::int64_t>(in.tellg());
    }
    if (keyword == "color_scalars") {
      std::int64_t count;
      if (values.size() < 2 || !parseInteger(values[1], 1, kVtkMaxComponents, count)) {
        return "The VTK header's COLOR_SCALARS line is not usable";
      }
      components = static_cast<std::uint64_t>(count);
      valueBytes = storage == "binary" ? 1 : 4;
      dataStart = static_cast<std::int64_t>(in.tellg());
    }
    if (keyword == "lookup_table" && components > 0) {
      dataStart = static_cast<std::int64_t>(in.tellg());
    }
  }
  if (lengths.empty()) return "The VTK header gives no DIMENSIONS";
  if (dataStart < 0) return "The VTK header ends before its point data";
  std::uint64_t bytes;
  if (!imageBytes(lengths, valueBytes * components, bytes)) return kTooManyBytes;
  const Encoding encoding = storage == "binary" ? Encoding::kRaw : Encoding::kText;
  return dataComplete(path, dataStart, encoding, bytes, valueBytes) ? "" : kTooFewVoxels;
}

// ----------------------------------------------------------------- TIFF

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

  struct Entry {
    std::uint16_t type;
    std::uint64_t count;
    std::uint64_t valueOffset;  // position of the values in the file
  };

  bool readBytes(std::uint64_t offset, void *into, std::size_t size) {
    if (offset > length_ || size > length_ - offset) return false;
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, size, file_) == size;
  }

  bool unsignedAt(std::uint64_t offset, std::size_t size, std::uint64_t &value) {
    unsigned char bytes[8];
    if (!readBytes(offset, bytes, size)) return false;
    value = 0;
    for (std::size_t i = 0; i < size; ++i) {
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
        return 0;
    }
  }

  // The integer values of a SHORT, LONG or LONG8 entry.
  bool values(const Entry &entry, std::vector<std::uint64_t> &result) {
    const std::size_t size = typeSize(entry.type);
    if (entry.type != 3 && entry.type != 4 && entry.type != 16) return false;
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
      if (!visited.insert(directory).second || visited.size() > kTiffMaxDirectories) {
        return "The TIFF directories form a loop or are too many";
      }
      std::uint64_t entries;
      if (!unsignedAt(directory, countBytes, entries) || entries > kTiffMaxEntries) {
        return "A TIFF directory lies outside the file";
      }
      std::map<std::uint16_t, Entry> tags;
      for (std::uint64_t k = 0; k < entries; ++k) {
        const std::uint64_t at = directory + countBytes + k * entryBytes;
        std::uint64_t tag, type, count;
        if (!unsignedAt(at, 2, tag) || !unsignedAt(at + 2, 2, type) ||
            !unsignedAt(at + 4, offsetBytes, count)) {
          return "A TIFF directory lies outside the file";
        }
        const std::uint64_t valueAt = at + 4 + offsetBytes;
        Entry entry{static_cast<std::uint16_t>(type), count, valueAt};
        const std::size_t size = typeSize(entry.type);
        if (size != 0 && count <= offsetBytes / size) {
          // The values fit the entry itself.
        } else if (!unsignedAt(valueAt, offsetBytes, entry.valueOffset)) {
          return "A TIFF directory lies outside the file";
        }
        tags[static_cast<std::uint16_t>(tag)] = entry;
      }
      const std::string problem = checkDirectory(tags);
      if (!problem.empty()) return problem;
      if (!unsignedAt(directory + countBytes + entries * entryBytes, offsetBytes, directory)) {
        return "A TIFF directory lies outside the file";
      }
    }
    return "";
  }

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
      if (offsets[k] > length_ || counts[k] > length_ - offsets[k]) return kTooFewVoxels;
      stored += counts[k];
    }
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
      if (__builtin_mul_overflow((tileWidth * samples * bits + 7) / 8, tileLength, &needed) ||
          __builtin_mul_overflow(needed, offsets.size(), &needed)) {
        return kTooManyBytes;
      }
    } else {
      needed = (width * samples * bits + 7) / 8 * height;
    }
    return stored >= needed ? "" : kTooFewVoxels;
  }

  std::string path_;
  std::FILE *file_ = nullptr;
  std::uint64_t length_ = 0;
  bool bigEndian_ = false;
};

// --------------------------------------------------- PNG, JPEG and BMP

std::uint32_t bigEndian32(const unsigned char *bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// PNG: chunk by chunk up to IEND, every chunk inside the file.
std::string checkPng(const std::string &path) {
  const std::int64_t length = storedLength(path, false);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file || length < 0) {
    if (file) std::fclose(file);
    return "The file cannot be read";
  }
  constexpr std::uint64_t kSignatureBytes = 8;
  constexpr std::uint64_t kChunkOverhead = 12;  // length, type and checksum
  std::uint64_t position = kSignatureBytes;
  std::string problem = kTooFewVoxels;
  bool first = true;
  while (position + kChunkOverhead <= static_cast<std::uint64_t>(length)) {
    unsigned char head[8];
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0 ||
        std::fread(head, 1, 8, file) != 8) {
      break;
    }
    const std::uint64_t chunkLength = bigEndian32(head);
    const std::string type(reinterpret_cast<const char *>(head + 4), 4);
    if (first && type != "IHDR") {
      problem = "The PNG file does not start with its image header";
      break;
    }
    if (first) {
      unsigned char size[8];
      if (std::fread(size, 1, 8, file) != 8 || bigEndian32(size) < 1 ||
          bigEndian32(size) > kMaxAxisLength || bigEndian32(size + 4) < 1 ||
          bigEndian32(size + 4) > kMaxAxisLength) {
        problem = "The PNG header claims an impossible image size";
        break;
      }
    }
    first = false;
    position += kChunkOverhead + chunkLength;
    if (position > static_cast<std::uint64_t>(length)) break;
    if (type == "IEND") {
      problem = "";
      break;
    }
  }
  std::fclose(file);
  return problem;
}

// JPEG: the file must end with the end-of-image marker.
std::string checkJpeg(const std::string &path) {
  const std::int64_t length = storedLength(path, false);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return "The file cannot be read";
  unsigned char tail[2] = {0, 0};
  const bool read =
      length >= 4 && ::fseeko(file, length - 2, SEEK_SET) == 0 && std::fread(tail, 1, 2, file) == 2;
  std::fclose(file);
  return read && tail[0] == 0xFF && tail[1] == 0xD9 ? "" : kTooFewVoxels;
}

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

// BMP: uncompressed rows must all lie inside the file, run-length streams
// must fit the image.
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

// GIPL: a 256-byte big-endian header (four axis lengths, the voxel type,
// the magic number at byte 252), the voxels after it; .gipl.gz inflated.
std::string checkGipl(const std::string &path) {
  constexpr std::size_t kHeaderBytes = 256;
  constexpr std::uint32_t kMagic = 0xefffe9b0;
  constexpr std::uint32_t kOtherMagic = 0x2ae389b8;
  static const std::map<std::uint16_t, std::uint64_t> kVoxelBytes{
      {7, 1}, {8, 1}, {15, 2}, {16, 2}, {31, 4}, {32, 4}, {64, 4}, {65, 8}};
  const bool gzipped = endsWith(lowerCase(path), ".gz");
  const std::string header = leadingBytes(path, kHeaderBytes, gzipped);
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
    lengths.push_back(std::max<std::uint16_t>(fieldAt<std::uint16_t>(header, 2 * axis, true), 1));
  }
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  return holdsAtLeast(path, gzipped, kHeaderBytes, bytes) ? "" : kTooFewVoxels;
}

// MRC: a 1024-byte header (three axis lengths, the mode, the length of the
// extended header at byte 92, the machine stamp at byte 212), the extended
// header, then the voxels.
std::string checkMrc(const std::string &path) {
  constexpr std::size_t kHeaderBytes = 1024;
  constexpr unsigned char kBigEndianStamp = 0x11;
  static const std::map<std::int32_t, std::uint64_t> kVoxelBytes{{0, 1}, {1, 2}, {2, 4}, {3, 4},
                                                                 {4, 8}, {6, 2}, {16, 3}};
  const std::string header = leadingBytes(path, kHeaderBytes, false);
  if (header.size() < kHeaderBytes) return "The file is shorter than an MRC header";
  const bool swapped = static_cast<unsigned char>(header[212]) == kBigEndianStamp;
  std::vector<std::uint64_t> lengths;
  for (std::size_t axis = 0; axis < 3; ++axis) {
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
  return holdsAtLeast(path, false, static_cast<std::int64_t>(kHeaderBytes) + extended, bytes)
             ? ""
             : kTooFewVoxels;
}

// Stimulate: a text header (.spr) of "key: value" lines (numDim, dim,
// dataType, and the data file's name in stimFileName, else the header's name
// with .sdt) and the raw voxels in the data file.
std::string checkStimulate(const std::string &path, std::vector<std::string> &files,
                           bool proveData) {
  static const std::map<std::string, std::uint64_t> kVoxelBytes{
      {"BYTE", 1}, {"WORD", 2}, {"LWORD", 4}, {"REAL", 4}, {"COMPLEX", 8}};
  std::map<std::string, std::string> fields;
  std::istringstream lines(leadingBytes(path, kTextHeaderLimit, false));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon != std::string::npos)
      fields[trimmed(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  const std::string dataPath = fields.count("stimFileName")
                                   ? resolvedDataPath(path, fields["stimFileName"])
                                   : withoutSuffix(path, 4) + ".sdt";
  files.push_back(dataPath);
  if (!proveData) return "";
  std::int64_t axes = 0;
  if (!parseInteger(fields["numDim"], 1, 4, axes)) return axisCountProblem(axes, 4);
  std::vector<std::uint64_t> lengths;
  const std::string problem = readAxisLengths(words(fields["dim"]), axes, lengths);
  if (!problem.empty()) return problem;
  const auto type = kVoxelBytes.find(fields["dataType"]);
  if (type == kVoxelBytes.end()) return "The Stimulate data type is missing or not read";
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  return holdsAtLeast(dataPath, false, 0, bytes) ? "" : kTooFewVoxels + " (" + dataPath + ")";
}

}  // namespace

std::vector<std::string> storedImageFiles(const std::string &path) {
  std::vector<std::string> files{path};
  const std::string name = lowerCase(path);
  for (const auto &suffix : kNiftiSuffixes) {
    if (endsWith(name, suffix)) {
      checkNifti(path, files, false);
      return files;
    }
  }
  if (endsWith(name, ".mha") || endsWith(name, ".mhd")) {
    checkMetaImage(path, files, false);
  } else if (endsWith(name, ".spr")) {
    checkStimulate(path, files, false);
  } else if (leadingBytes(path, 7, false) == "NRRD000") {
    checkNrrd(path, files, false);
  }
  return files;
}

StoredImage checkStoredImage(const std::string &path) {
  StoredImage result;
  result.files = {path};
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return result;  // the reader reports it
  if (!S_ISREG(status.st_mode)) {
    result.problem = "The path is not a regular file";
    return result;
  }
  const std::string name = lowerCase(path);
  for (const auto &suffix : kNiftiSuffixes) {
    if (endsWith(name, suffix)) {
      result.problem = checkNifti(path, result.files, true);
      return result;
    }
  }
  if (endsWith(name, ".mha") || endsWith(name, ".mhd")) {
    result.problem = checkMetaImage(path, result.files, true);
    return result;
  }
  if (endsWith(name, ".gipl") || endsWith(name, ".gipl.gz")) {
    result.problem = checkGipl(path);
    return result;
  }
  if (endsWith(name, ".mrc") || endsWith(name, ".rec")) {
    result.problem = checkMrc(path);
    return result;
  }
  if (endsWith(name, ".spr")) {
    result.problem = checkStimulate(path, result.files, true);
    return result;
  }
  const std::string head = leadingBytes(path, 32, false);
  const auto startsWith = [&head](const char *magic, std::size_t length) {
    return head.size() >= length && head.compare(0, length, magic, length) == 0;
  };
  if (startsWith("NRRD000", 7)) {
    result.problem = checkNrrd(path, result.files, true);
  } else if (startsWith("# vtk DataFile", 14)) {
    result.problem = checkVtk(path, result.files);
  } else if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) ||
             startsWith("MM\0+", 4)) {
    result.problem = TiffFile(path).check();
  } else if (startsWith("\x89PNG\r\n\x1a\n", 8)) {
    result.problem = checkPng(path);
    if (result.problem.empty()) result.problem = pngDecodeProblem(path);
  } else if (startsWith("\xff\xd8", 2)) {  // all ITK's JPEG reader looks for
    result.problem = checkJpeg(path);
    if (result.problem.empty()) result.problem = jpegDecodeProblem(path);
  } else if (startsWith("BM", 2) && endsWith(name, ".bmp")) {
    result.problem = checkBmp(path);
  } else if (endsWith(name, ".nrrd") || endsWith(name, ".nhdr")) {
    result.problem = "The file does not start like a NRRD file";
  } else if (endsWith(name, ".vtk")) {
    result.problem = "The file does not start like a legacy VTK file";
  }
  return result;
}

bool imageBytes(const std::vector<std::uint64_t> &axisLengths, std::uint64_t bytesPerVoxel,
                std::uint64_t &bytes) {
  bytes = bytesPerVoxel;
  for (const auto length : axisLengths) {
    if (__builtin_mul_overflow(bytes, length, &bytes)) return false;
  }
  return true;
}

std::string unprovenFormatProblem(const std::string &ioClassName) {
  static const std::set<std::string> kProven{
      // checked above
      "NiftiImageIO", "MetaImageIO", "NrrdImageIO", "VTKImageIO", "TIFFImageIO", "LSMImageIO",
      "PNGImageIO", "JPEGImageIO", "BMPImageIO", "GiplImageIO", "MRCImageIO", "StimulateImageIO",
      // readers that fail on missing data themselves: BioRad's compares the
      // bytes read with the bytes wanted, HDF5 (and MINC 2, stored in HDF5)
      // compares the file's end with the end its superblock records,
      // OpenJPEG fails to decode a cut-short tile, and GDCM warns
      // ("Incomplete Pixel Data"), which DecoderMessages turns into a refusal
      "BioRadImageIO", "HDF5ImageIO", "MINCImageIO", "JPEG2000ImageIO", "GDCMImageIO"};
  if (kProven.count(ioClassName)) return "";
  std::string format = ioClassName;
  const auto suffix = format.rfind("ImageIO");
  if (suffix != std::string::npos) format.erase(suffix);
  return "The " + format +
         " format is not read: nothing shows whether its files hold every voxel their header "
         "claims";
}

std::uint64_t machineMemoryBytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

}  // namespace atlasprep
