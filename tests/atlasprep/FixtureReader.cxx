// Reads images back for the command-line tests: what atlasprep writes
// (MetaImage, NIfTI-1 single file or pair, gzipped or not, NRRD) and the real
// images in data/ (NIfTI, grey-palette PNG). Voxels come out as float, as the
// tool itself reads them; anything outside that set is refused.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "FixtureBytes.h"
#include "FixtureFormats.h"

namespace fixtures {

namespace {

// Turns one image file into an ImageData with size, origin, spacing, row-major direction, pixel
// type and float voxels. readImageData picks a reader by the path's ending; the reader parses its
// header, fills in the geometry and then converts the voxels. MetaImage, NIfTI and NRRD finish in
// decodeVoxels, which needs image.size and image.pixelType set beforehand, while PNG undoes its
// row filters itself. No state is kept between calls, and the explicit checks fail through refuse,
// which throws std::runtime_error with the path in front.
[[noreturn]] void refuse(const std::string &path, const std::string &reason) {
  throw std::runtime_error(path + ": " + reason);
}

std::vector<std::string> wordsOf(const std::string &text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// std::stod stops at the first character it cannot use, so comparing used with the word's length
// catches trailing text: "1.5x" uses 3 of 4 characters and is refused. A word that does not begin
// as a number makes std::stod throw std::invalid_argument itself. The exact count lets callers
// index the result without further checks.
std::vector<double> numbersOf(const std::string &path, const std::string &text, std::size_t count) {
  std::vector<double> numbers;
  for (const auto &word : wordsOf(text)) {
    std::size_t used = 0;
    numbers.push_back(std::stod(word, &used));
    if (used != word.size()) refuse(path, "not a number: " + word);
  }
  if (numbers.size() != count) refuse(path, "expected " + std::to_string(count) + " numbers");
  return numbers;
}

PixelType pixelTypeNamed(const std::string &path, const std::string &name,
                         const char *PixelTypeNames::*field) {
  // The member pointer selects whose spelling is compared, so one table serves MetaImage and NRRD.
  // The match is exact, including case.
  for (const auto &names : kPixelTypes) {
    if (name == names.*field) return names.type;
  }
  refuse(path, "unknown pixel type " + name);
}

// Fills image.voxels from the stored bytes, applying value * slope + intercept.
void decodeVoxels(const std::string &path, const std::string &stored, std::size_t start,
                  bool bigEndian, ImageData &image, double slope = 1.0, double intercept = 0.0) {
  const unsigned width = namesOf(image.pixelType).bytes;
  const std::size_t count = voxelCount(image.size);
  // Dividing the remaining bytes avoids the product count * width, which could overflow for a huge
  // claimed size. The start test comes first because the unsigned subtraction would wrap. With 10
  // bytes left and 2-byte voxels, 5 voxels pass and 6 are refused; surplus bytes are accepted.
  if (start > stored.size() || (stored.size() - start) / width < count) {
    refuse(path, "holds fewer voxels than its header claims");
  }
  image.voxels.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double value = voxelAt(stored.data() + start + k * width, image.pixelType, bigEndian);
    image.voxels[k] = static_cast<float>(value * slope + intercept);
  }
}

// Takes the axis count from image.size, so the size must be complete before the call. Readers then
// overwrite what their header supplies.
void setIdentityGeometry(ImageData &image) {
  const std::size_t axes = image.size.size();
  image.origin.assign(axes, 0.0);
  image.spacing.assign(axes, 1.0);
  image.direction.assign(axes * axes, 0.0);
  for (std::size_t axis = 0; axis < axes; ++axis) image.direction[axis * axes + axis] = 1.0;
}

std::string trimmed(const std::string &text) {
  // Carriage return is in the set, so header lines ending in CRLF parse like those ending in LF.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string folderOf(const std::string &path) {
  // The slash is kept so that a file name can be appended directly: "data/a.mhd" gives "data/".
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string inflated(const std::string &path, const std::string &packed, std::size_t length) {
  std::string bytes(length, '\0');
  // produced carries the capacity in and the byte count out. uncompress fails if the data needs
  // more room, and the comparison catches data that is shorter, so only an exact match with the
  // header's claim passes.
  uLongf produced = length;
  if (uncompress(reinterpret_cast<Bytef *>(&bytes[0]), &produced,
                 reinterpret_cast<const Bytef *>(packed.data()), packed.size()) != Z_OK ||
      produced != length) {
    refuse(path, "compressed data does not inflate to the claimed size");
  }
  return bytes;
}

// MetaImage: "key = value" lines up to ElementDataFile, whose value is
// LOCAL (the data follows) or a data file beside the header. Each line of
// TransformMatrix is the direction of one axis.
ImageData readMetaImage(const std::string &path) {
  const std::string bytes = fileBytes(path);
  std::map<std::string, std::string> fields;
  std::size_t position = 0;
  // The loop stops right after storing ElementDataFile, which leaves position at the first data
  // byte for LOCAL. Reading on would search for line feeds inside binary voxels.
  while (!fields.count("ElementDataFile")) {
    const std::size_t end = bytes.find('\n', position);
    if (end == std::string::npos) refuse(path, "header ends before ElementDataFile");
    const std::string line = bytes.substr(position, end - position);
    position = end + 1;
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      fields[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
  }
  ImageData image;
  // A missing key yields an empty string here, for which std::stoul throws instead of letting the
  // reader go on with zero axes.
  const std::size_t axes = std::stoul(fields["NDims"]);
  for (const double length : numbersOf(path, fields["DimSize"], axes)) {
    image.size.push_back(static_cast<std::uint64_t>(length));
  }
  setIdentityGeometry(image);
  if (fields.count("ElementSpacing")) {
    image.spacing = numbersOf(path, fields["ElementSpacing"], axes);
  }
  if (fields.count("Offset")) image.origin = numbersOf(path, fields["Offset"], axes);
  if (fields.count("TransformMatrix")) {
    const auto axisDirections = numbersOf(path, fields["TransformMatrix"], axes * axes);
    for (std::size_t row = 0; row < axes; ++row) {
      for (std::size_t axis = 0; axis < axes; ++axis) {
        // The file lists axis after axis, while image.direction is row-major with axes as columns,
        // hence the transpose: the file's 0 1 -1 0 is stored as 0 -1 1 0.
        image.direction[row * axes + axis] = axisDirections[axis * axes + row];
      }
    }
  }
  image.pixelType = pixelTypeNamed(path, fields["ElementType"], &PixelTypeNames::metaImage);
  if (fields.count("ElementNumberOfChannels") && fields["ElementNumberOfChannels"] != "1") {
    refuse(path, "more than one channel");
  }
  // An absent BinaryData is refused like a false one, whereas an absent byte order field means
  // little-endian.
  if (fields["BinaryData"] != "True") refuse(path, "text voxels");
  const bool bigEndian = fields["BinaryDataByteOrderMSB"] == "True";
  const std::string &dataFile = fields["ElementDataFile"];
  // A separate data file is looked up beside the header, not in the working directory.
  std::string stored =
      dataFile == "LOCAL" ? bytes.substr(position) : fileBytes(folderOf(path) + dataFile);
  if (fields["CompressedData"] == "True") {
    // The expected length comes from size and pixel type, so both must be parsed by now: 12 voxels
    // of 2 bytes must inflate to exactly 24 bytes.
    stored = inflated(path, stored, voxelCount(image.size) * namesOf(image.pixelType).bytes);
  }
  decodeVoxels(path, stored, 0, bigEndian, image);
  return image;
}

// Entry (row, column) of the NIfTI sform, a 3 x 4 matrix of floats.
double sformAt(const std::string &header, int row, int column) {
  // A row is four floats, 16 bytes, and column 3 holds the offset; entry (1, 3) lies 28 bytes past
  // kSrow.
  return fieldAt<float>(header, nifti::kSrow + 16 * row + 4 * column);
}

// NIfTI-1 (little-endian): geometry from the sform, turned from RAS into
// LPS; the spacing is pixdim and the direction the sform's unit columns.
ImageData readNifti(const std::string &path) {
  const bool pair = endsWith(path, ".hdr") || endsWith(path, ".img");
  // The header file of a pair, or the whole single file.
  const std::string header = fileBytes(pair ? stemOf(path) + ".hdr" : path);
  // The size field also tells the byte order: in a big-endian file it reads as another number and
  // is refused.
  if (fieldAt<std::int32_t>(header, nifti::kSizeofHdr) != nifti::kHeaderBytes) {
    refuse(path, "not a little-endian NIfTI-1 header");
  }
  const std::string magic = header.substr(nifti::kMagic, 3);
  if (magic != (pair ? "ni1" : "n+1")) refuse(path, "magic " + magic);
  const auto axes = fieldAt<std::int16_t>(header, nifti::kDim);
  if (axes < 1 || axes > 3) refuse(path, "reads 1 to 3 axes only");
  if (fieldAt<std::int16_t>(header, nifti::kSformCode) <= 0) refuse(path, "reads the sform only");
  ImageData image;
  const auto datatype = fieldAt<std::int16_t>(header, nifti::kDatatype);
  for (const auto &names : kPixelTypes) {
    if (names.niftiCode == datatype) image.pixelType = names.type;
  }
  // When no code matched, pixelType still has its initial value. Comparing back detects that, so
  // an unsupported datatype is not decoded as some other type.
  if (namesOf(image.pixelType).niftiCode != datatype) {
    refuse(path, "datatype " + std::to_string(datatype));
  }
  for (int axis = 0; axis < axes; ++axis) {
    // Entry 0 of dim is the axis count and entry 0 of pixdim is not a spacing, so axis 0 is read
    // from entry 1.
    image.size.push_back(fieldAt<std::int16_t>(header, nifti::kDim + 2 * (axis + 1)));
    image.spacing.push_back(fieldAt<float>(header, nifti::kPixdim + 4 * (axis + 1)));
    // RAS and LPS differ in the sign of the first two coordinates only: an offset of 10 in row 0
    // becomes origin -10, in row 2 it stays 10.
    const double toLps = axis < 2 ? -1.0 : 1.0;
    image.origin.push_back(toLps * sformAt(header, axis, 3));
  }
  image.direction.resize(axes * axes);
  for (int column = 0; column < axes; ++column) {
    // Holds the squared length until the root is taken at the division. A column (0, 3, 4) sums to
    // 25 and is divided by 5, giving (0, -0.6, 0.8) in LPS.
    double length = 0.0;
    for (int row = 0; row < 3; ++row) {
      length += sformAt(header, row, column) * sformAt(header, row, column);
    }
    for (int row = 0; row < axes; ++row) {
      const double toLps = row < 2 ? -1.0 : 1.0;
      image.direction[row * axes + column] =
          toLps * sformAt(header, row, column) / std::sqrt(length);
    }
  }
  double slope = fieldAt<float>(header, nifti::kSclSlope);
  double intercept = fieldAt<float>(header, nifti::kSclInter);
  // The intercept is reset together with the slope; with slope 0 left in place each voxel would
  // come out as the intercept.
  if (slope == 0.0) {  // no scaling
    slope = 1.0;
    intercept = 0.0;
  }
  // For a single file the header string already holds the voxels, and the offset, stored as a
  // float, counts from the start of that file. The .img of a pair is read from its first byte.
  const std::string stored = pair ? fileBytes(stemOf(path) + ".img") : header;
  const auto start = pair ? 0 : static_cast<std::size_t>(fieldAt<float>(header, nifti::kVoxOffset));
  decodeVoxels(path, stored, start, false, image, slope, intercept);
  return image;
}

// The numbers of a NRRD vector "(a,b,c)".
std::vector<double> nrrdVector(const std::string &path, std::string text, std::size_t count) {
  // The size test guards front() and back() against empty text and rejects a lone parenthesis.
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') refuse(path, "vector " + text);
  text = text.substr(1, text.size() - 2);
  std::replace(text.begin(), text.end(), ',', ' ');
  return numbersOf(path, text, count);
}

// NRRD with raw voxels in the same file; the spacing of an axis
// is the length of its space direction.
ImageData readNrrd(const std::string &path) {
  const std::string bytes = fileBytes(path);
  if (bytes.compare(0, 4, "NRRD") != 0) refuse(path, "no NRRD magic");
  std::map<std::string, std::string> fields;
  // Skips the magic line. Without any line feed, npos + 1 wraps to 0 and the loop then refuses the
  // file.
  std::size_t position = bytes.find('\n') + 1;
  for (;;) {
    const std::size_t end = bytes.find('\n', position);
    if (end == std::string::npos) refuse(path, "header does not end");
    const std::string line = trimmed(bytes.substr(position, end - position));
    position = end + 1;
    // The first blank line ends the header, and position already points at the first voxel byte.
    if (line.empty()) break;
    const auto colon = line.find(": ");
    if (line[0] != '#' && colon != std::string::npos) {
      fields[line.substr(0, colon)] = trimmed(line.substr(colon + 2));
    }
  }
  // These fields would move the voxels away from the byte after the header, where decoding starts,
  // so they are refused rather than ignored.
  for (const char *unread : {"data file", "datafile", "byte skip", "line skip"}) {
    if (fields.count(unread)) refuse(path, std::string("field ") + unread);
  }
  ImageData image;
  const std::size_t axes = std::stoul(fields["dimension"]);
  for (const double length : numbersOf(path, fields["sizes"], axes)) {
    image.size.push_back(static_cast<std::uint64_t>(length));
  }
  setIdentityGeometry(image);
  const std::string space = fields["space"];
  // No axis is flipped here, so a named space has to be LPS already. An absent name passes, as in
  // the 2-D files of writeNrrd.
  if (!space.empty() && space != "left-posterior-superior") refuse(path, "space " + space);
  // Splitting at blanks means a vector may not contain any: "(1,0) (0,1)" gives two words, "(1, 0)
  // (0, 1)" gives four and is refused for two axes.
  const auto directions = wordsOf(fields["space directions"]);
  if (directions.size() != axes) refuse(path, "space directions");
  for (std::size_t axis = 0; axis < axes; ++axis) {
    const auto vector = nrrdVector(path, directions[axis], axes);
    double length = 0.0;
    for (const double value : vector) length += value * value;
    // One vector carries both quantities: (0, 0, 2.5) gives spacing 2.5 and the unit column (0, 0,
    // 1).
    image.spacing[axis] = std::sqrt(length);
    for (std::size_t row = 0; row < axes; ++row) {
      image.direction[row * axes + axis] = vector[row] / image.spacing[axis];
    }
  }
  if (fields.count("space origin")) image.origin = nrrdVector(path, fields["space origin"], axes);
  image.pixelType = pixelTypeNamed(path, fields["type"], &PixelTypeNames::nrrd);
  if (fields["encoding"] != "raw") refuse(path, "encoding " + fields["encoding"]);
  decodeVoxels(path, bytes, position, fields["endian"] == "big", image);
  return image;
}

// The unsigned cast keeps bytes from 0x80 up from being sign-extended over the higher ones. Bytes
// 00 00 01 02 give 258, and at() throws if fewer than four remain.
std::uint32_t bigEndian32At(const std::string &bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (unsigned k = 0; k < 4; ++k)
    value = value << 8 | static_cast<std::uint8_t>(bytes.at(offset + k));
  return value;
}

// The order of the comparisons settles ties as PNG requires: left, then up, then upLeft. For 10,
// 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and up is returned.
int paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// PNG, 8-bit grey or 8-bit palette whose colours are all grey (their grey
// level is the voxel), not interlaced; no geometry.
ImageData readPng(const std::string &path) {
  const std::string bytes = fileBytes(path);
  if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) {
    refuse(path, "no PNG signature");
  }
  std::string header;
  std::string palette;
  std::string packed;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = bigEndian32At(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    const std::string data = bytes.substr(at + 8, length);
    if (type == "IHDR") header = data;
    if (type == "PLTE") palette = data;
    // The IDAT chunks are pieces of one compressed stream, so they are joined in file order and
    // inflated once.
    if (type == "IDAT") packed += data;
    at += 12 + length;
  }
  constexpr char kGrey = 0;
  constexpr char kPalette = 3;
  // The size test comes first so that bytes 8 to 12 exist before they are read; a file without
  // IHDR ends here too.
  if (header.size() != 13 || header[8] != 8 || (header[9] != kGrey && header[9] != kPalette) ||
      header[12] != 0) {
    refuse(path, "reads 8-bit grey or palette PNG without interlace only");
  }
  ImageData image;
  image.size = {bigEndian32At(header, 0), bigEndian32At(header, 4)};
  image.pixelType = PixelType::UInt8;
  setIdentityGeometry(image);
  const std::size_t width = image.size[0];
  // Each row is a filter byte plus one byte per voxel, so a 4 x 3 image inflates to 15 bytes.
  const std::string rows = inflated(path, packed, image.size[1] * (width + 1));
  // The filters treat the row above the first one as zeros.
  std::vector<std::uint8_t> previous(width, 0);
  std::vector<std::uint8_t> current(width);
  for (std::size_t row = 0; row < image.size[1]; ++row) {
    const char filter = rows[row * (width + 1)];
    for (std::size_t x = 0; x < width; ++x) {
      const int left = x ? current[x - 1] : 0;
      const int upLeft = x ? previous[x - 1] : 0;
      const int filtered = static_cast<std::uint8_t>(rows[row * (width + 1) + 1 + x]);
      // Ordered by filter type 0 to 4 so that the filter byte can serve as index, once its range
      // is checked. The average is formed in int: 200 and 100 give 150 without wrapping.
      const int predictions[] = {0, left, previous[x], (left + previous[x]) / 2,
                                 paeth(left, previous[x], upLeft)};
      if (filter < 0 || filter > 4) refuse(path, "unknown row filter");
      // The cast wraps modulo 256, as the filters require: 250 + 10 gives 4.
      current[x] = static_cast<std::uint8_t>(filtered + predictions[static_cast<int>(filter)]);
      // current keeps the stored palette index because later predictions work on stored bytes;
      // only this copy is turned into a grey level.
      std::uint8_t value = current[x];
      if (header[9] == kPalette) {
        const std::size_t entry = 3 * std::size_t{value};
        if (entry + 3 > palette.size() || palette[entry] != palette[entry + 1] ||
            palette[entry] != palette[entry + 2]) {
          refuse(path, "palette entry that is missing or not grey");
        }
        value = static_cast<std::uint8_t>(palette[entry]);
      }
      image.voxels.push_back(value);
    }
    // The finished row becomes the row above. The old bytes now in current are overwritten from
    // the left before they are read.
    previous.swap(current);
  }
  return image;
}

}  // namespace

ImageData readImageData(const std::string &path) {
  if (endsWith(path, ".mha") || endsWith(path, ".mhd")) return readMetaImage(path);
  if (endsWith(path, ".nii") || endsWith(path, ".nii.gz") || endsWith(path, ".hdr") ||
      endsWith(path, ".img")) {
    return readNifti(path);
  }
  if (endsWith(path, ".nrrd")) return readNrrd(path);
  if (endsWith(path, ".png")) return readPng(path);
  // refuse is declared noreturn, so no return statement has to follow.
  refuse(path, "no fixture reader for this ending");
}

}  // namespace fixtures
