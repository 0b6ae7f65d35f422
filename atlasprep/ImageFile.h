// Reading and writing of the float images every command works on (ITK image
// of float pixels, dimension D), in any format ITK's image IO factory
// resolves from the file name. Failures arrive as itk::ExceptionObject, which
// the handlers report with the path.
#pragma once

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>

#include <cstdint>
#include <string>
#include <vector>

#include "StagedOutput.h"
#include "StoredImageCheck.h"
#include "WrittenImageCheck.h"

namespace atlasprep {

template <unsigned D>
using FloatImage = itk::Image<float, D>;

// Refuses a file whose header claims more voxels than 64-bit sizes or this
// machine's memory hold, or more voxel data than the file stores.
inline void refuseMisstatedSize(const itk::ImageIOBase &io, const std::string &path) {
  std::vector<std::uint64_t> axisLengths;
  for (unsigned axis = 0; axis < io.GetNumberOfDimensions(); ++axis) {
    axisLengths.push_back(io.GetDimensions(axis));
  }
  std::uint64_t bufferBytes = 0;
  std::uint64_t storedBytes = 0;
  if (!imageBytes(axisLengths, sizeof(float), bufferBytes) ||
      !imageBytes(axisLengths, io.GetComponentSize() * io.GetNumberOfComponents(), storedBytes) ||
      bufferBytes > machineMemoryBytes()) {
    throw itk::ExceptionObject(__FILE__, __LINE__,
                               "The header claims an image larger than this machine's memory",
                               ITK_LOCATION);
  }
  if (!storedDataComplete(path, storedBytes)) {
    throw itk::ExceptionObject(__FILE__, __LINE__,
                               "The file holds fewer voxels than its header claims", ITK_LOCATION);
  }
}

// Reads path as a D-dimensional float image. A file with more axes than D is
// refused unless every extra axis has length 1: the reader would silently keep
// only the first slice of it.
template <unsigned D>
typename FloatImage<D>::Pointer readFloatImage(const std::string &path) {
  using ReaderType = itk::ImageFileReader<FloatImage<D>>;
  auto reader = ReaderType::New();
  reader->SetFileName(path);
  reader->UpdateOutputInformation();
  const itk::ImageIOBase *io = reader->GetImageIO();
  const unsigned fileAxes = io->GetNumberOfDimensions();
  for (unsigned axis = D; axis < fileAxes; ++axis) {
    if (io->GetDimensions(axis) > 1) {
      throw itk::ExceptionObject(__FILE__, __LINE__,
                                 "The file holds " + std::to_string(fileAxes) +
                                     " axes, more than the " + std::to_string(D) +
                                     " of this command, and axis " + std::to_string(axis) +
                                     " is longer than 1",
                                 ITK_LOCATION);
    }
  }
  refuseMisstatedSize(*io, path);
  reader->Update();
  typename FloatImage<D>::Pointer image = reader->GetOutput();
  image->DisconnectPipeline();
  return image;
}

// Writes image to path with float pixels, uncompressed, through a staging
// folder (see StagedOutput), so that a failed write leaves no partial file. A
// NIfTI or MetaImage write that ITK's writer did not complete is raised like
// any other failed write.
template <unsigned D>
void writeFloatImage(const FloatImage<D> *image, const std::string &path) {
  const bool checked = needsWriteCheck(path);
  if (checked && existingFileNotWritable(path)) {
    throw itk::ExceptionObject(__FILE__, __LINE__, "The file cannot be opened for writing",
                               ITK_LOCATION);
  }
  StagedOutput staged(path);
  if (!staged.prepare()) {
    throw itk::ExceptionObject(__FILE__, __LINE__, "The folder of the file cannot be written to",
                               ITK_LOCATION);
  }
  using WriterType = itk::ImageFileWriter<FloatImage<D>>;
  auto writer = WriterType::New();
  writer->SetFileName(staged.writePath());
  writer->SetInput(image);
  writer->Update();
  const std::uint64_t dataBytes =
      image->GetLargestPossibleRegion().GetNumberOfPixels() * sizeof(float);
  if (checked && !writtenImageComplete(staged.writePath(), dataBytes)) {
    throw itk::ExceptionObject(__FILE__, __LINE__, "The writer did not write the file completely",
                               ITK_LOCATION);
  }
  if (!staged.commit()) {
    throw itk::ExceptionObject(__FILE__, __LINE__, "The written file cannot be moved into place",
                               ITK_LOCATION);
  }
}

}  // namespace atlasprep
