// Checks an image file against what its header claims, before any ITK reader
// acts on the header: ITK 5.2's readers trust it. A count that wraps inside a
// reader makes it read past its buffer, a non-finite direction makes VNL
// abort, a huge axis count or orientation makes a header read run for
// minutes, and files whose voxel data is cut short read without complaint
// (the missing voxels come out as zeros or as whatever the buffer held).
//
// The header fields the readers act on (axis count, axis lengths, channels,
// voxel type, spacing, origin, direction, data offsets and the names of data
// files) are checked for the formats NIfTI-1/-2 and Analyze (.nii, .hdr/.img,
// gzipped or not), MetaImage (.mha, .mhd; local, separate, listed or numbered
// data files; compressed or not; binary or text), NRRD (.nrrd, .nhdr; raw,
// gzip or text data), legacy VTK structured points, TIFF (classic and big),
// PNG, JPEG and BMP, and the sizes of GIPL, MRC and Stimulate files; then
// the files must hold every voxel byte (compressed streams are inflated to
// their end, JPEG and PNG files decoded). Every element of a DICOM file must
// lie inside the file (GDCM allocates what an element claims). Formats whose readers prove their
// data themselves are named by unprovenFormatProblem; every other format is
// refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atlasprep {

// Largest magnitude accepted for spacing, origin and direction values.
constexpr double kGeometryLimit = 1.0e9;
// Most axes any reader is given; MetaImage and ITK hold at most 10.
constexpr unsigned kMaxAxes = 10;
// Most components per voxel (channels) a file may claim.
constexpr std::uint64_t kMaxChannels = 256;

struct StoredImage {
  std::string problem;             // empty when the file holds what its header claims
  std::vector<std::string> files;  // the file itself and every data file its header names
};

StoredImage checkStoredImage(const std::string &path);

// The files of checkStoredImage, found without proving the data (no stream
// inflated, no voxel counted).
std::vector<std::string> storedImageFiles(const std::string &path);

// The product of the axis lengths and bytesPerVoxel; false when it does not
// fit 64 bits.
bool imageBytes(const std::vector<std::uint64_t> &axisLengths, std::uint64_t bytesPerVoxel,
                std::uint64_t &bytes);

// Empty when the voxels of a format read by the ITK image IO class of this
// name are proven complete (by the checks above or by the reader itself);
// otherwise the refusal, naming the format.
std::string unprovenFormatProblem(const std::string &ioClassName);

// The machine's memory (RAM and swap) in bytes.
std::uint64_t machineMemoryBytes();

}  // namespace atlasprep
