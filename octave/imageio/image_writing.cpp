// Writes through the ImageIO object ITK's factory chooses for the file name,
// straight from the Octave array (both store the first axis fastest). The
// file is written into a staging folder and moved into place when complete,
// and NIfTI and MetaImage files are checked after the write, since their ITK
// writers do not raise every failure.
#include "image_writing.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <cstdint>

#include "StagedOutput.h"
#include "InputFiles.h"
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
  try {
    itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(
        staged.writePath().c_str(), itk::IOFileModeEnum::WriteMode);
    if (io.IsNull()) {
      throw ImageError(kUnsupported,
                       "cannot write '" + path + "': no ITK image writer recognises the file name");
    }
    describe(*io, lengths, geometry, component, compress);
    io->SetFileName(staged.writePath());
    io->Write(mxGetData(volume));
  } catch (const itk::ExceptionObject &error) {
    throw writeFailure(path, error.GetDescription());
  }
  // The written files must hold every voxel their header claims (a full disk
  // or a file-size limit cuts them short without an error from every
  // writer); then they move into place together, never over a
  // write-protected file.
  const atlasprep::StoredImage written = atlasprep::checkStoredImage(staged.writePath());
  if (!written.problem.empty()) {
    throw writeFailure(path, "the writer did not write the file completely: " + written.problem);
  }
  const std::string problem = staged.commit(atlasprep::InputFiles());
  if (!problem.empty()) throw writeFailure(path, problem);
}

}  // namespace imageio
