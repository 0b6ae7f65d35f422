// Resampling of one image onto another image's grid through ITK: every
// voxel of the new grid takes the value of the image at the same physical
// point (identity transform), interpolated linearly or from the nearest
// voxel, and 0 outside the image.
#pragma once

#include <cstddef>
#include <vector>

#include "image_writing.h"

namespace imageio {

// A grid of voxels in physical space: the voxel count along each axis and
// the geometry of the axes (2 or 3 of them).
struct ImageGrid {
  std::vector<std::size_t> size;
  ImageGeometry geometry;
};

enum class Interpolation { linear, nearest };

// values: one per voxel of `from`, first axis fastest. Returns one value
// per voxel of `to`, first axis fastest. Raises ImageError (badArgument) for
// grids of other than 2 or 3 axes or of different axis counts.
std::vector<double> resampleImage(const std::vector<double> &values, const ImageGrid &from,
                                  const ImageGrid &to, Interpolation interpolation);

}  // namespace imageio
