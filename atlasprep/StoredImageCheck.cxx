// The stored-image checks by format: the dispatcher picks a format's check
// (StoredFormatChecks.h) by file name or magic number; formats it does not
// know are left to unprovenFormatProblem.
#include "StoredImageCheck.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>

#include <set>

#include "DecodedImageCheck.h"
#include "FileBytes.h"
#include "StoredFormatChecks.h"
#include "StoredImageText.h"

namespace atlasprep {

std::vector<std::string> storedImageFiles(const std::string &path) {
  std::vector<std::string> files{path};
  const std::string name = lowerCase(path);
  for (const auto &suffix : kNiftiSuffixes) {
    if (endsWith(name, suffix)) {
      checkNifti(path, files, false);
      return files;
    }
  }
  if (endsWith(name, ".mha") || endsWith(name, ".mhd")) {
    checkMetaImage(path, files, false);
  } else if (endsWith(name, ".spr")) {
    checkStimulate(path, files, false);
  } else if (leadingBytes(path, 7, false) == "NRRD000") {
    checkNrrd(path, files, false);
  }
  return files;
}

StoredImage checkStoredImage(const std::string &path) {
  StoredImage result;
  result.files = {path};
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return result;  // the reader reports it
  if (!S_ISREG(status.st_mode)) {
    result.problem = "The path is not a regular file";
    return result;
  }
  const std::string name = lowerCase(path);
  for (const auto &suffix : kNiftiSuffixes) {
    if (endsWith(name, suffix)) {
      result.problem = checkNifti(path, result.files, true);
      return result;
    }
  }
  if (endsWith(name, ".mha") || endsWith(name, ".mhd")) {
    result.problem = checkMetaImage(path, result.files, true);
    return result;
  }
  if (endsWith(name, ".gipl") || endsWith(name, ".gipl.gz")) {
    result.problem = checkGipl(path);
    return result;
  }
  if (endsWith(name, ".mrc") || endsWith(name, ".rec")) {
    result.problem = checkMrc(path);
    return result;
  }
  if (endsWith(name, ".spr")) {
    result.problem = checkStimulate(path, result.files, true);
    return result;
  }
  const std::string head = leadingBytes(path, 132, false);
  const auto startsWith = [&head](const char *magic, std::size_t length) {
    return head.size() >= length && head.compare(0, length, magic, length) == 0;
  };
  if (endsWith(name, ".dcm") || endsWith(name, ".dicom") ||
      (head.size() == 132 && head.compare(128, 4, "DICM") == 0)) {
    result.problem = checkDicom(path);
  } else if (startsWith("NRRD000", 7)) {
    result.problem = checkNrrd(path, result.files, true);
  } else if (startsWith("# vtk DataFile", 14)) {
    result.problem = checkVtk(path);
  } else if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) ||
             startsWith("MM\0+", 4)) {
    result.problem = checkTiff(path);
  } else if (startsWith("\x89PNG\r\n\x1a\n", 8)) {
    result.problem = checkPng(path);
    if (result.problem.empty()) result.problem = pngDecodeProblem(path);
  } else if (startsWith("\xff\xd8", 2)) {  // all ITK's JPEG reader looks for
    result.problem = checkJpeg(path);
    if (result.problem.empty()) result.problem = jpegDecodeProblem(path);
  } else if (startsWith("BM", 2) && endsWith(name, ".bmp")) {
    result.problem = checkBmp(path);
  } else if (endsWith(name, ".nrrd") || endsWith(name, ".nhdr")) {
    result.problem = "The file does not start like a NRRD file";
  } else if (endsWith(name, ".vtk")) {
    result.problem = "The file does not start like a legacy VTK file";
  }
  return result;
}

bool imageBytes(const std::vector<std::uint64_t> &axisLengths, std::uint64_t bytesPerVoxel,
                std::uint64_t &bytes) {
  bytes = bytesPerVoxel;
  for (const auto length : axisLengths) {
    if (__builtin_mul_overflow(bytes, length, &bytes)) return false;
  }
  return true;
}

std::string unprovenFormatProblem(const std::string &ioClassName) {
  static const std::set<std::string> kProven{
      // checked above
      "NiftiImageIO", "MetaImageIO", "NrrdImageIO", "VTKImageIO", "TIFFImageIO", "LSMImageIO",
      "PNGImageIO", "JPEGImageIO", "BMPImageIO", "GiplImageIO", "MRCImageIO", "StimulateImageIO",
      // readers that fail on missing data themselves: BioRad's compares the
      // bytes read with the bytes wanted, HDF5 (and MINC 2, stored in HDF5)
      // compares the file's end with the end its superblock records,
      // OpenJPEG fails to decode a cut-short tile, and GDCM warns
      // ("Incomplete Pixel Data"), which DecoderMessages turns into a refusal
      "BioRadImageIO", "HDF5ImageIO", "MINCImageIO", "JPEG2000ImageIO", "GDCMImageIO"};
  if (kProven.count(ioClassName)) return "";
  std::string format = ioClassName;
  const auto suffix = format.rfind("ImageIO");
  if (suffix != std::string::npos) format.erase(suffix);
  return "The " + format +
         " format is not read: nothing shows whether its files hold every voxel their header "
         "claims";
}

std::uint64_t machineMemoryBytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
}

}  // namespace atlasprep
