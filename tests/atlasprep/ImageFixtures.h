// Image fixtures for the command-line tests, without ITK: small images of a
// chosen pixel type and geometry written straight in their file formats, and
// the tool's results read back as float. The formats themselves live in
// FixtureWriter.cxx and FixtureReader.cxx; this header gives them the
// dimension-typed face the tests use.
//
// Geometry follows the tool's image model: the physical point of voxel index
// i is origin + direction * (spacing .* i), in LPS coordinates; column k of
// direction is the unit vector of axis k.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "FixtureFormats.h"

template <unsigned D>
using Index = std::array<std::int64_t, D>;
template <unsigned D>
using Size = std::array<std::uint64_t, D>;

template <unsigned D>
struct Geometry {
  std::array<double, D> origin;
  std::array<double, D> spacing;
  std::array<std::array<double, D>, D> direction;  // direction[row][column]
  Geometry() {
    origin.fill(0.0);
    spacing.fill(1.0);
    for (unsigned row = 0; row < D; ++row) {
      for (unsigned column = 0; column < D; ++column) direction[row][column] = row == column;
    }
  }
};

// A box of voxel indices.
template <unsigned D>
struct Region {
  Index<D> start{};
  Size<D> size{};
  bool contains(const Index<D> &index) const {
    for (unsigned axis = 0; axis < D; ++axis) {
      if (index[axis] < start[axis] ||
          index[axis] >= start[axis] + static_cast<std::int64_t>(size[axis])) {
        return false;
      }
    }
    return true;
  }
};

// The index of the voxel at the given raster offset (axis 0 fastest).
template <unsigned D>
Index<D> rasterIndex(const Size<D> &size, std::size_t offset) {
  Index<D> index{};
  for (unsigned axis = 0; axis < D; ++axis) {
    index[axis] = static_cast<std::int64_t>(offset % size[axis]);
    offset /= size[axis];
  }
  return index;
}

// An image read back from a file: its voxels as float, in raster order
// (axis 0 fastest), and the pixel type the file stores them in.
template <unsigned D>
struct Image {
  Size<D> size{};
  Geometry<D> geometry;
  fixtures::PixelType storedType = fixtures::PixelType::Float32;
  std::vector<float> voxels;

  // The voxel at an index; throws std::out_of_range outside the image.
  float at(const Index<D> &index) const {
    if (!Region<D>{Index<D>{}, size}.contains(index)) throw std::out_of_range("index outside");
    std::size_t offset = 0;
    for (unsigned axis = D; axis-- > 0;) offset = offset * size[axis] + index[axis];
    return voxels.at(offset);
  }
  std::array<double, D> physicalPoint(const Index<D> &index) const {
    std::array<double, D> point = geometry.origin;
    for (unsigned row = 0; row < D; ++row) {
      for (unsigned axis = 0; axis < D; ++axis) {
        point[row] += geometry.direction[row][axis] * geometry.spacing[axis] * index[axis];
      }
    }
    return point;
  }
};

// The stored pixel type of a C++ pixel type.
template <typename TPixel>
constexpr fixtures::PixelType pixelTypeOf() {
  if constexpr (std::is_same_v<TPixel, unsigned char>) {
    return fixtures::PixelType::UInt8;
  } else if constexpr (std::is_same_v<TPixel, short>) {
    return fixtures::PixelType::Int16;
  } else if constexpr (std::is_same_v<TPixel, unsigned short>) {
    return fixtures::PixelType::UInt16;
  } else {
    static_assert(std::is_same_v<TPixel, float>, "fixtures hold uchar, short, ushort or float");
    return fixtures::PixelType::Float32;
  }
}

// Writes an image of the given size whose voxel at index i holds
// value(i) converted to TPixel. The format follows from the path's ending
// (see FixtureFormats.h); Compression::Deflate applies to MetaImage only.
template <typename TPixel, unsigned D>
void writeImage(const std::string &path, const Size<D> &size,
                const std::function<double(const Index<D> &)> &value,
                const Geometry<D> &geometry = Geometry<D>(),
                fixtures::Compression compression = fixtures::Compression::None) {
  fixtures::ImageData image;
  image.pixelType = pixelTypeOf<TPixel>();
  for (unsigned row = 0; row < D; ++row) {
    image.size.push_back(size[row]);
    image.origin.push_back(geometry.origin[row]);
    image.spacing.push_back(geometry.spacing[row]);
    for (unsigned column = 0; column < D; ++column) {
      image.direction.push_back(geometry.direction[row][column]);
    }
  }
  image.voxels.resize(fixtures::voxelCount(image.size));
  for (std::size_t offset = 0; offset < image.voxels.size(); ++offset) {
    image.voxels[offset] = static_cast<TPixel>(value(rasterIndex<D>(size, offset)));
  }
  fixtures::writeImageData(path, image, compression);
}

// Reads a D-dimensional image; throws std::runtime_error when the file
// cannot be read or holds another number of axes.
template <unsigned D>
Image<D> readImage(const std::string &path) {
  const fixtures::ImageData data = fixtures::readImageData(path);
  if (data.size.size() != D) {
    throw std::runtime_error(path + " holds " + std::to_string(data.size.size()) + " axes, not " +
                             std::to_string(D));
  }
  Image<D> image;
  image.storedType = data.pixelType;
  for (unsigned row = 0; row < D; ++row) {
    image.size[row] = data.size[row];
    image.geometry.origin[row] = data.origin[row];
    image.geometry.spacing[row] = data.spacing[row];
    for (unsigned column = 0; column < D; ++column) {
      image.geometry.direction[row][column] = data.direction[row * D + column];
    }
  }
  image.voxels.assign(data.voxels.begin(), data.voxels.end());
  return image;
}
