// Reads through the ImageIO object ITK's factory chooses for the file, straight
// into the Octave array: ITK and Octave both store the first axis fastest, so
// the voxels need no reordering, and no ITK image of a fixed pixel type is
// needed to keep the file's voxel type.
#include "image_reading.h"

#include <itkImageIOBase.h>
#include <itkImageIOFactory.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "StoredImageCheck.h"
#include "image_error.h"
#include "pixel_classes.h"

namespace imageio {
namespace {

constexpr mwSize kMinimumArrayAxes = 2;

struct ArrayDeleter {
  void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using ArrayHolder = std::unique_ptr<mxArray, ArrayDeleter>;

ImageError readFailure(const std::string &path, const std::string &why) {
  return ImageError(kCannotRead, "cannot read '" + path + "': " + why);
}

mxArray *rowVector(const std::vector<double> &values) {
  mxArray *row = mxCreateDoubleMatrix(1, values.size(), mxREAL);
  std::copy(values.begin(), values.end(), mxGetPr(row));
  return row;
}

// Refuses a header whose voxel count overflows or exceeds the machine's
// memory.
void refuseMisstatedSize(const itk::ImageIOBase &io, const std::string &path) {
  std::vector<std::uint64_t> axisLengths;
  for (unsigned axis = 0; axis < io.GetNumberOfDimensions(); ++axis) {
    axisLengths.push_back(io.GetDimensions(axis));
  }
  std::uint64_t bytes = 0;
  if (!atlasprep::imageBytes(axisLengths, io.GetComponentSize(), bytes) ||
      bytes > atlasprep::machineMemoryBytes()) {
    throw readFailure(path, "the header claims an image larger than this machine's memory");
  }
}

mxArray *geometryOf(const itk::ImageIOBase &io) {
  const unsigned axes = io.GetNumberOfDimensions();
  std::vector<double> dims(axes), spacing(axes), origin(axes);
  mxArray *direction = mxCreateDoubleMatrix(axes, axes, mxREAL);
  double *directionColumns = mxGetPr(direction);
  for (unsigned axis = 0; axis < axes; ++axis) {
    dims[axis] = static_cast<double>(io.GetDimensions(axis));
    spacing[axis] = io.GetSpacing(axis);
    origin[axis] = io.GetOrigin(axis);
    // Column `axis` of the matrix is the direction of that axis.
    const std::vector<double> axisDirection = io.GetDirection(axis);
    for (unsigned row = 0; row < axes && row < axisDirection.size(); ++row) {
      directionColumns[row + axis * axes] = axisDirection[row];
    }
  }
  const char *fields[] = {"dims", "spacing", "origin", "direction", "pixel_type", "format"};
  mxArray *info = mxCreateStructMatrix(1, 1, sizeof(fields) / sizeof(fields[0]), fields);
  mxSetField(info, 0, "dims", rowVector(dims));
  mxSetField(info, 0, "spacing", rowVector(spacing));
  mxSetField(info, 0, "origin", rowVector(origin));
  mxSetField(info, 0, "direction", direction);
  return info;
}

}  // namespace

ReadImage readImage(const std::string &path) {
  // The file must hold what its header claims before any ITK reader acts on
  // the header (hostile headers crash or hang them; short files read as if
  // whole).
  const atlasprep::StoredImage stored = atlasprep::checkStoredImage(path);
  if (!stored.problem.empty()) throw readFailure(path, stored.problem);
  itk::ImageIOBase::Pointer io;
  try {
    io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
    if (io.IsNull()) {
      throw readFailure(path, "no ITK image reader recognises the file (missing, or not an image)");
    }
    io->SetFileName(path);
    io->ReadImageInformation();
  } catch (const itk::ExceptionObject &error) {
    throw readFailure(path, error.GetDescription());
  }
  const unsigned axes = io->GetNumberOfDimensions();
  if (axes < 1) {
    throw readFailure(path, "the file describes an image without axes");
  }
  if (io->GetNumberOfComponents() != 1) {
    throw ImageError(kUnsupported, "cannot read '" + path + "': its voxels have " +
                                       std::to_string(io->GetNumberOfComponents()) +
                                       " components; only scalar images are read");
  }
  const mxClassID voxelClass = classOfComponent(io->GetComponentType());
  if (voxelClass == mxUNKNOWN_CLASS) {
    throw ImageError(kUnsupported, "cannot read '" + path + "': Octave has no class for its " +
                                       io->GetComponentTypeAsString(io->GetComponentType()) +
                                       " voxels");
  }
  refuseMisstatedSize(*io, path);

  std::vector<mwSize> arrayDims(std::max<mwSize>(axes, kMinimumArrayAxes), 1);
  itk::ImageIORegion region(axes);
  for (unsigned axis = 0; axis < axes; ++axis) {
    arrayDims[axis] = io->GetDimensions(axis);
    region.SetIndex(axis, 0);
    region.SetSize(axis, io->GetDimensions(axis));
  }
  ArrayHolder volume(mxCreateNumericArray(arrayDims.size(), arrayDims.data(), voxelClass, mxREAL));
  try {
    io->SetIORegion(region);
    io->Read(mxGetData(volume.get()));
  } catch (const itk::ExceptionObject &error) {
    throw readFailure(path, error.GetDescription());
  }
  ArrayHolder info(geometryOf(*io));
  mxSetField(info.get(), 0, "pixel_type", mxCreateString(mxGetClassName(volume.get())));
  mxSetField(info.get(), 0, "format", mxCreateString(io->GetNameOfClass()));
  return ReadImage{volume.release(), info.release()};
}

}  // namespace imageio
