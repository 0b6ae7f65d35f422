// MetaImage (.mha, .mhd): the "key = value" header up to ElementDataFile,
// then the voxels after it, in a data file, or in numbered or listed slice
// files; raw, compressed or text.
#include <cstdint>
#include <map>

#include "FileBytes.h"
#include "StoredDataFiles.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// The size comes from a fixed table, so MET_LONG is 4 bytes whatever the host's long is. A
// trailing _ARRAY is cut off first: MET_FLOAT_ARRAY gives 4, the size of one channel, and the
// caller multiplies by the channel count. An unknown or empty type gives 0, which the caller must
// treat as an error.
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

// Any other spelling, such as "yes", counts as false.
bool metaTrue(const std::string &value) {
  const std::string lower = lowerCase(value);
  return lower == "true" || lower == "t" || lower == "1";
}

}  // namespace

// Returns an empty string when the image passes, otherwise the message to show. The path itself
// goes into files before anything is read, and data files are added behind it. Without proveData
// the header fields are still checked, but the encoding handed to the data checks is kUnchecked.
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
    // Once the loop has stopped at ElementDataFile, this is the first byte after that line: the
    // start of local voxels or of the listed file names.
    position = lastLine ? text.size() : lineEnd + 1;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key == "ElementDataFile") {
      dataFile = value;
      // Nothing after this line may be parsed as a field, since it can be voxel data.
      headerEnded = true;
    } else {
      // A repeated key keeps its last value.
      fields[key] = value;
    }
  }
  if (!headerEnded || dataFile.empty()) {
    return "The MetaImage header names no ElementDataFile in its first 64 KiB";
  }
  std::vector<std::uint64_t> lengths;
  const std::string axesProblem =
      readTextHeaderAxes(fields["NDims"], fields["DimSize"], kMaxAxes, lengths);
  if (!axesProblem.empty()) return axesProblem;
  const auto axes = static_cast<std::int64_t>(lengths.size());
  std::int64_t channels = 1;
  // An absent field leaves the single channel set above.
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
  // Matrices need a full square of numbers, so 9 for three axes.
  for (const char *field : {"TransformMatrix", "Rotation", "Orientation"}) {
    if (!fields.count(field)) continue;
    const std::string problem = checkNumbers(words(fields[field]), n * n, field);
    if (!problem.empty()) return problem;
  }
  std::int64_t headerSize = 0;
  if (fields.count("HeaderSize") &&
      !parseInteger(fields["HeaderSize"], -1, kLargestToolInteger, headerSize)) {
    return "The header's HeaderSize is not a usable byte count";
  }
  const bool compressed = fields.count("CompressedData") && metaTrue(fields["CompressedData"]);
  // The defaults differ: a header without BinaryData is binary, one without CompressedData is
  // uncompressed. Compression wins over BinaryData when the encoding is chosen below.
  const bool binary = !fields.count("BinaryData") || metaTrue(fields["BinaryData"]);
  const Encoding encoding = !proveData ? Encoding::kUnchecked
                                       : (compressed ? Encoding::kCompressed
                                                     : (binary ? Encoding::kRaw : Encoding::kText));
  // Three axes of 256, 256 and 100 with MET_SHORT and one channel need 13107200 bytes.
  std::uint64_t bytes;
  if (!imageBytes(lengths, valueBytes * static_cast<std::uint64_t>(channels), bytes)) {
    return kTooManyBytes;
  }

  const std::vector<std::string> spec = words(dataFile);
  const std::string kind = spec.empty() ? "" : spec[0];
  if (kind == "LIST" || kind.find('%') != std::string::npos) {
    // Unless the header says otherwise, each file holds one axis less than the image, so a volume
    // is stored as 2-D slices.
    std::int64_t sliceAxes = axes - 1;
    // The optional axis count follows LIST directly, as in "LIST 2D", but is the fifth word of a
    // numbered pattern, after the pattern and three other words. The D is dropped before parsing.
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
    // The count comes from the header alone, so it is bounded before any list of that many files
    // is worked through.
    if (fileCount > kMaxListedFiles) return "The header claims more data files than can be read";
    if (kind != "LIST") {
      return checkNumberedFiles(path, spec, fileCount, encoding, sliceBytes, valueBytes, files);
    }
    // One name per line, each closed by a line end: MetaImage's reader loses
    // a last name without one and crashes on an empty line.
    std::vector<std::string> names;
    // Names are taken from the text already read for the header, so only those within its size
    // limit are found. An empty line or one with several words ends the list.
    for (std::size_t start = position, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string name = trimmed(text.substr(start, end - start));
      if (name.empty() || words(name).size() != 1) break;
      names.push_back(name);
    }
    return checkListedFiles(path, names, fileCount, encoding, sliceBytes, valueBytes, files);
  }
  const bool local = lowerCase(dataFile) == "local";
  // The whole value is used rather than its first word, so a file name containing blanks stays in
  // one piece.
  const std::string dataPath = local ? path : resolvedDataPath(path, dataFile);
  if (!local) files.push_back(dataPath);
  if (headerSize == -1) {  // the voxels are the last bytes of the data file
    if (encoding != Encoding::kRaw) return "The header's HeaderSize -1 needs raw voxels";
    return holdsAtLeast(dataPath, false, 0, bytes) ? "" : kTooFewVoxels;
  }
  // HeaderSize is counted from the end of the text header for local voxels and from the start of a
  // separate file. With a 300-byte header, local voxels and HeaderSize 0 the offset is 300; a
  // separate file with HeaderSize 512 gives 512.
  const std::int64_t offset = (local ? static_cast<std::int64_t>(position) : 0) + headerSize;
  return dataComplete(dataPath, offset, encoding, bytes, valueBytes) ? "" : kTooFewVoxels;
}

}  // namespace atlasprep
