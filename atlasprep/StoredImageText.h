// Text helpers of the stored-image checks: words and numbers of text
// headers, bounded parsing, and the refusal messages every format shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IntegerRange.h"

namespace atlasprep {

// The longest axis any header may claim.
constexpr std::uint64_t kMaxAxisLength = kLargestToolInteger;
// The most bytes of a text header (MetaImage, NRRD, VTK, Stimulate) read.
constexpr std::size_t kTextHeaderLimit = 1 << 16;

extern const std::string kTooFewVoxels;
extern const std::string kTooManyBytes;

std::string lowerCase(std::string text);
std::string trimmed(const std::string &text);
std::vector<std::string> words(const std::string &text);

// A whole decimal integer within [low, high].
bool parseInteger(const std::string &word, std::int64_t low, std::int64_t high,
                  std::int64_t &value);
// A whole word that is a number (strtod's syntax).
bool parseNumber(const std::string &word, double &value);
// Finite and within kGeometryLimit in magnitude.
bool boundedValue(double value);

std::string geometryProblem(const std::string &field);
// `claimed` is the count as the header gives it.
std::string axisCountProblem(const std::string &claimed, unsigned maxAxes);
std::string axisLengthProblem(const std::string &length);

// Axis lengths from words, exactly one per axis, each 1..kMaxAxisLength.
std::string readAxisLengths(const std::vector<std::string> &values, std::size_t axes,
                            std::vector<std::uint64_t> &lengths);

// The axes of a text header: the count its count field gives (1..maxAxes),
// then one length per axis from the words of its lengths field. A refused
// count is named as the header writes it ("no" when the field is missing).
std::string readTextHeaderAxes(const std::string &countField, const std::string &lengthsField,
                               unsigned maxAxes, std::vector<std::uint64_t> &lengths);

// Exactly count numbers, every one finite and bounded.
std::string checkNumbers(const std::vector<std::string> &values, std::size_t count,
                         const std::string &field);

}  // namespace atlasprep
