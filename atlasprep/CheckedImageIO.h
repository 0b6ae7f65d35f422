// The ITK image IO steps that the tool and the Octave image module share,
// each run inside a child process (IsolatedCall): opening a file with the
// image IO ITK's factory resolves, after the stored-file checks and only for
// formats whose voxels are proven complete; reading every voxel while
// decoder warnings are caught; and verifying a file just written by reading
// it back. Failures arrive as ImageFileError with the reason.
#pragma once

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecoderMessages.h"
#include "FileBytes.h"
#include "IsolatedCall.h"
#include "StoredImageCheck.h"

namespace atlasprep {

// A read or write the tool refused; what() is the reason.
class ImageFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Time a read may take: the header first, then the voxels at a pace far
// below any disk's. A write gets the same time for its voxels, then again
// for reading them back.
constexpr unsigned kHeaderReadSeconds = 20;
constexpr unsigned kDataReadBaseSeconds = 30;
constexpr std::uint64_t kSlowestReadBytesPerSecond = std::uint64_t{16} << 20;

inline unsigned dataSeconds(std::uint64_t bytes) {
  return static_cast<unsigned>(kDataReadBaseSeconds + bytes / kSlowestReadBytesPerSecond);
}

// The refusal of ITK's exception object: its description alone.
inline ImageFileError itkFailure(const itk::ExceptionObject &error) {
  return ImageFileError(error.GetDescription());
}

// The image IO ITK's factory resolves for reading path (null when none
// does), refused before it parses anything when its format's voxels cannot
// be proven complete.
inline itk::ImageIOBase::Pointer provenImageIO(const std::string &path) {
  itk::ImageIOBase::Pointer io =
      itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
  if (io.IsNotNull()) {
    const std::string unproven = unprovenFormatProblem(io->GetNameOfClass());
    if (!unproven.empty()) throw ImageFileError(unproven);
  }
  return io;
}

// The memory a reader may take besides the image it delivers: GDCM's, for
// one, holds every element of the file while it parses it and copies the
// voxels out, so twice the stored bytes.
inline std::uint64_t readerBytes(const StoredImage &stored) {
  std::uint64_t bytes = 0;
  for (const auto &file : stored.files) {
    bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(storedLength(file, false), 0));
  }
  return 2 * bytes;
}

// What a decoder printed while ITK read the header, when it says the data
// or the header is incomplete: MINC's library reports "Can't determine
// dimension length" and ITK's reader goes on with a length it never set.
inline void refuseDamagedHeader(const std::string &notice) {
  if (!notice.empty()) throw ImageFileError("The reader found the header damaged: " + notice);
}

// Checks the stored files of path, then opens it with the image IO ITK
// resolves and reads its header, with readerBytes of memory allowed in the
// child. stored receives the files' names.
inline itk::ImageIOBase::Pointer openCheckedImageIO(const std::string &path, StoredImage &stored,
                                                    IsolatedCall &isolated) {
  stored = checkStoredImage(path);
  if (!stored.problem.empty()) throw ImageFileError(stored.problem);
  isolated.limitMemory(readerBytes(stored));
  itk::ImageIOBase::Pointer io = provenImageIO(path);
  if (io.IsNull()) {
    throw ImageFileError("no ITK image reader recognises the file (missing, or not an image)");
  }
  DecoderMessages messages;
  try {
    io->SetFileName(path);
    io->ReadImageInformation();
  } catch (const itk::ExceptionObject &error) {
    messages.finish();
    throw itkFailure(error);
  }
  refuseDamagedHeader(messages.finish());
  return io;
}

// More voxel bytes than this many times the bytes stored cannot come out of
// any file: deflate, the strongest compression the readers meet, packs at
// most 1032 bytes into one.
constexpr std::uint64_t kMaxCompressionRatio = 1100;

// Refuses a header that claims more voxel bytes than the stored files could
// hold in any compression, before a reader allocates them (HDF5's zeroes
// the 4 GB a damaged 13 KB file claims before it fails).
inline void checkStoredCanHold(std::uint64_t claimedBytes, const std::vector<std::string> &files) {
  std::uint64_t storedBytes = 0;
  for (const auto &file : files) {
    storedBytes += static_cast<std::uint64_t>(std::max<std::int64_t>(storedLength(file, false), 0));
  }
  if (claimedBytes / kMaxCompressionRatio > storedBytes) {
    throw ImageFileError("The header claims " + std::to_string(claimedBytes) +
                         " bytes of voxels, more than any compression of the " +
                         std::to_string(storedBytes) + " bytes stored could hold");
  }
}

// Refuses geometry that is not finite or beyond kGeometryLimit as ITK's
// reader made it of the header, and a spacing of 0: the readers pass on
// what a damaged header gives (a GIPL spacing of -inf or 0, a Stimulate
// origin of nan).
inline void checkGeometry(const itk::ImageIOBase &io) {
  const auto bounded = [](double value) {
    return std::isfinite(value) && std::fabs(value) <= kGeometryLimit;
  };
  for (unsigned axis = 0; axis < io.GetNumberOfDimensions(); ++axis) {
    bool geometryBounded = bounded(io.GetSpacing(axis)) && bounded(io.GetOrigin(axis));
    for (const double value : io.GetDirection(axis)) {
      geometryBounded = geometryBounded && bounded(value);
    }
    if (!geometryBounded) {
      throw ImageFileError(
          "The header's spacing, origin or direction holds a value that is not a finite number "
          "within " +
          std::to_string(kGeometryLimit));
    }
    // ITK's image refuses it too, so the tool never saw one; image_read did.
    if (io.GetSpacing(axis) == 0) {
      throw ImageFileError("The header's spacing is 0 on axis " + std::to_string(axis));
    }
  }
}

// The voxel bytes io's header describes (every component); refused when
// they do not fit 64 bits or an axis has length 0.
inline std::uint64_t describedBytes(const itk::ImageIOBase &io) {
  std::vector<std::uint64_t> lengths;
  for (unsigned axis = 0; axis < io.GetNumberOfDimensions(); ++axis) {
    lengths.push_back(io.GetDimensions(axis));
    if (lengths.back() == 0) {
      throw ImageFileError("The header claims an image without voxels (axis " +
                           std::to_string(axis) + " has length 0)");
    }
  }
  std::uint64_t bytes = 0;
  if (!imageBytes(lengths, io.GetComponentSize() * io.GetNumberOfComponents(), bytes)) {
    throw ImageFileError("The header claims more voxel bytes than 64 bits can count");
  }
  return bytes;
}

// Reads every voxel io describes into buffer (describedBytes of them).
// A decoder's warning that the data is incomplete refuses the read.
inline void readAllVoxels(itk::ImageIOBase &io, void *buffer) {
  itk::ImageIORegion region(io.GetNumberOfDimensions());
  for (unsigned axis = 0; axis < io.GetNumberOfDimensions(); ++axis) {
    region.SetIndex(axis, 0);
    region.SetSize(axis, io.GetDimensions(axis));
  }
  DecoderMessages messages;
  try {
    io.SetIORegion(region);
    io.Read(buffer);
  } catch (const itk::ExceptionObject &error) {
    messages.finish();
    throw itkFailure(error);
  }
  const std::string incomplete = messages.finish();
  if (!incomplete.empty()) {
    throw ImageFileError("The reader found the voxel data incomplete: " + incomplete);
  }
}

// Reads the file just written at path back: its stored files must hold
// every voxel, its header must describe the axis lengths written (extra
// axes of length 1 aside) with the components written, and the reader must
// deliver every voxel.
inline void verifyWrittenImage(const std::string &path, const std::vector<std::uint64_t> &lengths,
                               unsigned components, IsolatedCall &isolated) {
  StoredImage stored;
  itk::ImageIOBase::Pointer io;
  try {
    io = openCheckedImageIO(path, stored, isolated);
  } catch (const ImageFileError &error) {
    throw ImageFileError(std::string("The written file does not read back: ") + error.what());
  }
  std::vector<std::uint64_t> written = lengths;
  std::vector<std::uint64_t> read;
  for (unsigned axis = 0; axis < io->GetNumberOfDimensions(); ++axis) {
    read.push_back(io->GetDimensions(axis));
  }
  while (!written.empty() && written.back() == 1) written.pop_back();
  while (!read.empty() && read.back() == 1) read.pop_back();
  if (read != written || io->GetNumberOfComponents() != components) {
    throw ImageFileError("The written file reads back with another size or voxel count");
  }
  const std::uint64_t bytes = describedBytes(*io);
  isolated.extendTimeLimit(dataSeconds(bytes));
  isolated.limitMemory(bytes + readerBytes(stored));
  std::vector<char> voxels(bytes);
  try {
    readAllVoxels(*io, voxels.data());
  } catch (const ImageFileError &error) {
    throw ImageFileError(std::string("The written file does not read back: ") + error.what());
  }
}

// How a read in a process of its own is bounded, each bound raised as the
// read learns what it needs: IsolatedCall's alarm and address-space cap in
// the tool's child, the image fuzzer's in its worker.
struct ReadBounds {
  std::function<void(unsigned seconds)> allowSeconds;
  std::function<void(std::uint64_t bytes)> allowMemory;
};

// The bounds of a read in the child of isolated.
inline ReadBounds isolatedReadBounds(IsolatedCall &isolated) {
  return {[&isolated](unsigned seconds) { isolated.extendTimeLimit(seconds); },
          [&isolated](std::uint64_t bytes) { isolated.limitMemory(bytes); }};
}

// Runs work in a child process with the header's time to start. Returns
// when it completed; otherwise throws ImageFileError with the work's reason
// or with how the child ended, after "what did not finish: ".
inline void runIsolated(const std::string &what, const std::function<void(IsolatedCall &)> &work,
                        const std::function<void(IsolatedCall &)> &receive) {
  IsolatedCall call;
  switch (call.run(kHeaderReadSeconds, work, receive)) {
    case IsolatedCall::Outcome::kCompleted:
      return;
    case IsolatedCall::Outcome::kFailed:
      throw ImageFileError(call.report());
    case IsolatedCall::Outcome::kStopped:
    case IsolatedCall::Outcome::kTimedOut:
      break;
  }
  throw ImageFileError(what + " did not finish: " + call.endDescription());
}

}  // namespace atlasprep
