// Writing of one Octave array as an image file through ITK, in the format ITK
// resolves from the file name, with the array's class as the voxel type.
#pragma once

#include <mex.h>

#include <string>
#include <vector>

namespace imageio {

struct ImageGeometry {
  std::vector<double> spacing;    // one per axis; the axis count of the file
  std::vector<double> origin;     // one per axis
  std::vector<double> direction;  // axes x axes, column-major; column d is axis d
};

// Writes volume (a real numeric or logical array with at most
// geometry.spacing.size() axes longer than 1) to path. The file appears
// only once it is written whole. Raises ImageError (badArgument,
// unsupported, cannotWrite).
void writeImage(const std::string &path, const mxArray *volume, const ImageGeometry &geometry,
                bool compress);

}  // namespace imageio
