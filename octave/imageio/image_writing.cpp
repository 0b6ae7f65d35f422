// Writes through the ImageIO object ITK's factory chooses for the file name,
// straight from the Octave array (both store the first axis fastest), in a
// child process (atlasprep::IsolatedCall): the child sees the array in its
// copy of Octave's memory, writes it into a staging folder and reads the
// written file back whole (several of ITK's writers report success on a full
// disk or under a file-size limit, and a MINC writer crashes there). Only
// then do the files move into place, together.
#include "image_writing.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <cstdint>

#include "CheckedImageIO.h"
#include "InputFiles.h"
#include "StagedOutput.h"
#include "StoredImageCheck.h"
#include "image_error.h"
#include "pixel_classes.h"

namespace imageio {
namespace {

ImageError writeFailure(const std::string &path, const std::string &why) {
  return ImageError(kCannotWrite, "cannot write '" + path + "': " + why);
}

// The length of each of the file's axes: the array's dimensions, padded with
// 1; refused when the array has more axes longer than 1 than the file.
std::vector<std::uint64_t> axisLengths(const mxArray *volume, std::size_t axes) {
  const mwSize arrayAxes = mxGetNumberOfDimensions(volume);
  const mwSize *arrayDims = mxGetDimensions(volume);
  std::vector<std::uint64_t> lengths(axes, 1);
  for (mwSize axis = 0; axis < arrayAxes; ++axis) {
    if (static_cast<std::size_t>(axis) < axes) {
      lengths[axis] = arrayDims[axis];
    } else if (arrayDims[axis] != 1) {
      throw ImageError(kBadArgument, "the array has " + std::to_string(arrayAxes) +
                                         " axes, more than the " + std::to_string(axes) +
                                         " of the geometry");
    }
  }
  return lengths;
}

void describe(itk::ImageIOBase &io, const std::vector<std::uint64_t> &lengths,
              const ImageGeometry &geometry, itk::IOComponentEnum component, bool compress) {
  const unsigned axes = static_cast<unsigned>(lengths.size());
  io.SetNumberOfDimensions(axes);
  itk::ImageIORegion region(axes);
  for (unsigned axis = 0; axis < axes; ++axis) {
    io.SetDimensions(axis, lengths[axis]);
    io.SetSpacing(axis, geometry.spacing[axis]);
    io.SetOrigin(axis, geometry.origin[axis]);
    io.SetDirection(axis, std::vector<double>(geometry.direction.begin() + axis * axes,
                                              geometry.direction.begin() + (axis + 1) * axes));
    region.SetIndex(axis, 0);
    region.SetSize(axis, lengths[axis]);
  }
  io.SetPixelType(itk::IOPixelEnum::SCALAR);
  io.SetComponentType(component);
  io.SetNumberOfComponents(1);
  io.SetUseCompression(compress);
  io.SetIORegion(region);
}

}  // namespace

void writeImage(const std::string &path, const mxArray *volume, const ImageGeometry &geometry,
                bool compress) {
  const std::size_t axes = geometry.spacing.size();
  if (axes < 1 || geometry.origin.size() != axes || geometry.direction.size() != axes * axes) {
    throw ImageError(kBadArgument,
                     "the spacing, origin and direction must describe one axis count");
  }
  const itk::IOComponentEnum component = componentOfClass(mxGetClassID(volume));
  if (component == itk::IOComponentEnum::UNKNOWNCOMPONENTTYPE || mxIsComplex(volume)) {
    throw ImageError(kBadArgument,
                     std::string("cannot store an array of class ") + mxGetClassName(volume) +
                         (mxIsComplex(volume) ? " (complex)" : "") + " as image voxels");
  }
  if (mxIsEmpty(volume)) {
    throw ImageError(kBadArgument, "cannot write an empty array as an image");
  }
  const std::vector<std::uint64_t> lengths = axisLengths(volume, axes);

  atlasprep::StagedOutput staged(path);
  if (!staged.prepare()) {
    throw writeFailure(path, "the folder of the file cannot be written to");
  }
  if (!staged.staged()) {
    // Nothing written to a device or pipe can be checked afterwards.
    throw writeFailure(path, "the path names a device or pipe; images are written to files only");
  }
  // Checked here, so that an unknown file name gets its own identifier.
  if (itk::ImageIOFactory::CreateImageIO(staged.writePath().c_str(), itk::IOFileModeEnum::WriteMode)
          .IsNull()) {
    throw ImageError(kUnsupported,
                     "cannot write '" + path + "': no ITK image writer recognises the file name");
  }
  const void *voxels = mxGetData(volume);
  const std::uint64_t bytes = mxGetNumberOfElements(volume) * mxGetElementSize(volume);
  const auto writeInChild = [&](atlasprep::IsolatedCall &isolated) {
    // The array is in the child already; a writer may hold a copy of it.
    isolated.extendTimeLimit(atlasprep::dataSeconds(bytes));
    isolated.limitMemory(bytes);
    itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(
        staged.writePath().c_str(), itk::IOFileModeEnum::WriteMode);
    try {
      describe(*io, lengths, geometry, component, compress);
      io->SetFileName(staged.writePath());
      io->Write(voxels);
    } catch (const itk::ExceptionObject &error) {
      throw atlasprep::itkFailure(error);
    }
    atlasprep::verifyWrittenImage(staged.writePath(), lengths, 1, isolated);
  };
  try {
    atlasprep::runIsolated("the image writer", writeInChild, [](atlasprep::IsolatedCall &) {});
  } catch (const atlasprep::ImageFileError &error) {
    throw writeFailure(path, error.what());
  }
  const std::string problem = staged.commit(atlasprep::InputFiles());
  if (!problem.empty()) throw writeFailure(path, problem);
}

}  // namespace imageio
