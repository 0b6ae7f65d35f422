// Bad-input corpus: damaged and hostile inputs for every command (truncated
// and corrupted NIfTI and MetaImage files, headers claiming enormous sizes,
// empty files, directories where files belong, garbage region files, writes
// cut short, in every format the tool writes). Each must end with a message on standard error and
// status 1, within the time limit, without a sanitizer report, and without leaving an output file
// or a staging folder behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CommandRunner.h"
#include "ImageFixtures.h"
#include "TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using Index3 = Index<3>;

// Holds a table of cases and runs them one after another, each in its own temporary directory.
// corpus() creates no files: the lambda stored in a case makes them and returns the argument list
// when the test calls it, so anything it captures must be held by value. Many lambdas start from a
// valid image and damage one thing, which ties the refusal to one cause. The test then checks
// status, messages and leftovers. A command that runs longer than this limit is killed and fails
// its case.
constexpr unsigned kCaseTimeLimitSeconds = 60;
namespace nifti = fixtures::nifti;

// One bad input: the files it needs are made in dir, then the command runs.
struct BadInputCase {
  // Printed with each failed check. Names repeat: the garbage region texts run once through
  // Extract and once through Fill under the same name, and the size-limited Fill cases share one.
  const char *name;
  std::function<std::vector<std::string>(const TempDirectory &dir)> command;
  std::vector<std::string> absentOutputs;  // names in dir that must not exist afterwards
  // Largest file in bytes that the tool may write, applied to the child process alone; 0 sets no
  // limit.
  unsigned long fileSizeLimit = 0;
};

std::string bytesOf(const std::string &path) { return readText(path); }

// Overwrites sizeof(T) bytes in the machine's byte order and keeps the length, so offset +
// sizeof(T) must lie inside bytes. T decides how many bytes change: a plain 9999 is an int and
// would take four, so callers name std::int16_t for a two-byte field.
template <typename T>
void patch(std::string &bytes, std::size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof value);
}

// A valid 8 x 8 x 8 float volume in the given format, returned as its bytes.
std::string validImage(const TempDirectory &dir, const std::string &name) {
  writeImage<float, 3>(dir / name, {{8, 8, 8}}, [](const Index3 &i) { return i[0] + i[1]; });
  return bytesOf(dir / name);
}

// Writes a valid volume, lets change edit its bytes in memory and stores the result as name; the
// returned path can go straight into an argument list. patch keeps the length, so a header edited
// to claim more still has just the 8 x 8 x 8 voxels behind it.
std::string niftiWith(const TempDirectory &dir, const std::string &name,
                      const std::function<void(std::string &)> &change) {
  std::string bytes = validImage(dir, "valid.nii");
  change(bytes);
  return dir.write(name, bytes);
}

void setNiftiDims(std::string &bytes, std::int16_t axes, std::int16_t x, std::int16_t y,
                  std::int16_t z) {
  // NIfTI's dim array holds the axis count first, then the lengths, as 16-bit values: z is element
  // 3, at byte kDim + 6. The axes beyond z get length 1.
  const std::int16_t dims[8] = {axes, x, y, z, 1, 1, 1, 1};
  for (int k = 0; k < 8; ++k) patch(bytes, nifti::kDim + 2 * k, dims[k]);
}

// Writes a header and no voxels, even when data is LOCAL, which says that they follow in the same
// file. dimSize stays text so that a case can name lengths that no 32-bit integer holds.
std::string metaImage(const TempDirectory &dir, const std::string &name, const std::string &dimSize,
                      const std::string &type, const std::string &data) {
  return dir.write(name, "ObjectType = Image\nNDims = 3\nDimSize = " + dimSize +
                             "\nElementType = " + type + "\nElementDataFile = " + data + "\n");
}

// Start 0 0 0 and size 2 2 2 fit inside the 8 x 8 x 8 volumes, so with this region the image is
// left as the reason to fail.
std::string region(const TempDirectory &dir) { return dir.write("region.txt", "0 0 0 2 2 2\n"); }

// Extract of one input to out.nii.
std::vector<std::string> extract(const TempDirectory &dir, const std::string &input,
                                 const std::string &output = "out.nii") {
  return {"Extract", "3", dir.write("info.txt", input + " " + dir / output), region(dir)};
}

std::vector<std::string> extractWithRegionText(const TempDirectory &dir,
                                               const std::string &regionText) {
  validImage(dir, "in.nii");
  return {"Extract", "3", dir.write("info.txt", dir / "in.nii" + " " + dir / "out.nii"),
          dir.write("bad-region.txt", regionText)};
}

std::vector<std::string> fillWithRegionText(const TempDirectory &dir,
                                            const std::string &regionText) {
  validImage(dir, "in.nii");
  return {
      "Fill",         "3", dir / "in.nii", dir / "in.nii", dir.write("bad-region.txt", regionText),
      dir / "out.nii"};
}

std::vector<std::string> subSel(const TempDirectory &dir, const std::string &images,
                                const std::string &labels) {
  validImage(dir, "target.nii");
  // The order matters to a caller: the case with an empty target replaces element 4, the target
  // path, after this call.
  return {"SubSel",
          "3",
          images,
          labels,
          dir / "target.nii",
          "1",
          dir / "chosen_images.txt",
          dir / "chosen_labels.txt"};
}

const std::vector<std::string> kExtractOutput{"out.nii"};
const std::vector<std::string> kSubSelOutputs{"chosen_images.txt", "chosen_labels.txt"};

std::vector<BadInputCase> corpus() {
  std::vector<BadInputCase> cases;
  // The defaults suit Extract without a size limit. A case whose command writes other files has to
  // name them, because the test looks for the listed names alone.
  const auto add = [&cases](const char *name, decltype(BadInputCase::command) command,
                            std::vector<std::string> absent = kExtractOutput,
                            unsigned long fileSizeLimit = 0) {
    cases.push_back({name, std::move(command), std::move(absent), fileSizeLimit});
  };

  // Damaged NIfTI files.
  add("empty .nii", [](auto &d) { return extract(d, d.write("e.nii", "")); });
  add("empty .nii.gz", [](auto &d) { return extract(d, d.write("e.nii.gz", "")); });
  add("NIfTI header cut short",
      [](auto &d) { return extract(d, d.write("h.nii", validImage(d, "v.nii").substr(0, 200))); });
  add("NIfTI voxels cut short", [](auto &d) {
    return extract(d, d.write("t.nii", validImage(d, "v.nii").substr(0, nifti::kDataStart + 100)));
  });
  add("gzip NIfTI cut short", [](auto &d) {
    const std::string bytes = validImage(d, "v.nii.gz");
    return extract(d, d.write("t.nii.gz", bytes.substr(0, bytes.size() / 2)));
  });
  add("gzip NIfTI with corrupted deflate data", [](auto &d) {
    std::string bytes = validImage(d, "v.nii.gz");
    // Starts past gzip's fixed 10-byte header and stops before the 8-byte trailer with checksum
    // and length, so the file still looks like gzip and the damage shows while inflating or at the
    // checksum.
    for (std::size_t i = 20; i < bytes.size() - 8; i += 7) bytes[i] = static_cast<char>(~bytes[i]);
    return extract(d, d.write("c.nii.gz", bytes));
  });
  add("NIfTI header of random bytes", [](auto &d) {
    std::string bytes(nifti::kDataStart + 2048, '\0');
    // A fixed start value gives the same bytes on every run. The product wraps at 32 bits, and the
    // top byte is taken because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    for (auto &byte : bytes) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    return extract(d, d.write("r.nii", bytes));
  });
  // 32767 is the largest 16-bit length. Its cube is about 3.5 * 10^13 voxels, or 1.4 * 10^14 bytes
  // as floats, against 2048 bytes of data.
  add("NIfTI claiming 32767^3 voxels", [](auto &d) {
    return extract(d, niftiWith(d, "big.nii",
                                [](std::string &b) { setNiftiDims(b, 3, 32767, 32767, 32767); }));
  });
  add("NIfTI claiming 32767^2 voxels in 2-D", [](auto &d) {
    // 32767 squared is 1073676289 voxels, or 4294705156 bytes as floats: past a signed 32-bit
    // count and just below 2^32. The command works in 2-D, so its region has four numbers instead
    // of the helper's six.
    const std::string big =
        niftiWith(d, "big2.nii", [](std::string &b) { setNiftiDims(b, 2, 32767, 32767, 1); });
    return std::vector<std::string>{"Extract", "2", d.write("info.txt", big + " " + d / "out.nii"),
                                    d.write("r2.txt", "0 0 2 2\n")};
  });
  add("NIfTI with a negative axis length", [](auto &d) {
    return extract(d,
                   niftiWith(d, "neg.nii", [](std::string &b) { setNiftiDims(b, 3, 8, -8, 8); }));
  });
  add("NIfTI with 0 axes", [](auto &d) {
    return extract(d,
                   niftiWith(d, "zero.nii", [](std::string &b) { setNiftiDims(b, 0, 8, 8, 8); }));
  });
  add("NIfTI with an unknown voxel type", [](auto &d) {
    return extract(d, niftiWith(d, "type.nii", [](std::string &b) {
                     patch<std::int16_t>(b, nifti::kDatatype, 9999);
                   }));
  });
  add("NIfTI voxels starting past the end of the file", [](auto &d) {
    return extract(d, niftiWith(d, "offset.nii", [](std::string &b) {
                     patch<float>(b, nifti::kVoxOffset, 1.0e9f);
                   }));
  });
  add("NIfTI header without its voxels", [](auto &d) {
    return extract(d, d.write("bare.nii", validImage(d, "v.nii").substr(0, nifti::kHeaderBytes)));
  });

  // Damaged MetaImage files.
  add("empty .mha", [](auto &d) { return extract(d, d.write("e.mha", "")); });
  add("MetaImage voxels cut short", [](auto &d) {
    const std::string bytes = validImage(d, "v.mha");
    return extract(d, d.write("t.mha", bytes.substr(0, bytes.size() - 1000)));
  });
  add("MetaImage claiming 100000^3 voxels", [](auto &d) {
    return extract(d, metaImage(d, "big.mha", "100000 100000 100000", "MET_FLOAT", "LOCAL"));
  });
  // Each length is 2^32, so two of them already multiply to 2^64, which is 0 in 64-bit arithmetic.
  // A reader that relied on the wrapped product would see an empty image instead of an impossible
  // one.
  add("MetaImage whose voxel count overflows 64 bits", [](auto &d) {
    return extract(
        d, metaImage(d, "wrap.mha", "4294967296 4294967296 4294967296", "MET_FLOAT", "LOCAL"));
  });
  add("MetaImage with a negative axis length",
      [](auto &d) { return extract(d, metaImage(d, "neg.mha", "8 -8 8", "MET_FLOAT", "LOCAL")); });
  add("MetaImage with an unknown voxel type", [](auto &d) {
    return extract(d, metaImage(d, "type.mha", "8 8 8", "MET_NONSENSE", "LOCAL"));
  });
  add("MetaImage header of garbage text", [](auto &d) {
    return extract(d, d.write("g.mha", "NDims = banana\nDimSize = = = \n\x01\x02\x03\n"));
  });
  add("MetaImage naming a missing data file", [](auto &d) {
    return extract(d, metaImage(d, "m.mhd", "8 8 8", "MET_FLOAT", "missing.raw"));
  });
  add("MetaImage whose data file is a directory", [](auto &d) {
    fs::create_directory(d / "data.raw");
    return extract(d, metaImage(d, "dir.mhd", "8 8 8", "MET_FLOAT", "data.raw"));
  });
  add("MetaImage with a short data file", [](auto &d) {
    d.write("short.raw", std::string(100, '\0'));
    return extract(d, metaImage(d, "s.mhd", "8 8 8", "MET_FLOAT", "short.raw"));
  });
  add("MetaImage whose channel count wraps 32 bits", [](auto &d) {
    // 4294967296 is 2^32 and turns into 0 in a 32-bit count. The 2048 bytes behind the header are
    // the right amount for one channel, so the channel count is the one thing wrong.
    return extract(d, d.write("ch.mha",
                              "ObjectType = Image\nNDims = 3\nDimSize = 8 8 8\n"
                              "ElementNumberOfChannels = 4294967296\n"
                              "ElementType = MET_FLOAT\nElementDataFile = LOCAL\n" +
                                  std::string(8 * 8 * 8 * 4, '\0')));
  });
  add("MetaImage with a non-finite direction", [](auto &d) {
    std::string bytes = validImage(d, "v.mha");
    // The text being replaced is 23 characters long. It has to be present: with npos as the
    // position, replace throws std::out_of_range.
    const auto at = bytes.find("TransformMatrix = 1 0 0");
    bytes.replace(at, 23, "TransformMatrix = nan 0 0");
    return extract(d, d.write("nan.mha", bytes));
  });
  add("MetaImage claiming 2147483647 axes", [](auto &d) {
    return extract(d, d.write("ndims.mha",
                              "ObjectType = Image\nNDims = 2147483647\n"
                              "ElementType = MET_FLOAT\nElementDataFile = LOCAL\n"));
  });
  add("compressed MetaImage cut short", [](auto &d) {
    writeImage<float, 3>(
        d / "z.mha", {{8, 8, 8}}, [](const Index3 &i) { return i[0] * i[1]; }, Geometry<3>(),
        fixtures::Compression::Deflate);
    const std::string bytes = bytesOf(d / "z.mha");
    return extract(d, d.write("cut.mha", bytes.substr(0, bytes.size() - 20)));
  });
  add("MetaImage list of slices with a slice cut short", [](auto &d) {
    // One 8 x 8 slice of floats takes 256 bytes. s0.raw is complete and s1.raw is a single byte
    // short, so the shortage lies in the last slice.
    d.write("s0.raw", std::string(64 * 4, '\1'));
    d.write("s1.raw", std::string(64 * 4 - 1, '\1'));
    return extract(d, d.write("list.mhd",
                              "ObjectType = Image\nNDims = 3\nDimSize = 8 8 2\n"
                              "ElementType = MET_FLOAT\nElementDataFile = LIST\n"
                              "s0.raw\ns1.raw\n"));
  });
  add("VTK voxels cut short", [](auto &d) {
    const std::string bytes = validImage(d, "v.vtk");
    return extract(d, d.write("cut.vtk", bytes.substr(0, bytes.size() - 100)));
  });
  add("VTK claiming a huge component count", [](auto &d) {
    // 2147483647 components at 512 points of 4 bytes would need about 4.4 * 10^12 bytes; the 2048
    // supplied cover one component.
    return extract(d, d.write("comp.vtk",
                              "# vtk DataFile Version 3.0\nx\nBINARY\n"
                              "DATASET STRUCTURED_POINTS\nDIMENSIONS 8 8 8\n"
                              "POINT_DATA 512\nSCALARS s float 2147483647\n"
                              "LOOKUP_TABLE default\n" +
                                  std::string(2048, '\0')));
  });
  add("multi-page TIFF cut short", [](auto &d) {
    writeImage<unsigned short, 3>(d / "v.tif", {{8, 8, 8}},
                                  [](const Index3 &i) { return i[0] + i[2]; });
    const std::string bytes = bytesOf(d / "v.tif");
    return extract(d, d.write("cut.tif", bytes.substr(0, bytes.size() / 2)));
  });
  add("NIfTI orientation of huge values", [](auto &d) {
    return extract(d, niftiWith(d, "orient.nii", [](std::string &b) {
                     patch<std::int16_t>(b, nifti::kSformCode, 1);
                     // Three rows of four floats. 3.0e38 is just under the float maximum of about
                     // 3.4e38, so each entry is finite, while squaring one or adding two overflows
                     // a float.
                     for (int k = 0; k < 12; ++k) patch<float>(b, nifti::kSrow + 4 * k, 3.0e38f);
                   }));
  });
  add("NIfTI spacing that is not a number", [](auto &d) {
    return extract(d, niftiWith(d, "nan.nii", [](std::string &b) {
                     patch<float>(b, nifti::kPixdim + 4, std::nanf(""));
                   }));
  });
  add("empty PNG in 2-D", [](auto &d) {
    return std::vector<std::string>{"Extract", "2",
                                    d.write("info.txt", d.write("e.png", "") + " " + d / "out.nii"),
                                    d.write("r2.txt", "0 0 2 2\n")};
  });
  add("image path naming a directory", [](auto &d) {
    fs::create_directory(d / "folder.nii");
    return extract(d, d / "folder.nii");
  });
  add("image file of an unknown format", [](auto &d) { return extract(d, d.write("x.xyz", "x")); });

  // Lists naming directories, and list entries naming directories.
  add("Bounding list that is a directory",
      [](auto &d) {
        return std::vector<std::string>{"Bounding", "3", (d / ""),     "0.5",
                                        "1.5",      "1", d / "out.txt"};
      },
      {"out.txt"});
  add("Bounding list naming a directory",
      [](auto &d) {
        return std::vector<std::string>{"Bounding",   "3",   d.write("labels.txt", (d / "") + "\n"),
                                        "0.5",        "1.5", "1",
                                        d / "out.txt"};
      },
      {"out.txt"});
  add("Extract list that is a directory", [](auto &d) {
    return std::vector<std::string>{"Extract", "3", (d / ""), region(d)};
  });
  add(
      "SubSel image list that is a directory",
      [](auto &d) { return subSel(d, (d / ""), d.write("labels.txt", "a\n")); }, kSubSelOutputs);
  add(
      "SubSel label list that is a directory",
      [](auto &d) { return subSel(d, d.write("images.txt", "a\n"), (d / "")); }, kSubSelOutputs);
  add(
      "SubSel image list naming a directory",
      [](auto &d) {
        return subSel(d, d.write("images.txt", (d / "") + "\n"), d.write("labels.txt", "a\n"));
      },
      kSubSelOutputs);
  add(
      "SubSel target that is an empty file",
      [](auto &d) {
        // The image list names target.nii, which subSel writes and leaves in place. Just the
        // target argument is then pointed at an empty file, so the listed image stays readable.
        std::vector<std::string> arguments =
            subSel(d, d.write("images.txt", d / "target.nii"), d.write("labels.txt", "a\n"));
        arguments[4] = d.write("empty.nii", "");
        return arguments;
      },
      kSubSelOutputs);

  // Garbage region files, for Extract and Fill.
  for (const auto &text : std::vector<std::pair<const char *, std::string>>{
           {"empty region file", ""},
           {"region file of words", "start here and go on\n"},
           {"region file of binary bytes", std::string("\x7f"
                                                       "ELF\x02\x01\x01\0\0\0",
                                                       10)},
           {"region file with too few numbers", "0 0 0 2 2\n"},
           {"region file with a negative size", "0 0 0 2 -2 2\n"},
           {"region file with a zero size", "0 0 0 2 0 2\n"},
           {"region file with a number beyond 64 bits", "0 0 0 99999999999999999999 2 2\n"},
           {"region file with the largest start and size",
            "9223372036854775807 0 0 9223372036854775807 2 2\n"},
           {"region file with the smallest start", "-9223372036854775808 0 0 2 2 2\n"},
           {"region file with a fraction", "0.5 0 0 2 2 2\n"},
       }) {
    // Copied so that the lambdas, which run after the loop has ended, own their text. The binary
    // text was built with an explicit length of 10, which keeps its zero bytes.
    const std::string regionText = text.second;
    cases.push_back({text.first,
                     [regionText](auto &d) { return extractWithRegionText(d, regionText); },
                     kExtractOutput});
    cases.push_back({text.first,
                     [regionText](auto &d) { return fillWithRegionText(d, regionText); },
                     kExtractOutput});
  }
  add("region file that is a directory", [](auto &d) {
    validImage(d, "in.nii");
    return std::vector<std::string>{"Fill",       "3",      d / "in.nii",
                                    d / "in.nii", (d / ""), d / "out.nii"};
  });

  // A BioRad header of no slices: ITK's reader gives an image without voxels.
  add("BioRad file without slices", [](auto &d) {
    // 76 header bytes and room for one 8 x 8 slice of bytes, all zero until the fields are set.
    // The pairs below are offset and 16-bit value; the slice count at offset 4 is 0 although voxel
    // bytes follow.
    std::string bytes(76 + 64, '\0');
    for (const auto &field : std::vector<std::pair<std::size_t, std::uint16_t>>{
             {0, 8}, {2, 8}, {4, 0}, {8, 255}, {14, 1}, {54, 12345}, {58, 255}, {64, 1}}) {
      patch(bytes, field.first, field.second);
    }
    patch(bytes, 66, 1.0f);  // magnification
    return extract(d, d.write("empty.pic", bytes));
  });

  // A DICOM file on which ITK's GDCM reader aborts: the reading process
  // ends, the tool reports it.
  add("DICOM that aborts its reader", [](auto &d) {
    fs::copy_file(testDataPath("gdcm_abort.dcm"), d / "abort.dcm");
    return extract(d, d / "abort.dcm");
  });

  // Writes cut short by a file-size limit: no partial file may remain.
  for (const char *name : {"out.nii", "out.nii.gz", "out.mha", "out.mhd", "out.hdr", "out.nrrd",
                           "out.gipl", "out.mrc", "out.spr", "out.h5", "out.mnc"}) {
    const std::string output = name;
    std::vector<std::string> absent{output};
    // These formats keep header and voxels in two files, so the partner file must be gone as well.
    if (output == "out.mhd") absent.push_back("out.raw");
    if (output == "out.hdr") absent.push_back("out.img");
    if (output == "out.spr") absent.push_back("out.sdt");
    cases.push_back(
        {"Fill output cut short",
         [output](auto &d) {
           // The test process writes the reference itself, outside the limit, which binds the
           // child. The 64000 floats take 256000 bytes against a limit of 100000. The values are
           // scrambled over 0 to 65535 because a smooth ramp could compress below the limit in
           // out.nii.gz, and that write would then succeed.
           writeImage<float, 3>(d / "ref.mha", {{40, 40, 40}}, [](const Index3 &i) {
             return static_cast<double>(
                 ((i[0] * 73856093) ^ (i[1] * 19349663) ^ (i[2] * 83492791)) & 0xffff);
           });
           return std::vector<std::string>{
               "Fill",    "3", d / "ref.mha", d / "ref.mha", d.write("r.txt", "0 0 0 40 40 40\n"),
               d / output};
         },
         absent, 100000});
  }
  add(
      "Bounding region file cut short",
      [](auto &d) {
        // The region file holds six numbers, each followed by a space, and a newline, so at least
        // 13 bytes; the limit of 6 stops it partway.
        writeImage<float, 3>(d / "labels.nii", {{8, 8, 8}},
                             [](const Index3 &i) { return i[0] > 2; });
        return std::vector<std::string>{
            "Bounding", "3", d.write("l.txt", d / "labels.nii"), "0.5", "1.5", "1", d / "out.txt"};
      },
      {"out.txt"}, 6);
  // The label list fails after the image list was written: both must go.
  const std::string longLabel = "label-" + std::string(200, 'x') + ".nii";
  // 150 bytes have room for the target's path as long as the temporary directory's own path is
  // short, but not for the label's path, whose file name alone has 210 characters.
  cases.push_back({"SubSel label list cut short after the image list",
                   [longLabel](auto &d) {
                     validImage(d, "target.nii");
                     return std::vector<std::string>{"SubSel",
                                                     "3",
                                                     d.write("images.txt", d / "target.nii"),
                                                     d.write("labels.txt", d / longLabel),
                                                     d / "target.nii",
                                                     "1",
                                                     d / "chosen_images.txt",
                                                     d / "chosen_labels.txt"};
                   },
                   kSubSelOutputs, 150});
  return cases;
}

TEST(BadInputCorpus, EveryCaseEndsWithAMessageAndStatusOneAndNoOutput) {
  const auto cases = corpus();
  std::size_t crashed = 0;
  for (const auto &c : cases) {
    // A new directory per case lets cases reuse names such as out.nii and keeps the leftovers of
    // one from being counted against the next.
    TempDirectory dir;
    const auto arguments = c.command(dir);
    RunOptions options;
    options.timeLimitSeconds = kCaseTimeLimitSeconds;
    options.fileSizeLimit = c.fileSizeLimit;
    const auto result = runAtlasprep(arguments, options);
    // Feeds the summary count; the expectations below decide the result. AddressSanitizer and its
    // relatives name themselves in their reports, while UndefinedBehaviorSanitizer prints "runtime
    // error", hence two searches. A missing message or a leftover file fails the test without
    // raising the count.
    const bool clean = result.status == 1 && !result.timedOut &&
                       result.err.find("Sanitizer") == std::string::npos &&
                       result.err.find("runtime error") == std::string::npos;
    if (!clean) ++crashed;
    EXPECT_FALSE(result.timedOut) << c.name;
    EXPECT_EQ(result.status, 1) << c.name << "\n" << result.err;
    EXPECT_FALSE(result.err.empty()) << c.name;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << c.name << "\n" << result.err;
    for (const auto &name : c.absentOutputs) {
      EXPECT_FALSE(fs::exists(dir / name)) << c.name << ": " << name << " was left behind";
    }
    // rfind with position 0 can match at the start of the name alone, so this is a prefix test. It
    // covers the directory's direct entries, not the contents of subfolders.
    for (const auto &entry : fs::directory_iterator(dir / "")) {
      EXPECT_EQ(entry.path().filename().string().rfind(".atlasprep-partial-", 0), std::string::npos)
          << c.name << ": staging folder left behind";
    }
  }
  std::cout << "bad inputs tried: " << cases.size() << ", crashed or hung: " << crashed << "\n";
}

}  // namespace
