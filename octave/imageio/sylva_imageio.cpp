// Entry point of the sylva_imageio module: reads and writes images through
// ITK for Octave.
//
//   [vol, info] = sylva_imageio ("read", filename)
//   sylva_imageio ("write", filename, vol, spacing, origin, direction, compress)
//
// Every failure, whatever its source (ITK, the file system, Octave's
// allocator), becomes an Octave error with an identifier; none escapes into
// Octave as a C++ exception.
#include <mex.h>

#include <cmath>
#include <string>
#include <vector>

#include "image_error.h"
#include "image_reading.h"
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

constexpr int kReadArguments = 2;
constexpr int kWriteArguments = 7;

using imageio::ImageError;
using imageio::kBadArgument;

std::string textArgument(const mxArray *array, const char *what) {
  if (!mxIsChar(array) || mxGetNumberOfElements(array) == 0 || mxGetM(array) != 1) {
    throw ImageError(kBadArgument, std::string(what) + " must be a non-empty string");
  }
  char *text = mxArrayToString(array);
  std::string value(text);
  mxFree(text);
  return value;
}

std::vector<double> numbersArgument(const mxArray *array, const char *what) {
  if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array)) {
    throw ImageError(kBadArgument, std::string(what) + " must be a real double array");
  }
  const double *values = mxGetPr(array);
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
  return mxGetScalar(array) != 0;
}

void readCommand(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != kReadArguments || nlhs > 2) {
    throw ImageError(kBadArgument, "usage: [vol, info] = sylva_imageio (\"read\", filename)");
  }
  const imageio::ReadImage image = imageio::readImage(textArgument(prhs[1], "the file name"));
  plhs[0] = image.volume;
  if (nlhs > 1) {
    plhs[1] = image.info;
  } else {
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
  imageio::writeImage(path, prhs[2], geometry, flagArgument(prhs[6], "compress"));
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1) {
    throw ImageError(kBadArgument, "the first argument must be \"read\" or \"write\"");
  }
  const std::string command = textArgument(prhs[0], "the command");
  if (command == "read") {
    readCommand(nlhs, plhs, nrhs, prhs);
  } else if (command == "write") {
    writeCommand(nlhs, nrhs, prhs);
  } else {
    throw ImageError(kBadArgument, "unknown command '" + command + "'; use \"read\" or \"write\"");
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray *plhs[],
                                                                   int nrhs,
                                                                   const mxArray *prhs[]) {
  std::string id;
  std::string message;
  try {
    run(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const ImageError &error) {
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
