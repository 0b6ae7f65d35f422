// NIfTI-1, NIfTI-2 and Analyze 7.5 (.nii, .hdr/.img, gzipped or not): the
// binary header in either byte order, then the voxels after vox_offset.
#include <algorithm>
#include <cstdint>
#include <map>

#include "BinaryFields.h"
#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageCheck.h"
#include "StoredImageText.h"

namespace atlasprep {

namespace {

constexpr unsigned kNiftiMaxAxes = 7;

// Maps the header's datatype code to the bytes of one whole voxel, so code 4 gives 2 and code 128
// gives 3. A code outside the table gives 0, which the caller reports as an unknown type.
std::uint64_t niftiVoxelBytes(std::int32_t datatype) {
  static const std::map<std::int32_t, std::uint64_t> kSizes{
      {2, 1},   {4, 2},   {8, 4},    {16, 4},   {32, 8},    {64, 8},    {128, 3},   {256, 1},
      {512, 2}, {768, 4}, {1024, 8}, {1280, 8}, {1536, 16}, {1792, 16}, {2048, 32}, {2304, 4}};
  const auto found = kSizes.find(datatype);
  return found == kSizes.end() ? 0 : found->second;
}

// Byte offsets of the fields that the check reads. The flag wide also sets the width of the
// numbers there, so offsets and flag must come from the same header version.
struct NiftiLayout {
  std::size_t dims, datatype, pixdim, voxOffset, qformCode, sformCode, quatern, srow;
  bool wide;  // 64-bit integers and doubles (NIfTI-2)
};

const NiftiLayout kNifti1{40, 70, 76, 108, 252, 254, 256, 280, false};
const NiftiLayout kNifti2{16, 12, 104, 168, 344, 348, 352, 400, true};

}  // namespace

// Header and data paths follow from the file name alone, and files is filled before any read.
// Without proveData the check ends there and reports no problem.
std::string checkNifti(const std::string &path, std::vector<std::string> &files, bool proveData) {
  const bool gzipped = endsWith(path, ".gz");
  const std::string stem = gzipped ? withoutSuffix(path, 3) : path;
  const std::string gz = gzipped ? ".gz" : "";
  std::string headerPath = path;
  std::string dataPath = path;
  if (!endsWith(stem, ".nii")) {
    // Either half of a pair leads to both: "a.img.gz" loses ".gz", then ".img", and gives
    // "a.hdr.gz" and "a.img.gz".
    const std::string base = withoutSuffix(stem, 4);  // ".hdr" and ".img" alike
    headerPath = base + ".hdr" + gz;
    dataPath = base + ".img" + gz;
  }
  files = {headerPath};
  if (dataPath != headerPath) files.push_back(dataPath);
  if (!proveData) return "";
  // The larger NIfTI-2 size is asked for because the version is not known yet. A shorter result is
  // fine as long as it covers a NIfTI-1 header.
  const std::string header = leadingBytes(headerPath, kNifti2HeaderSize, gzipped);
  if (header.size() < static_cast<std::size_t>(kNifti1HeaderSize)) {
    return "The file is too short for a NIfTI or Analyze header";
  }
  bool swapped = false;
  const NiftiLayout *layout = nullptr;
  // The header starts with its own size, which reads correctly in only one byte order. That one
  // field therefore settles both the layout and whether all later fields are swapped.
  for (const bool swap : {false, true}) {
    const auto size = fieldAt<std::int32_t>(header, 0, swap);
    if (size == kNifti1HeaderSize) layout = &kNifti1;
    if (size == kNifti2HeaderSize && header.size() >= std::size_t{kNifti2HeaderSize}) {
      layout = &kNifti2;
    }
    if (layout) {
      swapped = swap;
      break;
    }
  }
  if (!layout) return "The file holds no NIfTI or Analyze header";
  // These two readers use the layout and byte order found above, so they may only be called once
  // layout is set.
  const auto integer = [&](std::size_t offset) -> std::int64_t {
    return layout->wide ? fieldAt<std::int64_t>(header, offset, swapped)
                        : fieldAt<std::int16_t>(header, offset, swapped);
  };
  const auto real = [&](std::size_t offset) -> double {
    return layout->wide ? fieldAt<double>(header, offset, swapped)
                        : fieldAt<float>(header, offset, swapped);
  };
  const std::size_t integerBytes = layout->wide ? 8 : 2;
  const std::size_t realBytes = layout->wide ? 8 : 4;

  // The first dims entry is the number of axes and the lengths follow it, hence the loops from 1.
  // In NIfTI-1 the first length is at 40 + 1 * 2 = 42, in NIfTI-2 at 16 + 1 * 8 = 24.
  const std::int64_t axes = integer(layout->dims);
  if (axes < 1 || axes > kNiftiMaxAxes) {
    return axisCountProblem(std::to_string(axes), kNiftiMaxAxes);
  }
  std::vector<std::uint64_t> lengths;
  for (std::int64_t axis = 1; axis <= axes; ++axis) {
    const std::int64_t length = integer(layout->dims + axis * integerBytes);
    if (length < 1 || static_cast<std::uint64_t>(length) > kMaxAxisLength) {
      return axisLengthProblem(std::to_string(length));
    }
    lengths.push_back(static_cast<std::uint64_t>(length));
  }
  // This field has 16 bits in both layouts, so it must not go through the integer reader.
  const auto datatype = fieldAt<std::int16_t>(header, layout->datatype, swapped);
  const std::uint64_t voxelBytes = niftiVoxelBytes(datatype);
  if (voxelBytes == 0) return "The header names an unknown voxel type " + std::to_string(datatype);
  // Entry 0 of pixdim is no spacing and is skipped; the first spacing of a NIfTI-1 header is at 76
  // + 4 = 80.
  for (std::int64_t axis = 1; axis <= axes; ++axis) {
    if (!boundedValue(real(layout->pixdim + axis * realBytes))) return geometryProblem("spacing");
  }
  // The NIfTI library takes any "ni" or "n+" magic with a version digit as
  // NIfTI and then uses the orientation fields; Analyze files hold other
  // data there.
  constexpr std::size_t kMagic = 344;
  // The magic is looked at only in the smaller header, whose checked minimum length covers these
  // four bytes.
  const bool nifti =
      layout->wide ||
      (header[kMagic] == 'n' && (header[kMagic + 1] == 'i' || header[kMagic + 1] == '+') &&
       header[kMagic + 2] >= '1' && header[kMagic + 2] <= '9' && header[kMagic + 3] == '\0');
  if (nifti) {
    const auto code = [&](std::size_t offset) {
      return layout->wide ? fieldAt<std::int32_t>(header, offset, swapped)
                          : fieldAt<std::int16_t>(header, offset, swapped);
    };
    constexpr int kQuaternionValues = 6;  // b, c, d and the three offsets
    constexpr int kAffineValues = 12;     // three rows of four
    // Orientation values are checked only when their code is positive; otherwise they may hold
    // anything.
    if (code(layout->qformCode) > 0) {
      for (int k = 0; k < kQuaternionValues; ++k) {
        if (!boundedValue(real(layout->quatern + k * realBytes))) {
          return geometryProblem("quaternion orientation");
        }
      }
    }
    if (code(layout->sformCode) > 0) {
      for (int k = 0; k < kAffineValues; ++k) {
        if (!boundedValue(real(layout->srow + k * realBytes))) {
          return geometryProblem("affine orientation");
        }
      }
    }
  }
  // The offset is a float in NIfTI-1 and a 64-bit integer in NIfTI-2; double serves both.
  const double offset =
      layout->wide ? static_cast<double>(integer(layout->voxOffset)) : real(layout->voxOffset);
  constexpr double kOffsetLimit = 4.0e18;
  // Written as a negated range so that NaN fails too. The upper limit lies below 2^63, which keeps
  // the casts to std::int64_t below defined.
  if (!(offset >= 0.0 && offset < kOffsetLimit)) {
    return "The header places the voxels at an impossible offset";
  }
  std::uint64_t bytes;
  if (!imageBytes(lengths, voxelBytes, bytes)) return kTooManyBytes;
  // A single file keeps its voxels after the header whatever the offset says.
  const std::int64_t headerBytes = layout->wide ? kNifti2HeaderSize : kNifti1HeaderSize;
  // In a single NIfTI-1 file an offset of 0 becomes 348, while 352 stays 352. In a separate .img
  // file 0 is a valid start.
  const auto start = dataPath == headerPath
                         ? std::max(static_cast<std::int64_t>(offset), headerBytes)
                         : static_cast<std::int64_t>(offset);
  if (!holdsAtLeast(dataPath, gzipped, start, bytes)) return kTooFewVoxels;
  return "";
}

}  // namespace atlasprep
