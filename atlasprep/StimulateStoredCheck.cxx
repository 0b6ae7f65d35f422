// Stimulate: a text header (.spr) of "key: value" lines (numDim, dim,
// origin, fov, interval, dataType, and the data file's name in stimFileName,
// else the header's name with .sdt) and the raw voxels in the data file.
#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

#include "FileBytes.h"
#include "StoredDataFiles.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {
namespace {

// ITK's reader gives a line the meaning of the first of its keywords it
// contains anywhere in it; only a line holding none of the others names the
// data file (else it takes the header's name with .sdt): a data file named
// "origin.sdt" made the line an origin.
const char *const kKeywords[] = {
    "numDim",     "dim",      "origin",          "extent",     "fov",
    "interval",   "dataType", "displayRange",    "fidName",    "sdtOrient",
    "dsplyThres", "endian",   "mapParmFileName", "mapTypeName"};

bool holdsKeyword(const std::string &line) {
  for (const char *keyword : kKeywords) {
    if (line.find(keyword) != std::string::npos) return true;
  }
  return false;
}

// The keywords of the lines the reader takes one number per axis from, in
// the order it tries them.
const char *const kPerAxisKeywords[] = {"origin", "extent", "fov", "interval"};

// The reader takes the numbers of every line holding "origin", "extent",
// "fov" or "interval" (the last two give the spacing, the fov the origin
// too when no origin line does) with sscanf("%*s %f %f %f %f") into an
// array it has not set before: a line with fewer numbers than axes left
// the others to whatever its stack held, so a damaged line read
// differently from process to process (now and then as nan). Such a line
// must give a finite, bounded number per axis after its first word, or
// none at all (a data file's name holding the word) after one that gave
// them all.
class PerAxisLines {
 public:
  explicit PerAxisLines(std::int64_t axes) : axes_(axes) {}

  static bool named(const std::string &line) { return keyword(line) < kKinds; }

  std::string check(const std::string &line) {
    const std::size_t kind = keyword(line);
    const std::string field = kPerAxisKeywords[kind];
    const std::vector<std::string> values = words(line);
    double value = 0;
    if (values.size() < 2 || !parseNumber(values[1], value)) {
      return complete_[kind] ? "" : "The Stimulate header's " + field + " gives no numbers";
    }
    if (values.size() < static_cast<std::size_t>(axes_) + 1) {
      return "The Stimulate header's " + field + " gives fewer than " + std::to_string(axes_) +
             " numbers";
    }
    for (std::int64_t axis = 1; axis <= axes_; ++axis) {
      if (!parseNumber(values[axis], value) || !boundedValue(value)) return geometryProblem(field);
    }
    complete_[kind] = true;
    return "";
  }

 private:
  static constexpr std::size_t kKinds = sizeof kPerAxisKeywords / sizeof kPerAxisKeywords[0];

  // The first keyword the line holds, kKinds when none.
  static std::size_t keyword(const std::string &line) {
    std::size_t kind = 0;
    while (kind < kKinds && line.find(kPerAxisKeywords[kind]) == std::string::npos) ++kind;
    return kind;
  }

  std::int64_t axes_;
  bool complete_[kKinds] = {};
};

// A Stimulate header describes at most four axes.
constexpr unsigned kStimulateMaxAxes = 4;

}  // namespace

std::string checkStimulate(const std::string &path, std::vector<std::string> &files,
                           bool proveData) {
  static const std::map<std::string, std::uint64_t> kVoxelBytes{
      {"BYTE", 1}, {"WORD", 2}, {"LWORD", 4}, {"REAL", 4}, {"COMPLEX", 8}};
  std::map<std::string, std::string> fields;
  std::string repeated;  // a key given twice, which the reader may take either way
  std::vector<std::string> perAxisLines;
  std::string dataFileLine;
  std::istringstream lines(leadingBytes(path, kTextHeaderLimit, false));
  for (std::string line; std::getline(lines, line);) {
    // The reader sees each line as a C string, up to its first NUL.
    line.resize(std::min(line.find('\0'), line.size()));
    if (PerAxisLines::named(line)) perAxisLines.push_back(line);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, colon));
    if (fields.count(key) && repeated.empty()) repeated = key;
    fields[key] = trimmed(line.substr(colon + 1));
    if (key == "stimFileName") dataFileLine = line;
  }
  const std::string dataPath = !dataFileLine.empty() && !holdsKeyword(dataFileLine)
                                   ? resolvedDataPath(path, fields["stimFileName"])
                                   : withoutSuffix(path, 4) + ".sdt";
  files.push_back(dataPath);
  if (!proveData) return "";
  // ITK's reader crashed now and then on a header giving "dim" twice, the
  // first time with a word that is no number.
  if (!repeated.empty()) return "The Stimulate header gives " + repeated + " more than once";
  std::vector<std::uint64_t> lengths;
  const std::string problem =
      readTextHeaderAxes(fields["numDim"], fields["dim"], kStimulateMaxAxes, lengths);
  if (!problem.empty()) return problem;
  PerAxisLines perAxis(static_cast<std::int64_t>(lengths.size()));
  for (const auto &line : perAxisLines) {
    const std::string lineProblem = perAxis.check(line);
    if (!lineProblem.empty()) return lineProblem;
  }
  const auto type = kVoxelBytes.find(fields["dataType"]);
  if (type == kVoxelBytes.end()) return "The Stimulate data type is missing or not read";
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  return holdsAtLeast(dataPath, false, 0, bytes) ? "" : kTooFewVoxels + " (" + dataPath + ")";
}

}  // namespace atlasprep
