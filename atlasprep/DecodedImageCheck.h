// JPEG and PNG files are decoded completely, one row at a time, with libjpeg
// and libpng before ITK's readers see them. Both formats compress their
// data, so only decoding shows whether a file holds every row its header
// claims (libjpeg otherwise warns and fills the missing rows with gray), and
// ITK 5.2's JPEG reader crashes on damaged scan data instead of reporting it.
#pragma once

#include <string>

namespace atlasprep {

// Empty when the whole JPEG file decodes without an error or a warning;
// otherwise the reason.
std::string jpegDecodeProblem(const std::string &path);

// Empty when the whole PNG file decodes without an error; otherwise the
// reason. (libpng's warnings, e.g. about colour profiles, are harmless.)
std::string pngDecodeProblem(const std::string &path);

}  // namespace atlasprep
