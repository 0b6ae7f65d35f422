// Reading of one image file through ITK into Octave arrays: the voxels in an
// array of the file's own voxel type (voxel index (i, j, k) of the file is
// element (i+1, j+1, k+1)), and the geometry in a struct.
#pragma once

#include <mex.h>

#include <string>

namespace imageio {

struct ReadImage {
  mxArray *volume;  // dims as in the file (at least two), class of the voxels
  mxArray *info;    // struct: dims, spacing, origin, direction, pixel_type, format
};

// Reads the scalar image at path in any format ITK resolves from it. Raises
// ImageError (cannotRead, unsupported) when the file cannot be read whole.
ReadImage readImage(const std::string &path);

}  // namespace imageio
