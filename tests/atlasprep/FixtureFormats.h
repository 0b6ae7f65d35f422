// The image file formats the command-line tests write and read themselves,
// in plain C++ (zlib for the compressed ones):
//
//   written  .mha .mhd (+ .raw)   MetaImage, binary, little-endian; .mha optionally deflated
//            .nii .nii.gz         NIfTI-1 single file, geometry in the sform
//            .nrrd                NRRD, raw little-endian voxels in the same file
//            .vtk                 legacy VTK structured points, binary (no direction)
//            .png                 8-bit grey, 2-D, no geometry
//            .tif .tiff           uncompressed TIFF, one page per slice (no geometry)
//   read     .mha .mhd .nii .nii.gz .hdr (+ .img) .nrrd .png (grey or grey palette)
//
// The reader covers what atlasprep writes and the real images in data/; it
// refuses what it does not know instead of guessing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

enum class PixelType { UInt8, Int16, UInt16, Float32 };
enum class Compression { None, Deflate };

// An image of any dimension D in the files' terms.
struct ImageData {
  std::vector<std::uint64_t> size;  // D axis lengths
  std::vector<double> origin;       // D, LPS
  std::vector<double> spacing;      // D
  std::vector<double> direction;    // D x D, row-major; column k is axis k's unit vector
  PixelType pixelType = PixelType::Float32;
  std::vector<double> voxels;  // raster order (axis 0 fastest)
};

inline std::size_t voxelCount(const std::vector<std::uint64_t> &size) {
  std::size_t count = 1;
  for (const auto length : size) count *= length;
  return count;
}

void writeImageData(const std::string &path, const ImageData &image, Compression compression);
ImageData readImageData(const std::string &path);

// Byte offsets of the NIfTI-1 header fields the fixtures write and read.
namespace nifti {
constexpr std::size_t kSizeofHdr = 0;    // int32, 348
constexpr std::size_t kDim = 40;         // int16 dim[8]
constexpr std::size_t kDatatype = 70;    // int16
constexpr std::size_t kBitpix = 72;      // int16
constexpr std::size_t kPixdim = 76;      // float pixdim[8]
constexpr std::size_t kVoxOffset = 108;  // float
constexpr std::size_t kSclSlope = 112;   // float
constexpr std::size_t kSclInter = 116;   // float
constexpr std::size_t kXyztUnits = 123;  // char
constexpr std::size_t kQformCode = 252;  // int16
constexpr std::size_t kSformCode = 254;  // int16
constexpr std::size_t kSrow = 280;       // float srow_x, srow_y, srow_z [4]
constexpr std::size_t kMagic = 344;      // char[4]
constexpr std::size_t kHeaderBytes = 348;
constexpr std::size_t kDataStart = 352;  // header plus the 4-byte extension flag
constexpr std::size_t kMaxAxes = 7;
}  // namespace nifti

}  // namespace fixtures
