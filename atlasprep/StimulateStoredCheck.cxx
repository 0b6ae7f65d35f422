// Stimulate: a text header (.spr) of "key: value" lines (numDim, dim,
// dataType, and the data file's name in stimFileName, else the header's name
// with .sdt) and the raw voxels in the data file.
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

// A Stimulate header describes at most four axes.
constexpr unsigned kStimulateMaxAxes = 4;

}  // namespace

std::string checkStimulate(const std::string &path, std::vector<std::string> &files,
                           bool proveData) {
  static const std::map<std::string, std::uint64_t> kVoxelBytes{
      {"BYTE", 1}, {"WORD", 2}, {"LWORD", 4}, {"REAL", 4}, {"COMPLEX", 8}};
  std::map<std::string, std::string> fields;
  std::string repeated;  // a key given twice, which the reader may take either way
  std::istringstream lines(leadingBytes(path, kTextHeaderLimit, false));
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = trimmed(line.substr(0, colon));
    if (fields.count(key) && repeated.empty()) repeated = key;
    fields[key] = trimmed(line.substr(colon + 1));
  }
  const std::string dataPath = fields.count("stimFileName")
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
  const auto type = kVoxelBytes.find(fields["dataType"]);
  if (type == kVoxelBytes.end()) return "The Stimulate data type is missing or not read";
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, type->second, bytes)) return kTooManyBytes;
  return holdsAtLeast(dataPath, false, 0, bytes) ? "" : kTooFewVoxels + " (" + dataPath + ")";
}

}  // namespace atlasprep
