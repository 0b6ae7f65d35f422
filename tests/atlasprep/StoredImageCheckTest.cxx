// Header checks and stored-size proofs, per format family: an intact file
// passes, the same file cut short or with one hostile header field is
// refused, and the data files a header names are reported.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "StoredImageCheck.h"
#include "TempDirectory.h"

namespace {

using atlasprep::checkStoredImage;

// Packs into the zlib format, a header and checksum around the deflate data, which is what a
// compressed MetaImage holds. The gzip framing that NRRD and .nii.gz files need comes from
// gzipPacked instead.
std::string zlibPacked(const std::string &plain) {
  // The bound is the worst case for incompressible input. compress2 takes it as the room available
  // and overwrites it with the number of bytes it really wrote.
  uLongf size = compressBound(plain.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
            reinterpret_cast<const Bytef *>(plain.data()), plain.size(), 6);
  // Without this trim the stream would be followed by the unused NUL bytes of the bound, and the
  // fixture would no longer end where its compressed data ends.
  packed.resize(size);
  return packed;
}

// Goes through a real file because zlib's gz functions write the gzip header and trailer
// themselves. Each call overwrites the same packing.gz, so the bytes are returned and the path is
// never handed out.
std::string gzipPacked(const TempDirectory &dir, const std::string &plain) {
  const std::string path = dir / "packing.gz";
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, plain.data(), static_cast<unsigned>(plain.size()));
  // Closing flushes the last deflate block and writes the checksum and length trailer, so the file
  // must not be read back before this.
  gzclose(file);
  return readText(path);
}

// ElementDataFile comes last because a MetaImage header ends with that line: with LOCAL the voxels
// start on the next byte. The argument may hold several lines, so "LIST\ns0\ns1" yields the LIST
// line followed by one file name per line. The element type fixes 2 bytes per voxel, matching
// kVoxels.
std::string meta(const std::string &fields, const std::string &dataFile) {
  return "ObjectType = Image\nNDims = 3\n" + fields +
         "ElementType = MET_USHORT\nElementDataFile = " + dataFile + "\n";
}

// 2 x 3 x 4 voxels of 2 bytes.
const std::string kVoxels(48, 'v');
// Kept apart from meta() so that a case can put a different DimSize in its place, as the one with
// an axis of 4294967296 does, or append further fields to it.
const std::string kSize = "DimSize = 2 3 4\n";
// The same 2 x 3 x 4 = 24 voxels as decimal text, "0 1 2 ... 23 ". It takes 62 bytes rather than
// 48, so for text voxels it is the count of numbers that shows completeness, not the byte count.
const std::string kTextVoxels = [] {
  std::string text;
  for (int value = 0; value < 24; ++value) text += std::to_string(value) + " ";
  return text;
}();

// A little-endian TIFF of 4 x 4 bytes in one uncompressed strip: the strip's
// stored bytes at offset 8, then the directory; byteCount is the strip byte
// count written, or none when negative. libtiff replaces a missing count, or
// one that is too small or reaches past the file's end, by one computed from
// the image length instead of refusing the file, so the check reads the
// directory itself.
std::string tiffStrip(const std::string &stored, std::int64_t byteCount) {
  // Each entry is tag, type, count and value, with type 3 for a 16-bit and 4 for a 32-bit number.
  // Tags must ascend in a TIFF directory. 273 is the strip offset, 8, where the stored bytes
  // begin, and 278 puts all 4 rows in one strip.
  std::vector<std::array<std::uint32_t, 4>> entries{{256, 3, 1, 4}, {257, 3, 1, 4}, {258, 3, 1, 8},
                                                    {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, 8},
                                                    {277, 3, 1, 1}, {278, 3, 1, 4}};
  // Tag 279 is the strip's byte count. It is the highest tag, so appending it keeps the directory
  // in order.
  if (byteCount >= 0) entries.push_back({279, 4, 1, static_cast<std::uint32_t>(byteCount)});
  // The explicit length keeps the NUL that completes the signature; a plain C string would stop
  // after the asterisk.
  std::string bytes("II*\0", 4);
  // The argument's type decides how many bytes are appended, which is why the callers cast. Bytes
  // go out in the host's order, so the fixture matches its "II" mark on a little-endian machine.
  const auto put = [&bytes](auto value) {
    bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
  };
  // Position of the directory: the 8 header bytes plus the strip, so 24 for a strip of 16 bytes
  // and 16 for one of 8.
  put(static_cast<std::uint32_t>(8 + stored.size()));
  bytes += stored;
  put(static_cast<std::uint16_t>(entries.size()));
  // Writes 12 bytes per entry: two 16-bit fields, then two 32-bit ones. A 16-bit value belongs in
  // the first two bytes of its 4-byte field, which is where little-endian order puts it.
  for (const auto &[tag, type, count, value] : entries) {
    put(static_cast<std::uint16_t>(tag));
    put(static_cast<std::uint16_t>(type));
    put(count);
    put(value);
  }
  // A next-directory offset of zero ends the chain, so the file holds a single image.
  put(std::uint32_t{0});
  return bytes;
}

// A NIfTI-1 header of 2 x 3 x 4 int16 voxels with its 4 extension bytes.
std::string nifti(std::int16_t axes = 3, std::int16_t length = 2, float srow = 1.0f) {
  // 348 header bytes plus 4 extension bytes, all zero until set below; a zero first extension byte
  // means that no extensions follow and the voxels start at 352.
  std::string header(352, '\0');
  // Copies exactly as many bytes as the argument's type has, so the types spelled out in the calls
  // are part of the format: a plain 4 at offset 70 would also overwrite the two bytes after the
  // data type.
  const auto put = [&header](std::size_t offset, const auto value) {
    std::memcpy(&header[offset], &value, sizeof value);
  };
  put(0, std::int32_t{348});
  // The first number is the axis count and the rest are the lengths, with room for 7 axes. The
  // defaults give 3 axes of 2, 3 and 4; nifti(8) claims more axes than there are slots, and
  // nifti(3, -2) a first axis of length -2.
  const std::int16_t dims[8] = {axes, length, 3, 4, 1, 1, 1, 1};
  std::memcpy(&header[40], dims, sizeof dims);
  put(70, std::int16_t{4});   // int16 voxels
  put(108, 352.0f);           // vox_offset
  put(254, std::int16_t{1});  // sform_code
  // First number of the orientation matrix. The others stay zero from the fill, so this one value
  // decides whether a case is refused for its orientation, as NaN and 1e30 are.
  put(280, srow);
  // Four bytes, because the magic includes the literal's closing NUL. "n+1" says that header and
  // voxels share one file.
  std::memcpy(&header[344], "n+1", 4);
  return header;
}

// The header of a .hdr/.img pair: voxels from the start of the .img file.
std::string pairHeader() {
  // Drops the 4 extension bytes and keeps the bare 348-byte header; the two fields that tell a
  // pair from a single file are then rewritten.
  std::string header = nifti().substr(0, 348);
  const float offset = 0.0f;
  // Replaces the 352 set by nifti(), which would place the voxels beyond the end of the 48-byte
  // .img file.
  std::memcpy(&header[108], &offset, sizeof offset);
  std::memcpy(&header[344], "ni1", 4);
  return header;
}

// A 4 x 2 BMP of 8-bit run-length data.
std::string rleBmp(const std::string &stream) {
  // 14 bytes of file header and 40 of info header. Fields not set below stay zero, and the data
  // offset of 54 makes the stream follow directly.
  std::string header(54, '\0');
  const auto put = [&header](std::size_t offset, const auto value) {
    std::memcpy(&header[offset], &value, sizeof value);
  };
  header[0] = 'B';
  header[1] = 'M';
  put(10, std::uint32_t{54});  // data offset
  put(14, std::uint32_t{40});  // info header size
  // The width is what a run is measured against. In 04 07 00 00 04 07 00 01 a run of 4 pixels
  // fills a row, 00 00 ends the row, another 4 fill the second and 00 01 ends the bitmap; 05 07
  // runs one pixel past the row.
  put(18, std::int32_t{4});
  put(22, std::int32_t{2});
  put(26, std::uint16_t{1});
  put(28, std::uint16_t{8});
  put(30, std::uint32_t{1});  // RLE8
  return header + stream;
}

// One fixture and the verdict expected for it. The order of files is the map's, by name and not as
// written, so the image to read must sort before its data files: a.spr before b.sdt, a.hdr before
// a.img.
struct Case {
  const char *name;
  std::map<std::string, std::string> files;  // the first is the image read
  std::string problem;                       // a part of the reason; "" when accepted
};

// Most cases come as an intact file beside a variant with one thing changed, so a refusal can be
// traced to that change. The packing directory is separate from the directories the cases are read
// from, so packing.gz never lies beside an image under test.
TEST(StoredImageCheck, IntactFilesPassAndDamagedOnesAreRefused) {
  TempDirectory packing;
  // The reason expected when voxel bytes are missing. One slice takes 2 x 3 x 2 = 12 bytes, so
  // kVoxels.substr(36) is a whole slice and substr(37) is one byte short. Too few file names give
  // "fewer data files" instead, even where s0 alone holds all 48 bytes.
  const std::string noVoxels = "fewer voxels";
  const std::vector<Case> cases{
      {"MetaImage local", {{"a.mha", meta(kSize, "LOCAL") + kVoxels}}, ""},
      {"MetaImage local cut short",
       {{"a.mha", meta(kSize, "LOCAL") + kVoxels.substr(1)}},
       noVoxels},
      {"MetaImage compressed",
       {{"a.mha", meta(kSize + "CompressedData = True\n", "LOCAL") + zlibPacked(kVoxels)}},
       ""},
      {"MetaImage compressed cut short",
       {{"a.mha",
         meta(kSize + "CompressedData = True\n", "LOCAL") + zlibPacked(kVoxels).substr(0, 10)}},
       noVoxels},
      {"MetaImage data file", {{"a.mhd", meta(kSize, "a.raw")}, {"a.raw", kVoxels}}, ""},
      {"MetaImage data file cut short",
       {{"a.mhd", meta(kSize, "a.raw")}, {"a.raw", kVoxels.substr(2)}},
       noVoxels},
      {"MetaImage list of slices",
       {{"a.mhd", meta(kSize, "LIST\ns0\ns1\ns2\ns3")},
        {"s0", kVoxels.substr(36)},
        {"s1", kVoxels.substr(36)},
        {"s2", kVoxels.substr(36)},
        {"s3", kVoxels.substr(36)}},
       ""},
      {"MetaImage list with a short slice",
       {{"a.mhd", meta(kSize, "LIST\ns0\ns1\ns2\ns3")},
        {"s0", kVoxels.substr(36)},
        {"s1", kVoxels.substr(36)},
        {"s2", kVoxels.substr(37)},
        {"s3", kVoxels.substr(36)}},
       noVoxels},
      {"MetaImage list whose last name has no line end",
       {{"a.mhd",
         [] {
           // Takes off only the line end after s3. All four slices exist and are whole, yet the
           // case expects a refusal, so the line end itself counts as part of a listed name.
           std::string header = meta(kSize, "LIST\ns0\ns1\ns2\ns3");
           header.pop_back();
           return header;
         }()},
        {"s0", kVoxels.substr(36)},
        {"s1", kVoxels.substr(36)},
        {"s2", kVoxels.substr(36)},
        {"s3", kVoxels.substr(36)}},
       "fewer data files"},
      {"MetaImage list with an empty line",
       {{"a.mhd", meta(kSize, "LIST\ns0\n\ns1\ns2\ns3")},
        {"s0", kVoxels.substr(36)},
        {"s1", kVoxels.substr(36)},
        {"s2", kVoxels.substr(36)},
        {"s3", kVoxels.substr(36)}},
       "fewer data files"},
      {"MetaImage list missing a slice",
       {{"a.mhd", meta(kSize, "LIST\ns0\ns1\ns2")}, {"s0", kVoxels}},
       "fewer data files"},
      {"MetaImage numbered slices",
       {{"a.mhd", meta(kSize, "s%d 0 3 1")},
        {"s0", kVoxels.substr(36)},
        {"s1", kVoxels.substr(36)},
        {"s2", kVoxels.substr(36)},
        {"s3", kVoxels.substr(36)}},
       ""},
      {"MetaImage pattern with a string conversion",
       {{"a.mhd", meta(kSize, "s%s%n 0 3 1")}},
       "pattern"},
      {"MetaImage text voxels",
       {{"a.mha", meta(kSize + "BinaryData = False\n", "LOCAL") + kTextVoxels}},
       ""},
      {"MetaImage NDims huge",
       {{"a.mha", "NDims = 2147483647\nElementDataFile = LOCAL\n"}},
       "2147483647 axes"},
      {"NRRD without a dimension",
       {{"a.nrrd", "NRRD0004\ntype: short\nsizes: 2 3 4\nencoding: raw\n\n" + kVoxels}},
       "claims no axes (1 to 10"},
      {"Stimulate of seven axes",
       {{"a.spr", "numDim: 7\ndim: 2 3 4 1 1 1 1\ndataType: WORD\nstimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "claims 7 axes (1 to 4"},
      {"MetaImage channels wrapping 32 bits",
       {{"a.mha", meta(kSize + "ElementNumberOfChannels = 4294967296\n", "LOCAL") + kVoxels}},
       "channels"},
      {"MetaImage axis beyond 32 bits",
       {{"a.mha", meta("DimSize = 2 3 4294967296\n", "LOCAL") + kVoxels}},
       "axis of length"},
      {"MetaImage non-finite direction",
       {{"a.mha", meta(kSize + "TransformMatrix = 1 0 0 0 nan 0 0 0 1\n", "LOCAL") + kVoxels}},
       "TransformMatrix"},
      {"MetaImage huge spacing",
       {{"a.mha", meta(kSize + "ElementSpacing = 1 1e300 1\n", "LOCAL") + kVoxels}},
       "ElementSpacing"},
      {"NRRD attached raw",
       {{"a.nrrd",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: raw\n\n" + kVoxels}},
       ""},
      {"NRRD attached raw cut short",
       {{"a.nrrd", "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: raw\n\n" +
                       kVoxels.substr(1)}},
       noVoxels},
      {"NRRD detached gzip",
       {{"a.nhdr",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: gzip\n"
         "data file: a.raw.gz\n"},
        {"a.raw.gz", gzipPacked(packing, kVoxels)}},
       ""},
      {"NRRD detached gzip cut short",
       {{"a.nhdr",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: gzip\n"
         "data file: a.raw.gz\n"},
        {"a.raw.gz", gzipPacked(packing, kVoxels).substr(0, 20)}},
       noVoxels},
      {"NRRD text voxels cut short",
       {{"a.nrrd",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: ascii\n\n1 2 3\n"}},
       noVoxels},
      {"NRRD direction of huge values",
       {{"a.nrrd",
         "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: raw\n"
         "space dimension: 3\nspace directions: (1e300,0,0) (0,1,0) (0,0,1)\n\n" +
             kVoxels}},
       "space directions"},
      {"VTK binary",
       {{"a.vtk",
         "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET STRUCTURED_POINTS\n"
         "DIMENSIONS 2 3 4\nSPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 24\n"
         "SCALARS s short 1\nLOOKUP_TABLE default\n" +
             kVoxels}},
       ""},
      {"VTK binary cut short",
       {{"a.vtk",
         "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET STRUCTURED_POINTS\n"
         "DIMENSIONS 2 3 4\nPOINT_DATA 24\nSCALARS s short 1\nLOOKUP_TABLE default\n" +
             kVoxels.substr(5)}},
       noVoxels},
      {"VTK absurd component count",
       {{"a.vtk",
         "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET STRUCTURED_POINTS\n"
         "DIMENSIONS 2 3 4\nPOINT_DATA 24\nSCALARS s short 1073741824\n"
         "LOOKUP_TABLE default\n" +
             kVoxels}},
       "components"},
      {"NIfTI", {{"a.nii", nifti() + kVoxels}}, ""},
      {"NIfTI cut short", {{"a.nii", nifti() + kVoxels.substr(1)}}, noVoxels},
      {"NIfTI gzip", {{"a.nii.gz", gzipPacked(packing, nifti() + kVoxels)}}, ""},
      {"NIfTI gzip cut short",
       {{"a.nii.gz",
         [&packing] {
           // A gzip trailer is 8 bytes, so cutting 10 removes it and the last 2 bytes of the
           // deflate data as well.
           const std::string packed = gzipPacked(packing, nifti() + kVoxels);
           return packed.substr(0, packed.size() - 10);
         }()}},
       noVoxels},
      {"NIfTI pair", {{"a.hdr", pairHeader()}, {"a.img", kVoxels}}, ""},
      {"NIfTI pair without voxels", {{"a.hdr", pairHeader()}}, noVoxels},
      {"NIfTI with 8 axes", {{"a.nii", nifti(8) + kVoxels}}, "8 axes"},
      {"NIfTI with a negative axis", {{"a.nii", nifti(3, -2) + kVoxels}}, "axis of length"},
      {"NIfTI of another version digit with a non-finite orientation",
       {{"a.nii",
         [] {
           // The orientation is made non-finite and the magic's digit then changed from 1 to 3.
           // The case expects the orientation to be refused all the same, so another digit must
           // not let a header skip that check.
           std::string bytes = nifti(3, 2, std::nanf("")) + kVoxels;
           bytes[346] = '3';
           return bytes;
         }()}},
       "affine orientation"},
      {"NIfTI orientation of huge values",
       {{"a.nii", nifti(3, 2, 1e30f) + kVoxels}},
       "affine orientation"},
      {"PNG without its end", {{"a.png", std::string("\x89PNG\r\n\x1a\n", 8)}}, noVoxels},
      {"JPEG without its end", {{"a.jpg", std::string("\xff\xd8\xff\xe0 cut", 8)}}, noVoxels},
      {"TIFF strip past the end",
       {{"a.tif", std::string("II*\0\x08\0\0\0\x04\0"
                              "\x00\x01\x03\0\x01\0\0\0\x04\0\0\0"
                              "\x01\x01\x03\0\x01\0\0\0\x04\0\0\0"
                              "\x11\x01\x04\0\x01\0\0\0\x00\x10\0\0"
                              "\x17\x01\x04\0\x01\0\0\0\x10\0\0\0"
                              "\0\0\0\0",
                              62)}},
       noVoxels},
      {"TIFF strip", {{"a.tif", tiffStrip(std::string(16, '\1'), 16)}}, ""},
      {"TIFF strip byte count below the image's size",
       {{"a.tif", tiffStrip(std::string(8, '\1'), 8)}},
       noVoxels},
      {"TIFF strip byte count past the end",
       {{"a.tif", tiffStrip(std::string(8, '\1'), 0x7fffffff)}},
       noVoxels},
      {"TIFF without strip byte counts",
       {{"a.tif", tiffStrip(std::string(8, '\1'), -1)}},
       "no usable data offsets"},
      {"Stimulate",
       {{"a.spr", "numDim: 3\ndim: 2 3 4\ndataType: WORD\nstimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       ""},
      {"Stimulate with its origin and interval",
       {{"a.spr",
         "numDim: 3\ndim: 2 3 4\norigin: 0 -1.5 2e3\nfov: 2 3 2\ninterval: 1 1 0.5\n"
         "dataType: WORD\n"
         "stimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       ""},
      // ITK's reader leaves the numbers a line does not give unset.
      {"Stimulate origin with a damaged number",
       {{"a.spr",
         "numDim: 3\ndim: 2 3 4\norigin: 0 0 \x01\xff\xffv: 6 5 4\ndataType: WORD\n"
         "stimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "origin holds a value that is not a finite number"},
      {"Stimulate interval of fewer numbers than axes",
       {{"a.spr", "numDim: 3\ndim: 2 3 4\ninterval: 1 1\ndataType: WORD\nstimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "interval gives fewer than 3 numbers"},
      {"Stimulate interval ending in a NUL",
       {{"a.spr", std::string("numDim: 3\ndim: 2 3 4\ninterval: 1 \0 1 1\ndataType: WORD\n"
                              "stimFileName: b.sdt\n",
                              74)},
        {"b.sdt", kVoxels}},
       "interval gives fewer than 3 numbers"},
      {"Stimulate field of view with a damaged number",
       {{"a.spr",
         "numDim: 3\ndim: 2 3 4\nnriGin: 2 0 fov: 6 5 4\ndataType: WORD\n"
         "stimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "fov holds a value that is not a finite number"},
      {"Stimulate origin in a line of another name",
       {{"a.spr", "numDim: 3\ndim: 2 3 4\nxorigin:0 0 0\ndataType: WORD\nstimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "origin gives fewer than 3 numbers"},
      // The data file's line names the origin for the reader, which then
      // reads a.sdt (image_isolation_test reads an origin.spr it wrote).
      {"Stimulate data file of a keyword's name",
       {{"a.spr",
         "numDim: 3\ndim: 2 3 4\norigin: 0 0 0\ndataType: WORD\n"
         "stimFileName: origin.sdt\n"},
        {"origin.sdt", kVoxels}},
       noVoxels},
      {"Stimulate giving a key twice",
       {{"a.spr", "numDim: 3\ndim: 2 inf 4\ndim: 2 3 4\ndataType: WORD\nstimFileName: b.sdt\n"},
        {"b.sdt", kVoxels}},
       "dim more than once"},
      {"BMP run-length rows",
       {{"a.bmp", rleBmp(std::string("\x04\x07\0\0\x04\x07\0\x01", 8))}},
       ""},
      {"BMP run past its row", {{"a.bmp", rleBmp(std::string("\x05\x07\0\x01", 4))}}, "run-length"},
      {"BMP run-length data cut short",
       {{"a.bmp", rleBmp(std::string("\x04\x07\0\0", 4))}},
       "run-length"},
      {"directory", {}, "not a regular file"},
  };
  // Every case gets a fresh directory. In a shared one, the pair without voxels would find the
  // a.img written by the case before it and pass.
  for (const auto &c : cases) {
    TempDirectory dir;
    for (const auto &[name, content] : c.files) dir.write(name, content);
    // A case without files reads the directory itself, which is how the last entry gets its "not a
    // regular file".
    const std::string image = c.files.empty() ? dir / "" : dir / c.files.begin()->first;
    const auto stored = checkStoredImage(image);
    // Acceptance needs its own branch: searching for an empty string succeeds in any text, so the
    // substring test below would pass even for a file that was refused.
    if (c.problem.empty()) {
      EXPECT_EQ(stored.problem, "") << c.name;
    } else {
      EXPECT_NE(stored.problem.find(c.problem), std::string::npos)
          << c.name << ": \"" << stored.problem << "\"";
    }
  }
}

// DICOM element headers, as GDCM reads them: group, element, for explicit
// syntaxes the VR, then the value length (4 bytes after 2 reserved ones for
// OB, OW, SQ, UN and the like, else 2), in either byte order.
struct DicomSyntax {
  // When false, an element carries no VR letters and its length takes 4 bytes whatever its kind.
  bool explicitVr;
  // Applies to the group, element and length numbers only; dicomElement appends the value's bytes
  // as they are given.
  bool bigEndian;
};

// Writes the lowest bytes of value and drops any above them. For 0x0028 in 2 bytes, little-endian
// gives 28 00 and big-endian 00 28.
std::string dicomNumber(std::uint32_t value, std::size_t bytes, bool bigEndian) {
  std::string text(bytes, '\0');
  for (std::size_t k = 0; k < bytes; ++k) {
    // k = 0 is the least significant byte; it goes first in little-endian order and last in
    // big-endian order.
    text[bigEndian ? bytes - 1 - k : k] = static_cast<char>(value >> (8 * k));
  }
  return text;
}

// An element with value, or with the length given instead of value's.
std::string dicomElement(DicomSyntax syntax, std::uint16_t group, std::uint16_t element,
                         const std::string &vr, const std::string &value,
                         std::int64_t length = -1) {
  // Any negative length means the value's real size. The parameter is 64 bits wide so that
  // 0xffffffff, DICOM's mark for an undefined length, arrives as a positive number and is not
  // taken for -1.
  const auto size = static_cast<std::uint32_t>(length < 0 ? value.size() : length);
  std::string bytes =
      dicomNumber(group, 2, syntax.bigEndian) + dicomNumber(element, 2, syntax.bigEndian);
  // Items and delimiters, group fffe, have no VR even in explicit syntaxes. They share the
  // implicit layout of an 8-byte header: tag, then a 4-byte length.
  if (!syntax.explicitVr || group == 0xfffe) {
    bytes += dicomNumber(size, 4, syntax.bigEndian);
  } else if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN") {
    // The long explicit form: a 12-byte header with 2 reserved bytes before the 4-byte length.
    // Pixel data and sequences need it, since their lengths here go beyond 16 bits.
    bytes += vr + std::string(2, '\0') + dicomNumber(size, 4, syntax.bigEndian);
  } else {
    // The short explicit form has a 2-byte length, so a length passed for such a VR must fit 16
    // bits; 0xfff0 does, while a larger one would lose its upper half.
    bytes += vr + dicomNumber(size, 2, syntax.bigEndian);
  }
  return bytes + value;
}

// A file of the preamble, "DICM", the meta group naming transferSyntax
// (explicit, little-endian) and dataSet.
std::string dicomFile(const std::string &transferSyntax, const std::string &dataSet) {
  // The meta group is explicit little-endian whatever the data set uses, so its syntax is fixed
  // here. The caller must build dataSet in the syntax that transferSyntax names, because nothing
  // here compares the two.
  return std::string(128, '\0') + "DICM" +
         dicomElement({true, false}, 0x0002, 0x0010, "UI", transferSyntax) + dataSet;
}

// Each refused case claims a length that reaches past the end of the file, at the top level,
// inside a sequence item or in a pixel data fragment. The accepted ones show that the same layouts
// pass with true lengths in each byte order and VR form.
TEST(StoredImageCheck, DicomElementsMustLieInsideTheFile) {
  constexpr DicomSyntax kExplicit{true, false};
  constexpr DicomSyntax kImplicit{false, false};
  constexpr DicomSyntax kBig{true, true};
  const std::string kUndefined = "\xff\xff\xff\xff";
  const std::string pixels(32, '\x07');
  const auto rows = [](DicomSyntax s) { return dicomElement(s, 0x0028, 0x0010, "US", "\x04\0"); };
  // A sequence of one item holding one element (lengths undefined, closed
  // by their delimiters), then the pixel data.
  const auto sequence = [&](DicomSyntax s, std::int64_t innerLength) {
    // Only the inner element's length varies: -1 gives the true 4 bytes of "CODE", and 0x312e322d
    // claims over 800 million. The item around it has no stated length, so the delimiter after the
    // element is what closes it.
    const std::string item = dicomElement(s, 0xfffe, 0xe000, "", "", 0xffffffff) +
                             dicomElement(s, 0x0008, 0x0100, "SH", "CODE", innerLength) +
                             dicomElement(s, 0xfffe, 0xe00d, "", "");
    // With an undefined length there is no size to skip the sequence by. Its end can be found only
    // by stepping through the items, which leads to the element with the false length.
    return dicomElement(s, 0x0008, 0x1032, "SQ", "", 0xffffffff) + item +
           dicomElement(s, 0xfffe, 0xe0dd, "", "");
  };
  // Encapsulated pixel data: an empty offset table, one fragment, the end.
  const auto fragments = [&](std::int64_t fragmentLength) {
    // Encapsulated pixel data also has an undefined length. Its first item is the offset table,
    // empty here; the second holds the 32 pixel bytes, or claims 65536 when fragmentLength is
    // 0x10000.
    return dicomElement(kExplicit, 0x7fe0, 0x0010, "OB", "", 0xffffffff) +
           dicomElement(kExplicit, 0xfffe, 0xe000, "", "") +
           dicomElement(kExplicit, 0xfffe, 0xe000, "", pixels, fragmentLength) +
           dicomElement(kExplicit, 0xfffe, 0xe0dd, "", "");
  };
  // These identifiers select how the data set is laid out. The JPEG one encapsulates its pixel
  // data but still writes its elements as explicit little-endian, which is why fragments() uses
  // kExplicit.
  const std::string kImplicitUid = "1.2.840.10008.1.2";
  const std::string kExplicitUid = "1.2.840.10008.1.2.1";
  const std::string kBigUid = "1.2.840.10008.1.2.2";
  const std::string kJpegUid = "1.2.840.10008.1.2.4.50";
  const std::string kDeflatedUid = "1.2.840.10008.1.2.1.99";
  // Hides the outer Case inside this test. A flag is enough here because every refusal must give
  // the same reason, that the file is incomplete.
  struct Case {
    const char *name;
    std::string bytes;
    bool refused;
  };
  // The deflated case holds 64 bytes of 0xff, which are no valid elements, and must still be
  // accepted: the elements of such a data set are not judged by this check. The last two cases
  // start straight with an element, so a missing preamble must not let a false length through.
  const std::vector<Case> cases{
      {"explicit",
       dicomFile(kExplicitUid,
                 rows(kExplicit) + dicomElement(kExplicit, 0x7fe0, 0x0010, "OW", pixels)),
       false},
      {"explicit, pixel data past the end",
       dicomFile(kExplicitUid, rows(kExplicit) + dicomElement(kExplicit, 0x7fe0, 0x0010, "OW",
                                                              pixels, 0x30000000)),
       true},
      {"explicit, a short length past the end",
       dicomFile(kExplicitUid, dicomElement(kExplicit, 0x0008, 0x0060, "CS", "OT", 0xfff0)), true},
      {"implicit with a sequence",
       dicomFile(kImplicitUid,
                 sequence(kImplicit, -1) + dicomElement(kImplicit, 0x7fe0, 0x0010, "", pixels)),
       false},
      {"implicit, an element inside an item past the end",
       dicomFile(kImplicitUid, sequence(kImplicit, 0x312e322d) +
                                   dicomElement(kImplicit, 0x7fe0, 0x0010, "", pixels)),
       true},
      {"explicit big-endian with a sequence",
       dicomFile(kBigUid, sequence(kBig, -1) + dicomElement(kBig, 0x7fe0, 0x0010, "OW", pixels)),
       false},
      {"encapsulated pixel data", dicomFile(kJpegUid, rows(kExplicit) + fragments(-1)), false},
      {"a fragment past the end", dicomFile(kJpegUid, rows(kExplicit) + fragments(0x10000)), true},
      {"a deflated data set is left to GDCM", dicomFile(kDeflatedUid, std::string(64, '\xff')),
       false},
      {"a data set without the preamble",
       rows(kImplicit) + dicomElement(kImplicit, 0x7fe0, 0x0010, "", pixels), false},
      {"a data set without the preamble, pixel data past the end",
       rows(kImplicit) + dicomElement(kImplicit, 0x7fe0, 0x0010, "", pixels, 0x7ffffff0), true},
  };
  for (const auto &c : cases) {
    TempDirectory dir;
    const auto stored = checkStoredImage(dir.write("a.dcm", c.bytes));
    if (c.refused) {
      EXPECT_NE(stored.problem.find("The DICOM file is incomplete"), std::string::npos)
          << c.name << ": \"" << stored.problem << "\"";
    } else {
      EXPECT_EQ(stored.problem, "") << c.name;
    }
  }
}

TEST(StoredImageCheck, ReportsTheDataFilesAHeaderNames) {
  // The same files with and without proving the data; a compressed data file
  // cut short changes only the proof.
  TempDirectory dir;
  // The data file sits in a subfolder that is never created, so its name can come only from the
  // header. It must be resolved against the header's folder, not the working directory.
  dir.write("a.mhd", meta(kSize + "CompressedData = True\n", "sub/a.raw"));
  dir.write("p.img", kVoxels);
  dir.write("p.hdr", pairHeader());
  dir.write("n.nhdr",
            "NRRD0004\ntype: short\ndimension: 3\nsizes: 2 3 4\nencoding: raw\n"
            "data file: n.raw\n");
  // The header comes first in each list, even when the image asked for is the .img of a pair.
  // other.png does not exist and names no data file, so it stands for itself alone.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
      {dir / "a.mhd", {dir / "a.mhd", dir / "sub/a.raw"}},
      {dir / "p.img", {dir / "p.hdr", dir / "p.img"}},
      {dir / "n.nhdr", {dir / "n.nhdr", dir / "n.raw"}},
      {dir / "other.png", {dir / "other.png"}}};
  for (const auto &[image, files] : cases) {
    EXPECT_EQ(atlasprep::storedImageFiles(image), files) << image;
  }
  // The list must be filled in although the data file is missing and the voxels cannot be proved.
  // The indexes here and below tie these checks to the order of the table above, so a new entry
  // belongs at its end.
  EXPECT_EQ(checkStoredImage(dir / "a.mhd").files, cases[0].second);
  EXPECT_EQ(checkStoredImage(dir / "p.img").files, cases[1].second);
}

}  // namespace
