// File lengths and word counts through POSIX calls and zlib; gzip files are
// read to their end, so a stream cut short or with a bad trailer is seen.
#include "FileBytes.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace atlasprep {

namespace {

constexpr unsigned kChunkBytes = 1u << 20;
constexpr int kZlibOrGzipWindow = 15 + 32;  // inflateInit2: detect either wrapper

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Checks the type before opening, since opening a named pipe could block until a writer appears. A
// null handle reports failure, and unique_ptr never calls fclose on it.
FileHandle openRegularFile(const std::string &path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return FileHandle(nullptr, &std::fclose);
  }
  return FileHandle(std::fopen(path.c_str(), "rb"), &std::fclose);
}

}  // namespace

const std::vector<std::string> kNiftiSuffixes{".nii",    ".nii.gz", ".hdr",
                                              ".hdr.gz", ".img",    ".img.gz"};

bool endsWith(const std::string &text, const std::string &suffix) {
  // The size test must come first: for a shorter text the subtraction would wrap and compare would
  // throw.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// suffixLength must not exceed the text's length; a larger one wraps and returns the whole text.
std::string withoutSuffix(const std::string &text, std::size_t suffixLength) {
  return text.substr(0, text.size() - suffixLength);
}

std::string folderOf(const std::string &path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::int64_t storedLength(const std::string &path, bool gzipped) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  // The stored size is enough for a plain file; a gzipped one has to be inflated in full, because
  // only that reveals a damaged or shortened stream.
  if (!gzipped) return status.st_size;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return -1;
  std::vector<char> chunk(kChunkBytes);
  std::int64_t length = 0;
  int count;
  while ((count = gzread(file, chunk.data(), kChunkBytes)) > 0) length += count;
  int error = Z_OK;
  // A stream cut short can still end with a count of 0, so the error state is asked for too, and
  // before gzclose frees it.
  gzerror(file, &error);
  gzclose(file);
  return (count < 0 || error != Z_OK) ? -1 : length;
}

bool holdsAtLeast(const std::string &path, bool gzipped, std::int64_t offset, std::uint64_t bytes) {
  const std::int64_t length = storedLength(path, gzipped);
  // Rules out a negative difference, which the unsigned cast below would turn into a huge one:
  // length 300 with offset 352 would seem to hold any amount.
  if (length < 0 || offset < 0 || length < offset) return false;
  return static_cast<std::uint64_t>(length - offset) >= bytes;
}

// Inflates chunk by chunk into a buffer that is overwritten each round, so memory stays constant
// whatever the stream's size. Bytes after the stream's end are ignored.
std::int64_t inflatedLength(const std::string &path, std::uint64_t offset) {
  FileHandle file = openRegularFile(path);
  if (!file || ::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
  // Zeroed fields select zlib's default allocator, and avail_in of 0 makes the first round read
  // from the file.
  z_stream stream{};
  if (inflateInit2(&stream, kZlibOrGzipWindow) != Z_OK) return -1;
  std::vector<unsigned char> in(kChunkBytes);
  std::vector<unsigned char> out(kChunkBytes);
  std::int64_t length = 0;
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    if (stream.avail_in == 0) {
      stream.avail_in = static_cast<uInt>(std::fread(in.data(), 1, kChunkBytes, file.get()));
      stream.next_in = in.data();
      if (stream.avail_in == 0) break;  // the file ends inside the stream
    }
    stream.next_out = out.data();
    stream.avail_out = kChunkBytes;
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    // avail_out is the part of the chunk left unused: 1048000 left of 1048576 adds 576 bytes.
    length += kChunkBytes - stream.avail_out;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? length : -1;
}

std::uint64_t wordCount(const std::string &path, std::uint64_t offset, std::uint64_t limit) {
  FileHandle file = openRegularFile(path);
  if (!file || ::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  // A word counts once a blank ends it: the last number of a file cut short
  // ("16" of "163") is no number of the image.
  std::uint64_t words = 0;
  bool inWord = false;
  int c;
  while (words < limit && (c = std::getc(file.get())) != EOF) {
    const bool blank = std::isspace(c) != 0;
    // Only the first blank after a word counts it, so runs of blanks add nothing: "12  7 163"
    // gives 2. Reading stops once limit is reached.
    if (blank && inWord) ++words;
    inWord = !blank;
  }
  return words;
}

// maxBytes must fit an int, which holds the count read.
std::string leadingBytes(const std::string &path, std::size_t maxBytes, bool gzipped) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
  std::string bytes(maxBytes, '\0');
  int count = 0;
  if (gzipped) {
    gzFile file = gzopen(path.c_str(), "rb");  // also reads a plain file
    if (!file) return {};
    count = gzread(file, bytes.data(), static_cast<unsigned>(maxBytes));
    gzclose(file);
  } else {
    FileHandle file = openRegularFile(path);
    if (!file) return {};
    count = static_cast<int>(std::fread(bytes.data(), 1, maxBytes, file.get()));
  }
  // Drops the zero padding, so callers can tell a short file by the string's size; a failed gzread
  // (-1) gives an empty string.
  bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return bytes;
}

}  // namespace atlasprep
