// Entry point of the sylva_imageio module: reads and writes images through
// ITK for Octave.
//
//   [vol, info] = sylva_imageio ("read", filename)
//   sylva_imageio ("write", filename, vol, spacing, origin, direction, compress)
//   out = sylva_imageio ("resample", vol, dims, spacing, origin, direction,
//                        new_dims, new_spacing, new_origin, new_direction, method)
//
// Every failure, whatever its source (ITK, the file system, Octave's
// allocator), becomes an Octave error with an identifier; none escapes into
// Octave as a C++ exception.
#include <mex.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image_error.h"
#include "image_reading.h"
#include "image_resampling.h"
#include "image_writing.h"

// ITK registers its image formats with the IO factory in this generated
// header (ITK_USE_FILE defines ITK_IO_FACTORY_REGISTER_MANAGER). ITK's file
// reader and writer include it; this module asks the factory directly, so it
// includes it itself, once.
#ifdef ITK_IO_FACTORY_REGISTER_MANAGER
#include <itkImageIOBase.h>
#include <itkImageIOFactoryRegisterManager.h>
#endif

namespace {

// Dispatches one Octave call to reading, writing or resampling. mexFunction calls run, which picks
// a command function by the first argument; that function checks the argument counts, converts the
// arguments to C++ values with the helpers and calls into imageio. Helpers and commands report bad
// input by throwing ImageError, and mexFunction alone turns exceptions into Octave errors.
constexpr int kReadArguments = 2;
constexpr int kWriteArguments = 7;
// The counts include the command word: here 1 for it, 1 for the image, 4 for each of the two grids
// and 1 for the method make 11.
constexpr int kResampleArguments = 11;

using imageio::ImageError;
using imageio::kBadArgument;

std::string textArgument(const mxArray *array, const char *what) {
  // A char matrix with several rows is refused, as it is not one string.
  if (!mxIsChar(array) || mxGetNumberOfElements(array) == 0 || mxGetM(array) != 1) {
    throw ImageError(kBadArgument, std::string(what) + " must be a non-empty string");
  }
  char *text = mxArrayToString(array);
  std::string value(text);
  // mxArrayToString allocates its result, so it is freed once the std::string holds a copy.
  mxFree(text);
  return value;
}

std::vector<double> numbersArgument(const mxArray *array, const char *what) {
  // A sparse array must be refused: mxGetPr would give only its stored elements, while the copy
  // below runs over the full element count.
  if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array)) {
    throw ImageError(kBadArgument, std::string(what) + " must be a real double array");
  }
  const double *values = mxGetPr(array);
  // The shape is dropped: a row and a column give the same vector, and a matrix is flattened
  // column by column, as the direction matrices need.
  std::vector<double> numbers(values, values + mxGetNumberOfElements(array));
  for (double value : numbers) {
    if (!std::isfinite(value)) {
      throw ImageError(kBadArgument, std::string(what) + " must hold finite numbers");
    }
  }
  return numbers;
}

bool flagArgument(const mxArray *array, const char *what) {
  if (!(mxIsLogical(array) || mxIsNumeric(array)) || mxGetNumberOfElements(array) != 1) {
    throw ImageError(kBadArgument, std::string(what) + " must be true or false");
  }
  // Any nonzero number counts as true, so 2 turns the flag on.
  return mxGetScalar(array) != 0;
}

void readCommand(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != kReadArguments || nlhs > 2) {
    throw ImageError(kBadArgument, "usage: [vol, info] = sylva_imageio (\"read\", filename)");
  }
  const imageio::ReadImage image = imageio::readImage(textArgument(prhs[1], "the file name"));
  // Set even when nlhs is 0, since Octave provides room for one result and shows it as ans.
  plhs[0] = image.volume;
  if (nlhs > 1) {
    plhs[1] = image.info;
  } else {
    // ReadImage holds plain pointers and frees nothing itself, so an info struct that was not
    // asked for is destroyed here.
    mxDestroyArray(image.info);
  }
}

void writeCommand(int nlhs, int nrhs, const mxArray *prhs[]) {
  if (nrhs != kWriteArguments || nlhs > 0) {
    throw ImageError(kBadArgument,
                     "usage: sylva_imageio (\"write\", filename, vol, spacing, origin, "
                     "direction, compress)");
  }
  const std::string path = textArgument(prhs[1], "the file name");
  imageio::ImageGeometry geometry{numbersArgument(prhs[3], "the spacing"),
                                  numbersArgument(prhs[4], "the origin"),
                                  numbersArgument(prhs[5], "the direction")};
  for (double step : geometry.spacing) {
    if (!(step > 0)) {
      throw ImageError(kBadArgument, "the spacing must be positive");
    }
  }
  // The array goes on as it is; writeImage checks its class, its emptiness and its axes against
  // the geometry.
  imageio::writeImage(path, prhs[2], geometry, flagArgument(prhs[6], "compress"));
}

// A grid from four arguments: the voxel counts, spacing, origin and
// direction.
imageio::ImageGrid gridArguments(const mxArray *const arguments[], const char *what) {
  imageio::ImageGrid grid;
  for (double extent : numbersArgument(arguments[0], what)) {
    // Refuses 0, -3 and 2.5, so that the cast below does not drop a fraction or a sign.
    if (!(extent >= 1) || extent != std::floor(extent)) {
      throw ImageError(kBadArgument, std::string(what) + " must hold whole voxel counts");
    }
    grid.size.push_back(static_cast<std::size_t>(extent));
  }
  // The lengths of the four vectors are not compared here; resampleImage does that for both grids.
  grid.geometry = {numbersArgument(arguments[1], what), numbersArgument(arguments[2], what),
                   numbersArgument(arguments[3], what)};
  for (double step : grid.geometry.spacing) {
    if (!(step > 0)) {
      throw ImageError(kBadArgument, "the spacing must be positive");
    }
  }
  return grid;
}

void resampleCommand(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != kResampleArguments || nlhs > 1) {
    throw ImageError(kBadArgument,
                     "usage: out = sylva_imageio (\"resample\", vol, dims, spacing, origin, "
                     "direction, new_dims, new_spacing, new_origin, new_direction, method)");
  }
  const std::vector<double> values = numbersArgument(prhs[1], "the image");
  // Each grid takes four arguments in a row: prhs[2] to prhs[5] for the image, prhs[6] to prhs[9]
  // for the new grid, which leaves prhs[10] for the method. The image's own array shape is not
  // used, only dims.
  const imageio::ImageGrid from = gridArguments(prhs + 2, "the image's grid");
  const imageio::ImageGrid to = gridArguments(prhs + 6, "the new grid");
  const std::string method = textArgument(prhs[10], "the method");
  if (method != "linear" && method != "nearest") {
    throw ImageError(kBadArgument, "the method must be \"linear\" or \"nearest\"");
  }
  const std::vector<double> resampled = imageio::resampleImage(
      values, from, to,
      method == "linear" ? imageio::Interpolation::linear : imageio::Interpolation::nearest);
  std::vector<mwSize> dims(to.size.begin(), to.size.end());
  // Created after the resampling has succeeded; its element count is the product of the new dims,
  // which is the length of resampled.
  plhs[0] = mxCreateNumericArray(dims.size(), dims.data(), mxDOUBLE_CLASS, mxREAL);
  std::copy(resampled.begin(), resampled.end(), mxGetPr(plhs[0]));
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  // Must come before prhs[0] is read, which does not exist in a call without arguments.
  if (nrhs < 1) {
    throw ImageError(kBadArgument,
                     "the first argument must be \"read\", \"write\" or \"resample\"");
  }
  const std::string command = textArgument(prhs[0], "the command");
  if (command == "read") {
    readCommand(nlhs, plhs, nrhs, prhs);
  } else if (command == "write") {
    writeCommand(nlhs, nrhs, prhs);
  } else if (command == "resample") {
    resampleCommand(nlhs, plhs, nrhs, prhs);
  } else {
    throw ImageError(kBadArgument,
                     "unknown command '" + command + "'; use \"read\", \"write\" or \"resample\"");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]) {
  // Declared outside the try block so that the text outlives the exception it is copied from. The
  // message is later passed through "%s", so a percent sign in a file name is not taken for a
  // format.
  std::string id;
  std::string message;
  try {
    run(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const ImageError &error) {
    // ImageError is itself a std::exception, so its handler must stand before the general one, or
    // its identifier would be lost. The same order lets std::bad_alloc keep an identifier of its
    // own.
    id = error.id;
    message = error.what();
  } catch (const std::bad_alloc &) {
    id = "sylva_imageio:outOfMemory";
    message = "out of memory";
  } catch (const std::exception &error) {
    id = "sylva_imageio:failed";
    message = error.what();
  } catch (...) {
    id = "sylva_imageio:failed";
    message = "unexpected failure";
  }
  // Raised outside the handlers, once every object of the call is destroyed.
  mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}
