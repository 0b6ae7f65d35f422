// Writes fixture images straight in their file formats (see FixtureFormats.h
// for the list). Formats that cannot store some part of the geometry refuse
// an image that has it, so no test can rely on geometry a file lost.
#include <algorithm>
#include <string>

#include "FixtureBytes.h"
#include "FixtureFormats.h"

namespace fixtures {

namespace {

// Turns an ImageData into a file whose format follows from the path's ending. writeImageData
// checks the compression request and calls one writer, which refuses what its format cannot hold,
// builds the header, takes the voxels from voxelBytes and passes the result to writeFile or, for
// gzipped NIfTI, to zlib. Refusals throw std::invalid_argument before any file is opened. The
// writers share helpers but no state, and they rely on size, origin, spacing and direction having
// the same axis count and on voxels matching size.
constexpr std::int16_t kNiftiUnitsMillimetre = 2;
constexpr std::int16_t kNiftiScannerCoordinates = 1;
constexpr unsigned kNiftiSpaceAxes = 3;

unsigned axesOf(const ImageData &image) { return static_cast<unsigned>(image.size.size()); }

double directionAt(const ImageData &image, unsigned row, unsigned column) {
  // One row after another, with a column per axis: for three axes, entry (1, 2) is element 5.
  return image.direction[row * axesOf(image) + column];
}

// The comparison is exact, so a matrix that is off by a rounding error already counts as a
// direction and is refused by formats without one.
bool hasIdentityDirection(const ImageData &image) {
  for (unsigned row = 0; row < axesOf(image); ++row) {
    for (unsigned column = 0; column < axesOf(image); ++column) {
      if (directionAt(image, row, column) != (row == column ? 1.0 : 0.0)) return false;
    }
  }
  return true;
}

// True only if leaving out the geometry loses nothing, which is the condition PNG and TIFF writing
// depend on.
bool hasDefaultGeometry(const ImageData &image) {
  for (unsigned axis = 0; axis < axesOf(image); ++axis) {
    if (image.origin[axis] != 0.0 || image.spacing[axis] != 1.0) return false;
  }
  return hasIdentityDirection(image);
}

// The last argument completes the message "the format cannot store ...", so callers name the
// unsupported thing, not the condition they tested.
void refuseUnless(bool condition, const std::string &path, const std::string &what) {
  if (!condition) throw std::invalid_argument(path + ": the format cannot store " + what);
}

// Voxels keep their raster order and get no padding, so the length is the voxel count times the
// bytes per voxel. The PNG and TIFF writers cut rows and pages out of the result by offset and
// depend on that.
std::string voxelBytes(const ImageData &image, bool bigEndian) {
  std::string bytes;
  bytes.reserve(image.voxels.size() * namesOf(image.pixelType).bytes);
  for (const double value : image.voxels) appendVoxel(bytes, image.pixelType, value, bigEndian);
  return bytes;
}

// The values of one field per axis, blank-separated.
template <typename Value>
std::string listText(const std::vector<Value> &values) {
  std::string text;
  // The blank goes in front of each value but the first. With none at either end, writeNrrd can
  // turn blanks into commas without getting a stray one.
  for (const auto value : values) text += (text.empty() ? "" : " ") + numberText(value);
  return text;
}

std::string deflated(const std::string &bytes) {
  // compressBound gives the worst case, so compress has enough room even for data that does not
  // shrink. The call then sets length to the size actually used, and the resize drops the rest.
  uLongf length = compressBound(bytes.size());
  std::string packed(length, '\0');
  if (compress(reinterpret_cast<Bytef *>(&packed[0]), &length,
               reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()) != Z_OK) {
    throw std::runtime_error("deflate failed");
  }
  packed.resize(length);
  return packed;
}

// MetaImage: "key = value" lines, the data after ElementDataFile. Each line
// of TransformMatrix is the direction of one axis.
void writeMetaImage(const std::string &path, const ImageData &image, Compression compression) {
  // A .mha file holds header and data together; any other ending that gets here puts the voxels
  // into a .raw file beside the header.
  const bool local = endsWith(path, ".mha");
  std::vector<double> axisDirections;
  // The axis is the outer loop, so the matrix comes out transposed against the row-major
  // image.direction: 0 -1 1 0 is written as 0 1 -1 0. readMetaImage reverses this.
  for (unsigned axis = 0; axis < axesOf(image); ++axis) {
    for (unsigned row = 0; row < axesOf(image); ++row) {
      axisDirections.push_back(directionAt(image, row, axis));
    }
  }
  std::string data = voxelBytes(image, false);
  const bool deflate = compression == Compression::Deflate;
  // Has to happen before the header is built, because CompressedDataSize states the deflated
  // length.
  if (deflate) data = deflated(data);
  const std::string dataPath = stemOf(path) + ".raw";
  // ElementDataFile must stay the last field, since the data is taken to begin right after its
  // line. The data file is named without its folder, so "out/a.mhd" refers to "a.raw"; for a path
  // without a slash, npos + 1 wraps to 0 and the whole name is kept.
  std::string header =
      "ObjectType = Image\nNDims = " + std::to_string(axesOf(image)) +
      "\nBinaryData = True\nBinaryDataByteOrderMSB = False\nCompressedData = " +
      (deflate ? "True\nCompressedDataSize = " + std::to_string(data.size())
               : std::string("False")) +
      "\nTransformMatrix = " + listText(axisDirections) + "\nOffset = " + listText(image.origin) +
      "\nElementSpacing = " + listText(image.spacing) + "\nDimSize = " + listText(image.size) +
      "\nElementType = " + namesOf(image.pixelType).metaImage +
      "\nElementDataFile = " + (local ? "LOCAL" : dataPath.substr(dataPath.rfind('/') + 1)) + "\n";
  if (local) {
    writeFile(path, header + data);
  } else {
    writeFile(path, header);
    writeFile(dataPath, data);
  }
}

// NIfTI-1 single file: the geometry goes into the sform (scanner
// coordinates, RAS), the qform is left unset; a 2-D image lies in the
// plane z = 0 of its 3-D space.
void writeNifti(const std::string &path, const ImageData &image) {
  const unsigned axes = axesOf(image);
  refuseUnless(axes <= kNiftiSpaceAxes, path, "more than 3 axes with geometry");
  const auto &names = namesOf(image.pixelType);
  // Fields not set below stay zero. That includes the scaling slope, which readNifti takes as no
  // scaling.
  std::string header(nifti::kDataStart, '\0');
  putField<std::int32_t>(header, nifti::kSizeofHdr, nifti::kHeaderBytes);
  putField<std::int16_t>(header, nifti::kDim, static_cast<std::int16_t>(axes));
  putField<float>(header, nifti::kPixdim, 1.0f);  // qfac
  // Unused axes get size 1 and spacing 1, so the product of the sizes remains the voxel count: a 5
  // x 4 image stores 2, 5, 4 and then ones in dim.
  for (unsigned axis = 1; axis <= nifti::kMaxAxes; ++axis) {
    const bool used = axis <= axes;
    putField<std::int16_t>(header, nifti::kDim + 2 * axis,
                           used ? static_cast<std::int16_t>(image.size[axis - 1]) : 1);
    putField<float>(header, nifti::kPixdim + 4 * axis,
                    used ? static_cast<float>(image.spacing[axis - 1]) : 1.0f);
  }
  putField<std::int16_t>(header, nifti::kDatatype, names.niftiCode);
  putField<std::int16_t>(header, nifti::kBitpix, static_cast<std::int16_t>(8 * names.bytes));
  // Matches the length of the header string, to which the voxels are appended directly; the two
  // must change together.
  putField<float>(header, nifti::kVoxOffset, static_cast<float>(nifti::kDataStart));
  header[nifti::kXyztUnits] = kNiftiUnitsMillimetre;
  putField<std::int16_t>(header, nifti::kSformCode, kNiftiScannerCoordinates);
  for (unsigned row = 0; row < kNiftiSpaceAxes; ++row) {
    const double toRas = row < 2 ? -1.0 : 1.0;  // the image model is LPS
    for (unsigned column = 0; column <= kNiftiSpaceAxes; ++column) {
      // Rows and columns beyond the image's axes follow the identity, which keeps the matrix
      // invertible. A 2-D image with identity direction, spacing 2 and 3 and origin 5 and 6 gets
      // the rows (-2, 0, 0, -5), (0, -3, 0, -6) and (0, 0, 1, 0), with the sign change to RAS
      // included.
      double value = 0.0;
      if (row < axes && column < axes) {
        value = directionAt(image, row, column) * image.spacing[column];
      } else if (row < axes && column == kNiftiSpaceAxes) {
        value = image.origin[row];
      } else if (row == column) {
        value = 1.0;
      }
      putField<float>(header, nifti::kSrow + 16 * row + 4 * column,
                      static_cast<float>(toRas * value));
    }
  }
  // Copies four bytes because the terminating null belongs to the magic.
  std::memcpy(&header[nifti::kMagic], "n+1", 4);
  const std::string bytes = header + voxelBytes(image, false);
  if (!endsWith(path, ".gz")) return writeFile(path, bytes);
  gzFile file = gzopen(path.c_str(), "wb");
  const bool written = file && gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                                   static_cast<int>(bytes.size());
  // The order matters: a file that did not open is not closed, while one that did is closed even
  // after a short write. gzclose writes out buffered data, so its status counts as well.
  if (!file || gzclose(file) != Z_OK || !written) throw std::runtime_error("cannot write " + path);
}

// NRRD with the voxels in the same file; each space direction is the axis
// direction scaled by its spacing.
void writeNrrd(const std::string &path, const ImageData &image) {
  const unsigned axes = axesOf(image);
  std::string directions;
  std::string kinds;
  for (unsigned axis = 0; axis < axes; ++axis) {
    std::vector<double> vector;
    for (unsigned row = 0; row < axes; ++row) {
      // Spacing and direction share one vector: the column (0, 1) with spacing 2.5 becomes (0,
      // 2.5). readNrrd separates them again by the vector's length.
      vector.push_back(directionAt(image, row, axis) * image.spacing[axis]);
    }
    std::string text = listText(vector);
    // Blanks separate the vectors from each other, so none may remain inside one.
    std::replace(text.begin(), text.end(), ' ', ',');
    directions += (axis ? " (" : "(") + text + ")";
    kinds += axis ? " domain" : "domain";
  }
  std::string origin = listText(image.origin);
  std::replace(origin.begin(), origin.end(), ' ', ',');
  // The named space is three-dimensional, so an image with another number of axes states only the
  // dimension of its space.
  const std::string space = axes == kNiftiSpaceAxes
                                ? "space: left-posterior-superior\n"
                                : "space dimension: " + std::to_string(axes) + "\n";
  // The empty line after the space origin ends the header, and the voxels must follow it at once.
  writeFile(path, "NRRD0004\ntype: " + std::string(namesOf(image.pixelType).nrrd) +
                      "\ndimension: " + std::to_string(axes) + "\n" + space +
                      "sizes: " + listText(image.size) + "\nspace directions: " + directions +
                      "\nkinds: " + kinds + "\nendian: little\nencoding: raw\nspace origin: (" +
                      origin + ")\n\n" + voxelBytes(image, false));
}

// Legacy VTK structured points: big-endian voxels, no direction.
void writeVtk(const std::string &path, const ImageData &image) {
  // Origin and spacing are not tested because the header has a line for each.
  refuseUnless(hasIdentityDirection(image) && axesOf(image) <= kNiftiSpaceAxes, path,
               "a direction or more than 3 axes");
  std::vector<double> size(image.size.begin(), image.size.end());
  std::vector<double> spacing = image.spacing;
  std::vector<double> origin = image.origin;
  // The format has three axes throughout. Padding with size 1 leaves the voxel count unchanged: a
  // 5 x 4 image gets the dimensions 5, 4 and 1.
  size.resize(kNiftiSpaceAxes, 1.0);
  spacing.resize(kNiftiSpaceAxes, 1.0);
  origin.resize(kNiftiSpaceAxes, 0.0);
  const auto &names = namesOf(image.pixelType);
  writeFile(path,
            "# vtk DataFile Version 3.0\nfixture\nBINARY\nDATASET STRUCTURED_POINTS\n"
            "DIMENSIONS " +
                listText(size) + "\nSPACING " + listText(spacing) + "\nORIGIN " + listText(origin) +
                "\nPOINT_DATA " + std::to_string(image.voxels.size()) + "\nSCALARS voxels " +
                names.vtk + " 1\nLOOKUP_TABLE default\n" + voxelBytes(image, true));
}

// Shifting makes the result independent of the machine's byte order: 258 gives the bytes 00 00 01
// 02.
std::string bigEndian32(std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                         static_cast<char>(value >> 8), static_cast<char>(value)};
  return std::string(bytes, 4);
}

// The checksum covers type and data but not the length, hence the joined string, while the length
// counts the data alone. An empty IEND chunk thus takes 12 bytes: length 0, type and checksum.
std::string pngChunk(const std::string &type, const std::string &data) {
  const std::string typed = type + data;
  const auto crc =
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(typed.data()), typed.size());
  return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed +
         bigEndian32(static_cast<std::uint32_t>(crc));
}

// PNG: 8-bit grey, every row unfiltered.
void writePng(const std::string &path, const ImageData &image) {
  refuseUnless(axesOf(image) == 2 && image.pixelType == PixelType::UInt8, path,
               "other than 2-D 8-bit voxels");
  refuseUnless(hasDefaultGeometry(image), path, "an origin, spacing or direction");
  constexpr char kGreyDepth8[] = {8, 0, 0, 0, 0};  // depth, colour type, methods, no interlace
  const std::string header = bigEndian32(static_cast<std::uint32_t>(image.size[0])) +
                             bigEndian32(static_cast<std::uint32_t>(image.size[1])) +
                             std::string(kGreyDepth8, sizeof kGreyDepth8);
  const std::string voxels = voxelBytes(image, false);
  std::string rows;
  // Cutting rows by voxel count works because the check above admits one-byte voxels only. A 4 x 3
  // image becomes 15 bytes before deflating.
  for (std::size_t row = 0; row < image.size[1]; ++row) {
    rows += '\0';  // filter type: none
    rows += voxels.substr(row * image.size[0], image.size[0]);
  }
  writeFile(path, std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                      pngChunk("IDAT", deflated(rows)) + pngChunk("IEND", ""));
}

// Writes the lowest width bytes, least significant first, and drops the rest: 258 with width 2
// gives 02 01.
void appendLittle(std::string &bytes, std::uint32_t value, unsigned width) {
  for (unsigned k = 0; k < width; ++k) bytes += static_cast<char>(value >> (8 * k));
}

// TIFF (little-endian, uncompressed): one page per slice, each page its
// voxels followed by its directory.
void writeTiff(const std::string &path, const ImageData &image) {
  refuseUnless(axesOf(image) == 2 || axesOf(image) == 3, path, "other than 2 or 3 axes");
  refuseUnless(hasDefaultGeometry(image), path, "an origin, spacing or direction");
  constexpr std::uint16_t kShort = 3;
  constexpr std::uint16_t kLong = 4;
  const auto &names = namesOf(image.pixelType);
  const std::uint32_t width = static_cast<std::uint32_t>(image.size[0]);
  const std::uint32_t height = static_cast<std::uint32_t>(image.size[1]);
  const std::size_t pages = axesOf(image) == 3 ? image.size[2] : 1;
  const std::size_t pageBytes = std::size_t{width} * height * names.bytes;
  const std::string voxels = voxelBytes(image, false);
  // The explicit length keeps the null byte, at which a plain string literal would end.
  std::string bytes("II*\0", 4);
  appendLittle(bytes, 0, 4);  // first directory's offset, set below
  // Position of the 4-byte field that has to point at the next directory: first the one in the
  // file header, later the one closing the previous directory.
  std::size_t linkOffset = 4;
  for (std::size_t page = 0; page < pages; ++page) {
    // Must be taken before the voxels are appended. For a first page of 3 x 3 one-byte voxels the
    // data starts at 8 and ends at 17, one padding byte follows, and the directory starts at 18.
    const auto dataOffset = static_cast<std::uint32_t>(bytes.size());
    bytes += voxels.substr(page * pageBytes, pageBytes);
    if (bytes.size() % 2) bytes += '\0';  // directories start on a word boundary
    // Only now is the directory's position known, so the zero written earlier is replaced.
    putField<std::uint32_t>(bytes, linkOffset, static_cast<std::uint32_t>(bytes.size()));
    // TIFF requires ascending tags, so a new entry has to go in at its sorted place. Each page is
    // a single strip, which keeps its offset and byte count to one value each.
    const struct {
      std::uint16_t tag;
      std::uint16_t type;
      std::uint32_t value;
    } entries[] = {
        {256, kLong, width},                                  // image width
        {257, kLong, height},                                 // image length
        {258, kShort, 8 * names.bytes},                       // bits per sample
        {259, kShort, 1},                                     // no compression
        {262, kShort, 1},                                     // black is zero
        {273, kLong, dataOffset},                             // strip offsets
        {277, kShort, 1},                                     // samples per pixel
        {278, kLong, height},                                 // rows per strip
        {279, kLong, static_cast<std::uint32_t>(pageBytes)},  // strip byte counts
        {284, kShort, 1},                                     // planar configuration
        {339, kShort, names.tiffSampleFormat},                // sample format
    };
    // The count follows the table. A directory is this count, 12 bytes per entry and the 4-byte
    // link, so 11 entries take 138 bytes.
    appendLittle(bytes, sizeof entries / sizeof entries[0], 2);
    for (const auto &entry : entries) {
      appendLittle(bytes, entry.tag, 2);
      appendLittle(bytes, entry.type, 2);
      appendLittle(bytes, 1, 4);
      appendLittle(bytes, entry.value, 4);  // a short sits in the field's first two bytes
    }
    // Remembered before the zero is appended, so that the next page can fill it in. After the last
    // page the zero stays and ends the chain.
    linkOffset = bytes.size();
    appendLittle(bytes, 0, 4);  // next directory: none until the next page sets it
  }
  writeFile(path, bytes);
}

}  // namespace

void writeImageData(const std::string &path, const ImageData &image, Compression compression) {
  // Checked before the dispatch, so a request to deflate another format, .mhd included, throws
  // instead of yielding plain voxels. A .nii.gz file is compressed because of its ending, not
  // through this argument.
  refuseUnless(compression == Compression::None || endsWith(path, ".mha"), path, "deflated voxels");
  if (endsWith(path, ".mha") || endsWith(path, ".mhd")) {
    return writeMetaImage(path, image, compression);
  }
  if (endsWith(path, ".nii") || endsWith(path, ".nii.gz")) return writeNifti(path, image);
  if (endsWith(path, ".nrrd")) return writeNrrd(path, image);
  if (endsWith(path, ".vtk")) return writeVtk(path, image);
  if (endsWith(path, ".png")) return writePng(path, image);
  if (endsWith(path, ".tif") || endsWith(path, ".tiff")) return writeTiff(path, image);
  throw std::invalid_argument(path + ": no fixture writer for this ending");
}

}  // namespace fixtures
