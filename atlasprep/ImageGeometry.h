// Conversions between ITK regions and the tool's plain Region type.
#pragma once

#include <itkImageRegion.h>

#include <cstdint>
#include <vector>

#include "RegionFile.h"

namespace atlasprep {

template <unsigned D>
std::vector<std::int64_t> regionStart(const itk::ImageRegion<D> &region) {
  std::vector<std::int64_t> start(D);
  for (unsigned axis = 0; axis < D; ++axis) start[axis] = region.GetIndex(axis);
  return start;
}

template <unsigned D>
std::vector<std::uint64_t> regionSize(const itk::ImageRegion<D> &region) {
  std::vector<std::uint64_t> size(D);
  for (unsigned axis = 0; axis < D; ++axis) size[axis] = region.GetSize(axis);
  return size;
}

// True when region lies inside bounds (see regionInside).
template <unsigned D>
bool regionInsideImageRegion(const Region &region, const itk::ImageRegion<D> &bounds) {
  return regionInside(region, regionStart(bounds), regionSize(bounds));
}

// The ITK form of a region that regionInsideImageRegion accepted.
template <unsigned D>
itk::ImageRegion<D> toImageRegion(const Region &region) {
  itk::ImageRegion<D> imageRegion;
  for (unsigned axis = 0; axis < D; ++axis) {
    imageRegion.SetIndex(axis, region.start[axis]);
    imageRegion.SetSize(axis, static_cast<itk::SizeValueType>(region.size[axis]));
  }
  return imageRegion;
}

}  // namespace atlasprep
