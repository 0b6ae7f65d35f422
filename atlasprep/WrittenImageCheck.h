// Verification of written image files for the formats whose ITK writers do not
// raise when they cannot create or fill their file: NIfTI (.nii, .nii.gz and
// the .hdr/.img pair, each optionally gzip-compressed) prints a line and
// carries on, MetaImage (.mha, .mhd with its .raw data file) reports a failed
// stream without raising. After such a write the tool checks that the files
// exist and hold at least the header and every voxel (for gzip files, the
// uncompressed length of an intact stream).
#pragma once

#include <cstdint>
#include <string>

namespace atlasprep {

// True for the file names written by the writers above.
bool needsWriteCheck(const std::string &path);

// True when an existing file at path cannot be opened for writing, so a
// writer that fails silently would leave the old file in place.
bool existingFileNotWritable(const std::string &path);

// True when the file(s) written for path hold dataBytes of voxels after
// their header.
bool writtenImageComplete(const std::string &path, std::uint64_t dataBytes);

// The uncompressed length of a regular file, inflating it when gzipped; -1
// when it is missing, not a regular file or a damaged gzip stream.
std::int64_t storedLength(const std::string &path, bool gzipped);

}  // namespace atlasprep
