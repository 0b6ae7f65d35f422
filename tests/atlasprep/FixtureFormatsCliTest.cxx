// The fixture writer against the tool's own reading: every format and pixel
// type the tests write is read by atlasprep (its header checks, then ITK)
// and cropped to its whole extent into a MetaImage file, which must hold the
// written voxels and geometry. A fixture the tool read differently from what
// the tests assume (another direction, a lost spacing, swapped bytes) fails
// here rather than passing unnoticed elsewhere.
#include <gtest/gtest.h>

#include "CommandRunner.h"
#include "FixtureFormats.h"
#include "TempDirectory.h"

namespace {

using fixtures::Compression;
using fixtures::ImageData;
using fixtures::PixelType;

struct FormatCase {
  const char *name;
  unsigned axes;
  PixelType pixelType;
  bool withGeometry;  // origin, spacing, and a direction where the format stores one
  Compression compression = Compression::None;
};

// Voxel values that differ from their neighbours, negative for signed types
// and fractional for float.
ImageData fixtureImage(const FormatCase &c, bool storesDirection) {
  ImageData image;
  image.pixelType = c.pixelType;
  const std::vector<std::uint64_t> size{5, 4, 3};
  const std::vector<double> origin{-12.5, 40.0, 7.0};
  const std::vector<double> spacing{0.5, 2.0, 3.0};
  image.size.assign(size.begin(), size.begin() + c.axes);
  image.origin.assign(c.axes, 0.0);
  image.spacing.assign(c.axes, 1.0);
  image.direction.assign(c.axes * c.axes, 0.0);
  for (unsigned axis = 0; axis < c.axes; ++axis) {
    image.direction[axis * c.axes + axis] = 1.0;
    if (c.withGeometry) {
      image.origin[axis] = origin[axis];
      image.spacing[axis] = spacing[axis];
    }
  }
  if (c.withGeometry && storesDirection) {
    // A turn by a quarter in the plane of axes 0 and 1: not symmetric, so a
    // transposed matrix shows.
    image.direction[0] = 0.0;
    image.direction[1] = 1.0;
    image.direction[c.axes] = -1.0;
    image.direction[c.axes + 1] = 0.0;
  }
  const double offset = c.pixelType == PixelType::Int16 ? -100.0 : 0.0;
  const double fraction = c.pixelType == PixelType::Float32 ? 0.25 : 0.0;
  for (std::size_t k = 0; k < fixtures::voxelCount(image.size); ++k) {
    image.voxels.push_back(static_cast<double>(k * 37 % 251) + offset + fraction);
  }
  return image;
}

TEST(FixtureFormats, EveryWrittenFormatReadsBackThroughTheToolAsWritten) {
  const FormatCase cases[] = {
      {"f.mha", 3, PixelType::Float32, true},
      {"f.mha", 2, PixelType::UInt8, true, Compression::Deflate},
      {"f.mhd", 3, PixelType::Int16, true},
      {"f.nii", 3, PixelType::Int16, true},
      {"f.nii", 2, PixelType::UInt8, true},
      {"f.nii.gz", 3, PixelType::Float32, true},
      {"f.nrrd", 2, PixelType::Int16, true},
      {"f.nrrd", 3, PixelType::UInt16, true},
      {"f.vtk", 3, PixelType::Float32, true},
      {"f.png", 2, PixelType::UInt8, false},
      {"f.tif", 3, PixelType::UInt16, false},
  };
  for (const auto &c : cases) {
    TempDirectory dir;
    const std::string label = std::string(c.name) + " " + std::to_string(c.axes) + "-D";
    const ImageData written = fixtureImage(c, std::string(c.name) != "f.vtk");
    fixtures::writeImageData(dir / c.name, written, c.compression);
    std::string region;
    for (unsigned axis = 0; axis < c.axes; ++axis) region += "0 ";
    for (const auto length : written.size) region += std::to_string(length) + " ";
    const auto result = runAtlasprep({"Extract", std::to_string(c.axes),
                                      dir.write("info", dir / c.name + " " + dir / "copy.mha"),
                                      dir.write("r", region)});
    ASSERT_EQ(result.status, 0) << label << ": " << result.err;
    const ImageData read = fixtures::readImageData(dir / "copy.mha");
    EXPECT_EQ(read.size, written.size) << label;
    EXPECT_EQ(read.spacing, written.spacing) << label;
    EXPECT_EQ(read.direction, written.direction) << label;
    ASSERT_EQ(read.origin.size(), written.origin.size()) << label;
    for (unsigned axis = 0; axis < c.axes; ++axis) {
      EXPECT_NEAR(read.origin[axis], written.origin[axis], 1e-6) << label;
    }
    EXPECT_EQ(read.voxels, written.voxels) << label;
  }
}

}  // namespace
