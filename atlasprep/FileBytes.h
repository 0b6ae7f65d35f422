// Byte-level facts about stored files, shared by the checks of images read and
// written: file names, lengths (inflating gzip and zlib streams), and counts of
// text numbers. Nothing here trusts a header; every count is bounded by what
// the file actually holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atlasprep {

// The NIfTI-1 and Analyze 7.5 header length; NIfTI-2 headers hold 540 bytes.
constexpr std::int32_t kNifti1HeaderSize = 348;
constexpr std::int32_t kNifti2HeaderSize = 540;

// File names NIfTI and Analyze images are stored under (header and voxels in
// one file, or a .hdr/.img pair), each optionally gzip-compressed.
extern const std::vector<std::string> kNiftiSuffixes;

bool endsWith(const std::string &text, const std::string &suffix);

// text without its last suffixLength characters.
std::string withoutSuffix(const std::string &text, std::size_t suffixLength);

// The folder part of path, with its final slash ("" for a bare file name).
std::string folderOf(const std::string &path);

// The length of a regular file, or the length of its inflated content when
// gzipped; -1 when it is missing, not a regular file or a damaged gzip stream.
std::int64_t storedLength(const std::string &path, bool gzipped);

// True when the file holds at least bytes after offset (offset and the
// length counted as storedLength does).
bool holdsAtLeast(const std::string &path, bool gzipped, std::int64_t offset, std::uint64_t bytes);

// The length of the zlib or gzip stream that starts at offset in the file,
// once inflated; -1 when the stream is damaged or ends before its trailer.
std::int64_t inflatedLength(const std::string &path, std::uint64_t offset);

// The number of words ended by whitespace from offset on, counting at most
// limit of them (a last word without whitespace after it may be cut short).
std::uint64_t wordCount(const std::string &path, std::uint64_t offset, std::uint64_t limit);

// Up to maxBytes of the file from its start, inflated when gzipped; empty
// when it cannot be read.
std::string leadingBytes(const std::string &path, std::size_t maxBytes, bool gzipped);

}  // namespace atlasprep
