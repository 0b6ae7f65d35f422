// Legacy VTK structured points: the text header up to the point data, then
// binary or text voxels.
#include <cstdint>
#include <map>
#include <sstream>

#include "FileBytes.h"
#include "StoredDataFiles.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

// Tells whether a legacy VTK file stores as many voxels as its header promises, answering with an
// empty string for yes and a message for no. The header is walked line by line within a bounded
// leading part of the file, gathering axis lengths, components and bytes per value until a keyword
// marks where the voxels start. Those figures become a byte count, which is then compared with
// what the file holds from that offset on.
constexpr unsigned kVtkMaxComponents = 4;

// Zero covers both unlisted names and bit, so the caller refuses bit data with the same message as
// an unknown type.
std::uint64_t vtkValueBytes(const std::string &type) {
  static const std::map<std::string, std::uint64_t> kSizes{
      {"bit", 0},   {"unsigned_char", 1}, {"char", 1},  {"unsigned_short", 2},
      {"short", 2}, {"unsigned_int", 4},  {"int", 4},   {"unsigned_long", 8},
      {"long", 8},  {"float", 4},         {"double", 8}};
  const auto found = kSizes.find(lowerCase(type));
  return found == kSizes.end() ? 0 : found->second;
}

}  // namespace

std::string checkVtk(const std::string &path) {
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
  // A negative value means the data position is still open. The loop stops as soon as a keyword
  // sets it, which keeps the voxels from being parsed as header lines.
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
      // A SCALARS line may leave out its component count, which then stays 1.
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
      // Binary colour scalars hold one byte per component, while the text form writes them as
      // floats.
      valueBytes = storage == "binary" ? 1 : 4;
      dataStart = static_cast<std::int64_t>(in.tellg());
    }
    // Components are still 0 until a SCALARS line has been read, so a LOOKUP_TABLE line ahead of
    // it does not mark the data.
    if (keyword == "lookup_table" && components > 0) {
      // The offset lies just past the newline of this line. If the text ends without one, tellg
      // gives -1 and the header counts as ended too early.
      dataStart = static_cast<std::int64_t>(in.tellg());
    }
  }
  if (lengths.empty()) return "The VTK header gives no DIMENSIONS";
  if (dataStart < 0) return "The VTK header ends before its point data";
  std::uint64_t bytes;
  // Three-component floats give 4 * 3 = 12 bytes per voxel. The largest product is 8 * 9 = 72, so
  // it cannot overflow before the axis lengths come in.
  if (!imageBytes(lengths, valueBytes * components, bytes)) return kTooManyBytes;
  const Encoding encoding = storage == "binary" ? Encoding::kRaw : Encoding::kText;
  return dataComplete(path, dataStart, encoding, bytes, valueBytes) ? "" : kTooFewVoxels;
}

}  // namespace atlasprep
