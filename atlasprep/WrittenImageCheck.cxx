// Size checks of written NIfTI and MetaImage files; gzip files are inflated to
// count their uncompressed length and to check their trailer.
#include "WrittenImageCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <vector>

namespace atlasprep {

namespace {

// Judges a written image by length alone: the suffix of its name decides which files must exist
// and how many bytes each must hold. The size tests all go through storedLength, whose -1 for an
// unusable file fails whatever size is asked for. Header fields and voxel values are not looked
// at.
constexpr std::uint64_t kNiftiSingleFileOffset = 352;  // 348-byte header + 4 extension bytes
constexpr std::uint64_t kNiftiHeaderBytes = 348;
constexpr unsigned kInflateChunk = 1u << 20;

bool endsWith(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string withoutSuffix(const std::string &text, const std::string &suffix) {
  // Only the length of suffix matters here, nothing is compared. The text must be at least that
  // long, or the unsigned difference wraps around.
  return text.substr(0, text.size() - suffix.size());
}

}  // namespace

std::int64_t storedLength(const std::string &path, bool gzipped) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  if (!gzipped) return status.st_size;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return -1;
  std::vector<char> chunk(kInflateChunk);
  std::int64_t length = 0;
  int count;
  while ((count = gzread(file, chunk.data(), kInflateChunk)) > 0) length += count;
  int error = Z_OK;
  // A truncated stream can end the loop with 0 like a complete one, so the error state is asked
  // for too. This has to come before gzclose, which frees the file.
  gzerror(file, &error);
  gzclose(file);
  return (count < 0 || error != Z_OK) ? -1 : length;
}

namespace {

bool holdsAtLeast(const std::string &path, bool gzipped, std::uint64_t bytes) {
  const std::int64_t length = storedLength(path, gzipped);
  // The sign is tested first, because -1 cast to unsigned would be the largest value and pass.
  return length >= 0 && static_cast<std::uint64_t>(length) >= bytes;
}

}  // namespace

bool needsWriteCheck(const std::string &path) {
  for (const char *suffix :
       {".nii", ".nii.gz", ".hdr", ".hdr.gz", ".img", ".img.gz", ".mha", ".mhd"}) {
    if (endsWith(path, suffix)) return true;
  }
  return false;
}

bool existingFileNotWritable(const std::string &path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return false;
  // Without O_CREAT and O_TRUNC the open only tries the access and leaves the old contents as they
  // are.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return true;
  ::close(descriptor);
  return false;
}

bool writtenImageComplete(const std::string &path, std::uint64_t dataBytes) {
  if (endsWith(path, ".mha")) return holdsAtLeast(path, false, dataBytes);
  if (endsWith(path, ".mhd")) {
    // The text header has no fixed length, so it only has to be non-empty; the voxels are counted
    // in the .raw file.
    return holdsAtLeast(path, false, 1) &&
           holdsAtLeast(withoutSuffix(path, ".mhd") + ".raw", false, dataBytes);
  }
  const bool gzipped = endsWith(path, ".gz");
  const std::string stem = gzipped ? withoutSuffix(path, ".gz") : path;
  if (endsWith(stem, ".nii"))
    return holdsAtLeast(path, gzipped, kNiftiSingleFileOffset + dataBytes);
  // A header and image pair: both files share the stem and the compression.
  const std::string base = withoutSuffix(stem, ".hdr");  // ".hdr" and ".img" have one length
  // For brain.img.gz the stem is brain.img and the base brain, so brain.hdr.gz and brain.img.gz
  // are tested.
  const std::string gz = gzipped ? ".gz" : "";
  return holdsAtLeast(base + ".hdr" + gz, gzipped, kNiftiHeaderBytes) &&
         holdsAtLeast(base + ".img" + gz, gzipped, dataBytes);
}

}  // namespace atlasprep
