// Checks an image file against what its header claims, before the reader
// allocates and fills the image: ITK 5.2's NIfTI and MetaImage readers accept
// files whose voxel data is cut short (the missing voxels read as zeros or
// as whatever the buffer held), and a header may claim a voxel count whose
// byte size wraps around 64 bits (the buffer is then far too small for the
// image) or exceeds the machine's memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atlasprep {

// The product of the axis lengths and bytesPerVoxel; false when it does not
// fit 64 bits.
bool imageBytes(const std::vector<std::uint64_t> &axisLengths, std::uint64_t bytesPerVoxel,
                std::uint64_t &bytes);

// The machine's memory (RAM and swap) in bytes.
std::uint64_t machineMemoryBytes();

// True when the file(s) at path hold dataBytes of voxels after their header,
// for uncompressed and gzip NIfTI (.nii, .nii.gz, .hdr/.img) and for
// uncompressed MetaImage (.mha, .mhd with one data file). Other formats, and
// compressed or multi-file MetaImage data, are left to their readers (true).
bool storedDataComplete(const std::string &path, std::uint64_t dataBytes);

}  // namespace atlasprep
