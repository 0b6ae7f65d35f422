// Reads in a child process (atlasprep::IsolatedCall), under a shared lock on
// the file's folder: the child checks the stored files, reads the header
// (refusing, as the tool does, geometry that is not finite and more voxels
// than the stored files could hold in any compression) and every voxel
// through the ImageIO object ITK's factory chooses, and streams a fixed-size
// description and then the voxels back; Octave's process only receives them
// straight into the Octave array (ITK and Octave both store the first axis
// fastest, so the voxels need no reordering). A reader that crashes, aborts
// or spins on a hostile file ends the child only.
#include "image_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "CheckedImageIO.h"
#include "FolderLock.h"
#include "StoredImageCheck.h"
#include "image_error.h"
#include "pixel_classes.h"

namespace imageio {
namespace {

constexpr mwSize kMinimumArrayAxes = 2;
constexpr std::size_t kFormatNameBytes = 64;

// What the child tells the caller before the voxels.
struct ImageDescription {
  std::uint32_t axes;
  std::uint32_t components;
  std::int32_t componentType;  // itk::IOComponentEnum
  std::uint64_t dims[atlasprep::kMaxAxes];
  double spacing[atlasprep::kMaxAxes];
  double origin[atlasprep::kMaxAxes];
  double direction[atlasprep::kMaxAxes * atlasprep::kMaxAxes];  // column d: axis d
  char format[kFormatNameBytes];
};

struct ArrayDeleter {
  void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using ArrayHolder = std::unique_ptr<mxArray, ArrayDeleter>;

ImageError readFailure(const std::string &path, const std::string &why) {
  return ImageError(kCannotRead, "cannot read '" + path + "': " + why);
}

mxArray *rowVector(const double *values, unsigned count) {
  mxArray *row = mxCreateDoubleMatrix(1, count, mxREAL);
  std::copy(values, values + count, mxGetPr(row));
  return row;
}

// In the child: the description of the image io has read the header of.
ImageDescription describe(const itk::ImageIOBase &io) {
  ImageDescription description{};
  description.axes = io.GetNumberOfDimensions();
  if (description.axes < 1 || description.axes > atlasprep::kMaxAxes) {
    throw atlasprep::ImageFileError("the file describes an image of " +
                                    std::to_string(description.axes) + " axes");
  }
  description.components = io.GetNumberOfComponents();
  description.componentType = static_cast<std::int32_t>(io.GetComponentType());
  const unsigned axes = description.axes;
  for (unsigned axis = 0; axis < axes; ++axis) {
    description.dims[axis] = io.GetDimensions(axis);
    description.spacing[axis] = io.GetSpacing(axis);
    description.origin[axis] = io.GetOrigin(axis);
    const std::vector<double> axisDirection = io.GetDirection(axis);
    for (unsigned row = 0; row < axes && row < axisDirection.size(); ++row) {
      description.direction[row + axis * axes] = axisDirection[row];
    }
  }
  std::snprintf(description.format, kFormatNameBytes, "%s", io.GetNameOfClass());
  return description;
}

// In the child: reads everything and sends it. The image is held once here
// and once in Octave, so both copies must fit the machine's memory.
void readInChild(const std::string &path, atlasprep::IsolatedCall &isolated) {
  atlasprep::StoredImage stored;
  itk::ImageIOBase::Pointer io = atlasprep::openCheckedImageIO(path, stored, isolated);
  atlasprep::checkGeometry(*io);
  const ImageDescription description = describe(*io);
  const std::uint64_t bytes = atlasprep::describedBytes(*io);
  atlasprep::checkStoredCanHold(bytes, stored.files);
  if (bytes > atlasprep::machineMemoryBytes() / 2) {
    throw atlasprep::ImageFileError("the header claims an image larger than this machine's memory");
  }
  isolated.extendTimeLimit(atlasprep::dataSeconds(bytes));
  isolated.limitMemory(bytes + atlasprep::readerBytes(stored));
  std::vector<char> voxels(bytes);
  atlasprep::readAllVoxels(*io, voxels.data());
  isolated.send(&description, sizeof description);
  isolated.send(voxels.data(), voxels.size());
}

// In Octave's process: the array and geometry from what the child sends.
// Voxels Octave has no array for are refused here; the child then ends.
void receiveImage(const std::string &path, atlasprep::IsolatedCall &isolated, ReadImage &image) {
  ImageDescription description;
  if (!isolated.receive(&description, sizeof description)) return;
  const unsigned axes = description.axes;
  if (description.components != 1) {
    throw ImageError(kUnsupported, "cannot read '" + path + "': its voxels have " +
                                       std::to_string(description.components) +
                                       " components; only scalar images are read");
  }
  const auto component = static_cast<itk::IOComponentEnum>(description.componentType);
  const mxClassID voxelClass = classOfComponent(component);
  if (voxelClass == mxUNKNOWN_CLASS) {
    throw ImageError(kUnsupported, "cannot read '" + path + "': Octave has no class for its " +
                                       itk::ImageIOBase::GetComponentTypeAsString(component) +
                                       " voxels");
  }
  std::vector<mwSize> arrayDims(std::max<mwSize>(axes, kMinimumArrayAxes), 1);
  double dims[atlasprep::kMaxAxes];
  for (unsigned axis = 0; axis < axes; ++axis) {
    arrayDims[axis] = description.dims[axis];
    dims[axis] = static_cast<double>(description.dims[axis]);
  }
  ArrayHolder volume(mxCreateNumericArray(arrayDims.size(), arrayDims.data(), voxelClass, mxREAL));
  const std::size_t bytes = mxGetNumberOfElements(volume.get()) * mxGetElementSize(volume.get());
  if (!isolated.receive(mxGetData(volume.get()), bytes)) return;
  const char *fields[] = {"dims", "spacing", "origin", "direction", "pixel_type", "format"};
  ArrayHolder info(mxCreateStructMatrix(1, 1, sizeof(fields) / sizeof(fields[0]), fields));
  mxArray *direction = mxCreateDoubleMatrix(axes, axes, mxREAL);
  std::copy(description.direction, description.direction + axes * axes, mxGetPr(direction));
  description.format[kFormatNameBytes - 1] = '\0';
  mxSetField(info.get(), 0, "dims", rowVector(dims, axes));
  mxSetField(info.get(), 0, "spacing", rowVector(description.spacing, axes));
  mxSetField(info.get(), 0, "origin", rowVector(description.origin, axes));
  mxSetField(info.get(), 0, "direction", direction);
  mxSetField(info.get(), 0, "pixel_type", mxCreateString(mxGetClassName(volume.get())));
  mxSetField(info.get(), 0, "format", mxCreateString(description.format));
  image = ReadImage{volume.release(), info.release()};
}

}  // namespace

ReadImage readImage(const std::string &path) {
  ReadImage image{nullptr, nullptr};
  // A writer moves the files of a pair into place under this folder's lock.
  const std::string folder = atlasprep::folderHolding(path);
  const atlasprep::FolderLocks lock(
      folder.empty() ? std::set<std::string>() : std::set<std::string>{folder},
      atlasprep::FolderLocks::Mode::kShared);
  try {
    atlasprep::runIsolated(
        "the image reader",
        [&path](atlasprep::IsolatedCall &isolated) { readInChild(path, isolated); },
        [&path, &image](atlasprep::IsolatedCall &isolated) {
          receiveImage(path, isolated, image);
        });
  } catch (const atlasprep::ImageFileError &error) {
    throw readFailure(path, error.what());
  }
  return image;
}

}  // namespace imageio
