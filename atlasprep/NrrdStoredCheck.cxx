// NRRD (.nrrd, .nhdr): the "key: value" header up to its blank line, then
// the voxels attached, in a data file, or in numbered or listed slice files;
// raw, gzip or text.
#include <algorithm>
#include <cstdint>
#include <map>

#include "FileBytes.h"
#include "StoredDataFiles.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// The table holds the accepted spellings of each type, and the name must match one exactly,
// including case. An unknown or missing type gives 0, which the caller reports.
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
  // A word such as "(1,0,0)" loses its brackets and has its commas turned into blanks, which
  // leaves three numbers to check. The number of vectors, and of values in each, is not compared
  // with the image's axes here.
  for (const auto &word : words(value)) {
    if (word == "none") continue;
    if (word.size() < 2 || word.front() != '(' || word.back() != ')') {
      return geometryProblem(field);
    }
    std::string inner = word.substr(1, word.size() - 2);
    std::replace(inner.begin(), inner.end(), ',', ' ');
    const std::vector<std::string> numbers = words(inner);
    // The expected count is the vector's own count, but at least one, so that "()" asks for a
    // number it does not have.
    const std::string problem =
        checkNumbers(numbers, std::max<std::size_t>(numbers.size(), 1), field);
    if (!problem.empty()) return problem;
  }
  return "";
}

}  // namespace

// Returns an empty string when the image passes, otherwise the message to show. The path enters
// files first, followed by any data files. Without proveData the header is still checked in full,
// but the encoding becomes kUnchecked.
std::string checkNrrd(const std::string &path, std::vector<std::string> &files, bool proveData) {
  files = {path};
  const std::string text = leadingBytes(path, kTextHeaderLimit, false);
  std::map<std::string, std::string> fields;
  std::size_t position = text.find('\n');
  if (position == std::string::npos) return "The NRRD header ends in its first line";
  // The first line, which identifies the format, is stepped over without being interpreted as a
  // field.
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
    // Without this, the blank line of a header with CRLF line ends would not look empty and the
    // header would seem never to end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // After a LIST entry every remaining line is a file name. Blank lines are skipped here and do
    // not end the header, so blankLine stays false in this case.
    if (listing) {
      if (!trimmed(line).empty()) listedFiles.push_back(trimmed(line));
      continue;
    }
    // position already points past this line, at the first byte of attached data.
    if (line.empty()) {
      blankLine = true;
      break;
    }
    if (line[0] == '#') continue;
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;  // "key:=value" pairs and the like
    const std::string key = lowerCase(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 2));
    // Both spellings of the data file key are stored under one name, so the lookups below need
    // only "data file". A repeated key keeps its last value.
    fields[key == "datafile" ? "data file" : key] = value;
    if ((key == "data file" || key == "datafile") && words(value).size() > 0 &&
        words(value)[0] == "LIST") {
      listing = true;
    }
  }
  // This has to be settled before any fields["data file"] lookup, because operator[] would insert
  // the missing key and make the image look detached. Only attached data needs the blank line; a
  // detached header may simply end with its file.
  const bool attached = !fields.count("data file");
  if (attached && !blankLine) return "The NRRD header does not end in its first 64 KiB";
  std::vector<std::uint64_t> lengths;
  const std::string axesProblem =
      readTextHeaderAxes(fields["dimension"], fields["sizes"], kMaxAxes, lengths);
  if (!axesProblem.empty()) return axesProblem;
  const auto axes = static_cast<std::int64_t>(lengths.size());
  const std::uint64_t valueBytes = nrrdValueBytes(fields["type"]);
  if (valueBytes == 0) return "The header names an unknown voxel type " + fields["type"];
  for (const char *field : {"space directions", "space origin"}) {
    if (!fields.count(field)) continue;
    const std::string problem = checkNrrdVectors(fields[field], field);
    if (!problem.empty()) return problem;
  }
  for (const char *field : {"spacings", "thicknesses", "axis mins", "axis maxs"}) {
    // An absent field yields an empty string and so no words, which is why no count test is
    // needed. The number of values is not compared with the number of axes.
    for (const auto &word : words(fields[field])) {
      double value;
      // Must come before the bounds test, which is there to refuse values that are not finite.
      if (lowerCase(word) == "nan") continue;  // NRRD's word for "not known"
      if (!parseNumber(word, value) || !boundedValue(value)) return geometryProblem(field);
    }
  }
  std::int64_t byteSkip = 0;
  // -1 is accepted as a special value, and an absent field means no skip.
  if (fields.count("byte skip") &&
      !parseInteger(fields["byte skip"], -1, kLargestToolInteger, byteSkip)) {
    return "The header's byte skip is not a usable byte count";
  }
  std::int64_t lineSkip = 0;
  if (fields.count("line skip") &&
      !parseInteger(fields["line skip"], 0, kLargestToolInteger, lineSkip)) {
    return "The header's line skip is not a usable line count";
  }
  // A header without an encoding gives an empty name here and ends in the unknown encoding
  // message.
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
  // Placed after the name has been checked, so an unknown encoding is reported even when the data
  // need not be proved.
  if (!proveData) encoding = Encoding::kUnchecked;
  std::uint64_t bytes;
  if (!imageBytes(lengths, valueBytes, bytes)) return kTooManyBytes;
  // Skipped lines and the -1 byte skip ("the data ends the file") leave the
  // start of the data to the reader; the length must still hold every voxel.
  const bool startKnown = lineSkip == 0 && byteSkip >= 0;
  // Checks one data file in one of two ways. With a known start, and no byte skip unless the data
  // is raw, the voxels are checked from headerBytes + byteSkip: 200 header bytes and a skip of 16
  // start them at 216. Otherwise only a minimum length after headerBytes is asked for: all voxel
  // bytes for raw data, a single byte for other encodings, whose stored size does not follow from
  // the voxel count.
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
    // By default each file holds one axis less than the image. Sizes 256 256 100 of type short
    // then mean 100 files of 131072 bytes each.
    std::int64_t sliceAxes = axes - 1;
    // The optional axis count is the word after LIST, or the fifth word of a numbered pattern.
    const std::size_t axesWord = spec[0] == "LIST" ? 1 : 4;
    if (spec.size() > axesWord && !parseInteger(spec[axesWord], 1, axes, sliceAxes)) {
      return "The header splits its data files along an impossible axis";
    }
    std::uint64_t fileCount;
    std::uint64_t sliceBytes;
    splitIntoSlices(lengths, static_cast<std::size_t>(sliceAxes), valueBytes, fileCount,
                    sliceBytes);
    // The header alone sets this count, so it is bounded before that many files are gone through.
    if (fileCount > kMaxListedFiles) return "The header claims more data files than can be read";
    // The slice checks below are not given the skips, so with a skip in force they could not know
    // where the voxels start. The encoding is therefore set to unchecked instead of testing from a
    // wrong position.
    if (!startKnown || byteSkip != 0) encoding = Encoding::kUnchecked;
    // Listed names were collected while the header was read; a numbered pattern is passed on as
    // its words.
    if (spec[0] == "LIST") {
      return checkListedFiles(path, listedFiles, fileCount, encoding, sliceBytes, valueBytes,
                              files);
    }
    return checkNumberedFiles(path, spec, fileCount, encoding, sliceBytes, valueBytes, files);
  }
  // The full field value is used, not spec[0], so a file name with blanks is kept whole.
  const std::string dataPath = resolvedDataPath(path, fields["data file"]);
  // Added before the check, so the caller has the data path even when the voxels turn out to be
  // too few.
  files.push_back(dataPath);
  // A separate data file has no text header in front of its voxels, hence 0.
  return checkFile(dataPath, 0, bytes) ? "" : kTooFewVoxels;
}

}  // namespace atlasprep
