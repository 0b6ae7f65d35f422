// Reading and writing of the float images every command works on (ITK image
// of float pixels, dimension D), in any format ITK's image IO factory
// resolves from the file name.
//
// Every read runs in a child process (IsolatedCall), under a shared lock on
// the image's folder (FolderLocks): the file's header is checked first
// (StoredImageCheck), then ITK reads it, and the child streams the geometry
// and voxels back. Every write runs in a child process too, into a staging
// folder, and the child reads the written file back before it is moved
// into place. A reader or writer that crashes, aborts or runs out of time on
// a hostile file thus ends the child only, and the read or write is refused
// like any other. Failures arrive as exceptions: itk::ExceptionObject from
// ITK, ImageFileError for the tool's own refusals, std::bad_alloc;
// failureText gives the text to report.
#pragma once

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckedImageIO.h"
#include "DecoderMessages.h"
#include "FileBytes.h"
#include "FolderLock.h"
#include "InputFiles.h"
#include "IsolatedCall.h"
#include "StagedOutput.h"
#include "StoredImageCheck.h"

namespace atlasprep {

template <unsigned D>
using FloatImage = itk::Image<float, D>;

// The text a failed read or write is reported with: ITK's printed form of
// its exception object, or the tool's own reason.
inline std::string failureText(const std::exception &error) {
  if (const auto *itkError = dynamic_cast<const itk::ExceptionObject *>(&error)) {
    std::ostringstream text;
    text << *itkError;
    return text.str();
  }
  if (dynamic_cast<const std::bad_alloc *>(&error)) {
    return std::string("Not enough memory (") + error.what() + ")";
  }
  return error.what();
}

// The geometry of an image read in the child, handed to the parent as bytes.
template <unsigned D>
struct ReadGeometry {
  std::int64_t index[D];
  std::uint64_t size[D];
  double origin[D];
  double spacing[D];
  double direction[D * D];
};

// Refuses what ITK's reader made of the header before it reads any voxel:
// an axis of length 0 (some readers, BioRad's and HDF5's among them, accept
// one), more axes than D (unless
// the extra ones are flat, which the reader would silently cut to their
// first slice), an image whose read would take more than this machine's
// memory or that the stored files could not hold in any compression, and
// geometry that is not finite or beyond kGeometryLimit. The memory a read
// takes at its peak is the float image in the reading process, the file's
// own voxels there too when they are converted, and the float image handed
// to the command, besides heldBytes the command already holds.
struct ReadableImage {
  std::uint64_t imageBytes;   // the float image
  std::uint64_t readerBytes;  // what the reading process holds of it at its peak
};

template <unsigned D>
ReadableImage checkReadableImage(const itk::ImageIOBase &io, const std::vector<std::string> &files,
                                 std::uint64_t heldBytes) {
  const unsigned fileAxes = io.GetNumberOfDimensions();
  for (unsigned axis = D; axis < fileAxes; ++axis) {
    if (io.GetDimensions(axis) > 1) {
      throw ImageFileError("The file holds " + std::to_string(fileAxes) + " axes, more than the " +
                           std::to_string(D) + " of this command, and axis " +
                           std::to_string(axis) + " is longer than 1");
    }
  }
  std::vector<std::uint64_t> axisLengths;
  for (unsigned axis = 0; axis < fileAxes; ++axis) {
    axisLengths.push_back(io.GetDimensions(axis));
    if (axisLengths.back() == 0) {
      throw ImageFileError("The header claims an image without voxels (axis " +
                           std::to_string(axis) + " has length 0)");
    }
  }
  checkGeometry(io);
  std::uint64_t bufferBytes = 0;
  std::uint64_t claimedBytes = 0;
  const bool converted =
      io.GetComponentType() != itk::IOComponentEnum::FLOAT || io.GetNumberOfComponents() != 1;
  std::uint64_t readerPeakBytes = 0;
  std::uint64_t peakBytes = 0;
  if (!imageBytes(axisLengths, sizeof(float), bufferBytes) ||
      !imageBytes(axisLengths, io.GetComponentSize() * io.GetNumberOfComponents(), claimedBytes) ||
      __builtin_add_overflow(bufferBytes, converted ? claimedBytes : 0, &readerPeakBytes) ||
      __builtin_add_overflow(readerPeakBytes, bufferBytes, &peakBytes) ||
      __builtin_add_overflow(peakBytes, heldBytes, &peakBytes) ||
      peakBytes > machineMemoryBytes()) {
    throw ImageFileError("The header claims an image larger than this machine's memory");
  }
  checkStoredCanHold(claimedBytes, files);
  return {bufferBytes, readerPeakBytes};
}

// The read itself, in the calling process: the stored-image checks, ITK's
// header read, the checks of what ITK made of it, and the voxels. bounds are
// told the memory the header read may take once the stored files are known,
// then the time and memory the voxels may take once their size is.
// readFloatImage runs this in a child process; on its own it serves tools
// that contain crashes themselves (the image fuzzer's worker).
template <unsigned D>
typename FloatImage<D>::Pointer readFloatImageInThisProcess(const std::string &path,
                                                            const ReadBounds &bounds,
                                                            std::uint64_t heldBytes = 0) {
  try {
    const StoredImage stored = checkStoredImage(path);
    if (!stored.problem.empty()) throw ImageFileError(stored.problem);
    bounds.allowMemory(readerBytes(stored));
    auto reader = itk::ImageFileReader<FloatImage<D>>::New();
    reader->SetFileName(path);
    // Without an image IO the reader reports the file as no image it knows.
    const itk::ImageIOBase::Pointer io = provenImageIO(path);
    if (io.IsNotNull()) reader->SetImageIO(io);
    {
      DecoderMessages messages;
      reader->UpdateOutputInformation();
      refuseDamagedHeader(messages.finish());
    }
    const ReadableImage readable =
        checkReadableImage<D>(*reader->GetImageIO(), stored.files, heldBytes);
    bounds.allowSeconds(dataSeconds(readable.imageBytes));
    bounds.allowMemory(readable.readerBytes + readerBytes(stored));
    {
      DecoderMessages messages;
      reader->Update();
      const std::string incomplete = messages.finish();
      if (!incomplete.empty()) {
        throw ImageFileError("The reader found the voxel data incomplete: " + incomplete);
      }
    }
    typename FloatImage<D>::Pointer image = reader->GetOutput();
    image->DisconnectPipeline();
    return image;
  } catch (const std::exception &error) {
    throw ImageFileError(failureText(error));
  }
}

// Reads path as a D-dimensional float image (see the top of this file).
// heldBytes: the memory the command holds in other images meanwhile.
template <unsigned D>
typename FloatImage<D>::Pointer readFloatImage(const std::string &path,
                                               std::uint64_t heldBytes = 0) {
  using ImageType = FloatImage<D>;
  const auto readInChild = [&path, heldBytes](IsolatedCall &isolated) {
    const auto image =
        readFloatImageInThisProcess<D>(path, isolatedReadBounds(isolated), heldBytes);
    const auto &region = image->GetBufferedRegion();
    ReadGeometry<D> geometry{};
    for (unsigned axis = 0; axis < D; ++axis) {
      geometry.index[axis] = region.GetIndex(axis);
      geometry.size[axis] = region.GetSize(axis);
      geometry.origin[axis] = image->GetOrigin()[axis];
      geometry.spacing[axis] = image->GetSpacing()[axis];
      for (unsigned column = 0; column < D; ++column) {
        geometry.direction[axis * D + column] = image->GetDirection()(axis, column);
      }
    }
    isolated.send(&geometry, sizeof geometry);
    isolated.send(image->GetBufferPointer(), region.GetNumberOfPixels() * sizeof(float));
  };
  typename ImageType::Pointer image;
  const auto receive = [&image](IsolatedCall &isolated) {
    ReadGeometry<D> geometry;
    if (!isolated.receive(&geometry, sizeof geometry)) return;
    typename ImageType::RegionType region;
    typename ImageType::PointType origin;
    typename ImageType::SpacingType spacing;
    typename ImageType::DirectionType direction;
    for (unsigned axis = 0; axis < D; ++axis) {
      region.SetIndex(axis, geometry.index[axis]);
      region.SetSize(axis, geometry.size[axis]);
      origin[axis] = geometry.origin[axis];
      spacing[axis] = geometry.spacing[axis];
      for (unsigned column = 0; column < D; ++column) {
        direction(axis, column) = geometry.direction[axis * D + column];
      }
    }
    image = ImageType::New();
    image->SetRegions(region);
    image->SetOrigin(origin);
    image->SetSpacing(spacing);
    image->SetDirection(direction);
    image->Allocate();
    isolated.receive(image->GetBufferPointer(), region.GetNumberOfPixels() * sizeof(float));
  };
  // A writer moves the files of a pair into place under this folder's lock.
  const std::string folder = folderHolding(path);
  const FolderLocks lock(folder.empty() ? std::set<std::string>() : std::set<std::string>{folder},
                         FolderLocks::Mode::kShared);
  runIsolated("The image reader", readInChild, receive);
  return image;
}

// How a command names an image it could not read.
enum class ImageRole { kMask, kSubject };

// Reads path as readFloatImage does for a command handler; when that fails,
// reports the path and the reason on standard error and returns null.
template <unsigned D>
typename FloatImage<D>::Pointer readCommandImage(const std::string &path, ImageRole role,
                                                 std::uint64_t heldBytes = 0) {
  try {
    return readFloatImage<D>(path, heldBytes);
  } catch (const std::exception &error) {
    if (role == ImageRole::kMask) {
      std::cerr << "Problem reading mask image file : " << path << "!\n";
    } else {
      std::cerr << "Problem reading image file : " << path << "in SubjectSelection!\n";
    }
    std::cerr << failureText(error) << "\n";
    return nullptr;
  }
}

// The bytes of an image's voxels.
template <unsigned D>
std::uint64_t voxelBytes(const FloatImage<D> *image) {
  return image ? image->GetBufferedRegion().GetNumberOfPixels() * sizeof(float) : 0;
}

// Writes image to path with float pixels, uncompressed, in a child process,
// through a staging folder (see StagedOutput), so that a failed write leaves
// no partial file and no file an input still needs is replaced. The written
// files must read back whole (verifyWrittenImage) before they are moved into
// place.
template <unsigned D>
void writeFloatImage(const FloatImage<D> *image, const std::string &path,
                     const InputFiles &inputs) {
  StagedOutput staged(path);
  if (!staged.prepare()) {
    throw ImageFileError("The folder of the file cannot be written to");
  }
  if (!staged.staged()) {
    // Nothing written to a device or pipe can be checked afterwards, and
    // several of ITK's writers do not report a failed write themselves.
    throw ImageFileError("The path names a device or pipe; images are written to files only");
  }
  const auto writeInChild = [image, &staged](IsolatedCall &isolated) {
    std::vector<std::uint64_t> lengths;
    for (unsigned axis = 0; axis < D; ++axis) {
      lengths.push_back(image->GetBufferedRegion().GetSize(axis));
    }
    // The image is in the child already; a writer may hold a copy of it.
    isolated.extendTimeLimit(dataSeconds(voxelBytes<D>(image)));
    isolated.limitMemory(voxelBytes<D>(image));
    try {
      using WriterType = itk::ImageFileWriter<FloatImage<D>>;
      auto writer = WriterType::New();
      writer->SetFileName(staged.writePath());
      writer->SetInput(image);
      writer->Update();
    } catch (const std::exception &error) {
      throw ImageFileError(failureText(error));
    }
    if (storedLength(staged.writePath(), false) < 0) {
      throw ImageFileError("The writer did not write the file");
    }
    verifyWrittenImage(staged.writePath(), lengths, 1, isolated);
  };
  runIsolated("The image writer", writeInChild, [](IsolatedCall &) {});
  const std::string problem = staged.commit(inputs);
  if (!problem.empty()) throw ImageFileError(problem);
}

}  // namespace atlasprep
