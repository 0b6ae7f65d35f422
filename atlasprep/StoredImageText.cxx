// Text helpers of the stored-image checks.
#include "StoredImageText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "StoredImageCheck.h"

namespace atlasprep {

// Turns words of text headers into checked numbers and phrases the refusals. The string-returning
// checks give an empty string on success and the message otherwise, so a caller tests for
// emptiness. Axis fields go from readTextHeaderAxes through words to readAxisLengths and
// parseInteger; geometry fields go through checkNumbers to parseNumber and then boundedValue.
std::string lowerCase(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can be.
  for (auto &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks must stop here, since substr throws when its start is npos.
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

bool parseInteger(const std::string &word, std::int64_t low, std::int64_t high,
                  std::int64_t &value) {
  if (word.empty()) return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
  // good number.
  errno = 0;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  // The end test refuses "12x" and "abc"; value stays untouched on refusal.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool parseNumber(const std::string &word, double &value) {
  if (word.empty()) return false;
  char *end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // "nan", "inf" and an overflowing "1e999" pass here, so callers need boundedValue as well.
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

std::string axisCountProblem(const std::string &claimed, unsigned maxAxes) {
  return "The header claims " + claimed + " axes (1 to " + std::to_string(maxAxes) +
         " are possible)";
}

std::string axisLengthProblem(const std::string &length) {
  return "The header claims an axis of length " + length + " (1 to " +
         std::to_string(kMaxAxisLength) + " are possible)";
}

// The extern declarations in the header give these constants external linkage, which const would
// otherwise deny them.
const std::string kTooFewVoxels = "The file holds fewer voxels than its header claims";
const std::string kTooManyBytes = "The header claims more voxel bytes than 64 bits can count";

// Lengths are usable only after an empty result: "64 0 32" for three axes is refused at "0" with
// 64 already stored, while a wrong count leaves the old contents.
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

std::string readTextHeaderAxes(const std::string &countField, const std::string &lengthsField,
                               unsigned maxAxes, std::vector<std::uint64_t> &lengths) {
  std::int64_t axes;
  if (!parseInteger(countField, 1, maxAxes, axes)) {
    return axisCountProblem(countField.empty() ? "no" : countField, maxAxes);
  }
  // The count is at least 1 by now, so the cast cannot wrap.
  return readAxisLengths(words(lengthsField), static_cast<std::size_t>(axes), lengths);
}

std::string checkNumbers(const std::vector<std::string> &values, std::size_t count,
                         const std::string &field) {
  // Equal counts keep the indexing below in range.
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

}  // namespace atlasprep
