// Resampling onto another grid with ITK's resample filter, for images of 2
// and 3 axes held as double voxels.
#include "image_resampling.h"

#include <itkIdentityTransform.h>
#include <itkImage.h>
#include <itkLinearInterpolateImageFunction.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include <algorithm>

#include "image_error.h"

namespace imageio {
namespace {

// Resamples by turning flat vectors into ITK images and back. resampleImage is the way in: it
// checks that the grids and the voxel count agree, then picks the template instance for 2 or 3
// axes, since ITK fixes the axis count at compile time. resampleIn fills a source image, runs the
// filter and copies the result out, with gridImage giving both grids their ITK form. These two
// index without checks of their own and rely on those made first.
template <unsigned D>
using GridImage = itk::Image<double, D>;

// An image with the size and geometry of `grid`, its voxels not allocated.
template <unsigned D>
typename GridImage<D>::Pointer gridImage(const ImageGrid &grid) {
  typename GridImage<D>::SpacingType spacing;
  typename GridImage<D>::PointType origin;
  typename GridImage<D>::DirectionType direction;
  for (unsigned axis = 0; axis < D; ++axis) {
    spacing[axis] = grid.geometry.spacing[axis];
    origin[axis] = grid.geometry.origin[axis];
    for (unsigned row = 0; row < D; ++row) {
      // Column d of the flat direction matrix is axis d: with D = 3, row 2 of axis 1 is element 2
      // + 1 * 3 = 5.
      direction(row, axis) = grid.geometry.direction[row + axis * D];
    }
  }
  typename GridImage<D>::SizeType size;
  for (unsigned axis = 0; axis < D; ++axis) {
    size[axis] = grid.size[axis];
  }
  auto image = GridImage<D>::New();
  image->SetRegions(typename GridImage<D>::RegionType(size));
  image->SetSpacing(spacing);
  image->SetOrigin(origin);
  image->SetDirection(direction);
  return image;
}

template <unsigned D>
std::vector<double> resampleIn(const std::vector<double> &values, const ImageGrid &from,
                               const ImageGrid &to, Interpolation interpolation) {
  using Image = GridImage<D>;
  auto image = gridImage<D>(from);
  // The buffer must exist before the copy, which fits because resampleImage has matched
  // values.size() to the grid's voxel count.
  image->Allocate();
  std::copy(values.begin(), values.end(), image->GetBufferPointer());

  auto filter = itk::ResampleImageFilter<Image, Image>::New();
  filter->SetInput(image);
  filter->SetTransform(itk::IdentityTransform<double, D>::New());
  if (interpolation == Interpolation::nearest) {
    filter->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<Image, double>::New());
  } else {
    filter->SetInterpolator(itk::LinearInterpolateImageFunction<Image, double>::New());
  }
  filter->SetDefaultPixelValue(0);
  // Only size and geometry are taken from this image, so it needs no voxel buffer.
  filter->SetOutputParametersFromImage(gridImage<D>(to));
  filter->Update();
  const Image *output = filter->GetOutput();
  const std::size_t count = output->GetLargestPossibleRegion().GetNumberOfPixels();
  // Copied out because the buffer belongs to the filter's output and does not outlive it.
  return std::vector<double>(output->GetBufferPointer(), output->GetBufferPointer() + count);
}

bool describesAxes(const ImageGrid &grid, std::size_t axes) {
  return grid.size.size() == axes && grid.geometry.spacing.size() == axes &&
         grid.geometry.origin.size() == axes && grid.geometry.direction.size() == axes * axes;
}

std::size_t voxelCount(const ImageGrid &grid) {
  std::size_t count = 1;
  for (std::size_t extent : grid.size) {
    count *= extent;
  }
  return count;
}

}  // namespace

std::vector<double> resampleImage(const std::vector<double> &values, const ImageGrid &from,
                                  const ImageGrid &to, Interpolation interpolation) {
  const std::size_t axes = from.size.size();
  // The axis count comes from `from`, so a 3-axis `to` beside a 2-axis `from` is refused here.
  if ((axes != 2 && axes != 3) || !describesAxes(from, axes) || !describesAxes(to, axes)) {
    throw ImageError(kBadArgument, "both grids must describe the same 2 or 3 axes");
  }
  if (values.size() != voxelCount(from)) {
    throw ImageError(kBadArgument, "the image must hold one value per voxel of its grid");
  }
  return axes == 2 ? resampleIn<2>(values, from, to, interpolation)
                   : resampleIn<3>(values, from, to, interpolation);
}

}  // namespace imageio
