// Proofs that data files hold the voxels a header claims, shared by the
// formats that keep voxels apart from their header or split them into
// numbered or listed slice files (MetaImage, NRRD).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atlasprep {

// The most slice files a header may name.
constexpr std::uint64_t kMaxListedFiles = 1 << 20;

// How voxel data is stored after the header (or in a data file).
enum class Encoding { kRaw, kCompressed, kText, kUnchecked };

// name as a path: absolute, or relative to the header's folder.
std::string resolvedDataPath(const std::string &headerPath, const std::string &name);

// True when the data file holds bytes of voxels (values of valueBytes each)
// after offset, in the given encoding.
bool dataComplete(const std::string &path, std::int64_t offset, Encoding encoding,
                  std::uint64_t bytes, std::uint64_t valueBytes);

// Slice files named by a pattern "format first last step [axes]": every
// file must hold sliceBytes.
std::string checkNumberedFiles(const std::string &headerPath, const std::vector<std::string> &spec,
                               std::uint64_t expectedFiles, Encoding encoding,
                               std::uint64_t sliceBytes, std::uint64_t valueBytes,
                               std::vector<std::string> &files);

// Slice files listed by name: the first expectedFiles must hold sliceBytes.
std::string checkListedFiles(const std::string &headerPath, const std::vector<std::string> &names,
                             std::uint64_t expectedFiles, Encoding encoding,
                             std::uint64_t sliceBytes, std::uint64_t valueBytes,
                             std::vector<std::string> &files);

// The number of slice files and the bytes of each when the data is split
// along the axes from sliceAxes on.
void splitIntoSlices(const std::vector<std::uint64_t> &lengths, std::size_t sliceAxes,
                     std::uint64_t voxelBytes, std::uint64_t &fileCount, std::uint64_t &sliceBytes);

}  // namespace atlasprep
