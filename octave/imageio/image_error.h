// The one kind of failure the image module raises itself: an Octave error
// identifier ("sylva_imageio:reason") and its message. The module's entry
// point turns it, and every other exception, into an Octave error.
#pragma once

#include <stdexcept>
#include <string>

namespace imageio {

struct ImageError : std::runtime_error {
  ImageError(std::string errorId, const std::string &message)
      : std::runtime_error(message), id(std::move(errorId)) {}
  std::string id;
};

inline constexpr const char *kBadArgument = "sylva_imageio:badArgument";
inline constexpr const char *kCannotRead = "sylva_imageio:cannotRead";
inline constexpr const char *kCannotWrite = "sylva_imageio:cannotWrite";
inline constexpr const char *kUnsupported = "sylva_imageio:unsupported";

}  // namespace imageio
