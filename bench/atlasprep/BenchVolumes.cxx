// Benchmark helper for atlasprep.
//
//   atlasprep_bench_volumes generate DIR
//     writes DIR/volume.nii (256^3 float) and DIR/label00.nii .. label19.nii
//     (256^3 uint8 label maps: blobs of labels 1..5 at slightly different
//     places), all uncompressed.
//   atlasprep_bench_volumes bounding-parts LOW HIGH MAP...
//     reads each map as Bounding does and times the two parts separately:
//     ITK's read of the file, and the scan of its voxels for the box.
#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkImageRegionIteratorWithIndex.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LabelBox.h"

namespace {

// Builds test volumes from formulas and times how a bounding box is found in label maps. The two
// modes are separate runs that meet only through files: one writes the cubes, the other reads
// whatever maps the command line names. The random generator is not seeded, so repeated runs with
// the same C library give the same voxels.
constexpr unsigned kDimension = 3;
constexpr itk::SizeValueType kEdge = 256;
constexpr int kLabelMaps = 20;
constexpr int kLabels = 5;

using FloatImage = itk::Image<float, kDimension>;
using LabelImage = itk::Image<unsigned char, kDimension>;

// Allocate leaves the voxels unset, so a caller has to write every one, as both loops of generate
// do.
template <typename TImage>
typename TImage::Pointer allocateCube() {
  auto image = TImage::New();
  typename TImage::SizeType size;
  size.Fill(kEdge);
  image->SetRegions(typename TImage::RegionType(size));
  image->Allocate();
  return image;
}

template <typename TImage>
void write(const TImage *image, const std::string &path) {
  auto writer = itk::ImageFileWriter<TImage>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  // Nothing reaches the disk until Update runs the pipeline.
  writer->Update();
}

void generate(const std::string &dir) {
  auto volume = allocateCube<FloatImage>();
  itk::ImageRegionIteratorWithIndex<FloatImage> v(volume, volume->GetLargestPossibleRegion());
  for (; !v.IsAtEnd(); ++v) {
    const auto &i = v.GetIndex();
    // A smooth wave, a ramp along the last axis and whole-number noise from 0 to 15 add up to
    // values between 50 and 100 + 50 + 76.5 + 15 = 241.5.
    v.Set(static_cast<float>(100.0 + 50.0 * std::sin(i[0] / 9.0) * std::cos(i[1] / 13.0) +
                             0.3 * i[2] + (std::rand() % 16)));
  }
  write(volume.GetPointer(), dir + "/volume.nii");
  for (int map = 0; map < kLabelMaps; ++map) {
    auto labels = allocateCube<LabelImage>();
    itk::ImageRegionIteratorWithIndex<LabelImage> l(labels, labels->GetLargestPossibleRegion());
    // The centre cycles through 126 to 130 and the radius through 70 to 76. As 5 and 7 share no
    // factor, no two of the 20 maps get the same pair.
    const double centre = 128.0 + (map % 5) - 2.0;
    const double radius = 70.0 + map % 7;
    for (; !l.IsAtEnd(); ++l) {
      const auto &i = l.GetIndex();
      const double dx = (i[0] - centre) / radius;
      const double dy = (i[1] - centre) / (radius * 1.2);
      const double dz = (i[2] - centre + 4.0) / (radius * 0.9);
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The blob is cut into five nested shells: r = 0.5 gives 1 + 2 = label 3. The strict test
      // keeps r = 1 from producing a label 6.
      l.Set(r < 1.0 ? static_cast<unsigned char>(1 + static_cast<int>(r * kLabels)) : 0);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/label%02d.nii", map);
    write(labels.GetPointer(), dir + name);
  }
}

void boundingParts(float low, float high, const std::vector<std::string> &maps) {
  using Clock = std::chrono::steady_clock;
  double readSeconds = 0.0;
  double scanSeconds = 0.0;
  // The same box goes through the scan of every map and is printed once at the end.
  atlasprep::LabelBox box(kDimension);
  for (const auto &path : maps) {
    const auto start = Clock::now();
    // A new reader for each map makes the allocation of its buffer part of the read time. So is
    // the conversion of the stored voxels to float.
    auto reader = itk::ImageFileReader<FloatImage>::New();
    reader->SetFileName(path);
    reader->Update();
    const auto read = Clock::now();
    const auto &region = reader->GetOutput()->GetBufferedRegion();
    // These copies fall after the read timestamp and count as scan time, but with three elements
    // each they hardly weigh against the voxels.
    std::vector<std::int64_t> index(region.GetIndex().begin(), region.GetIndex().end());
    std::vector<std::uint64_t> size(region.GetSize().begin(), region.GetSize().end());
    box.scan(reader->GetOutput()->GetBufferPointer(), index, size, low, high);
    const auto scanned = Clock::now();
    readSeconds += std::chrono::duration<double>(read - start).count();
    scanSeconds += std::chrono::duration<double>(scanned - read).count();
  }
  std::printf("read %.3f s  scan %.3f s  scan/read %.2f  box %s", readSeconds, scanSeconds,
              scanSeconds / readSeconds, box.line().c_str());
}

}  // namespace

int main(int argc, char *argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 3) {
    generate(argv[2]);
    return 0;
  }
  // Program, mode, LOW, HIGH and one map make five arguments, so at least one file is read before
  // the two times are divided.
  if (mode == "bounding-parts" && argc > 4) {
    boundingParts(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr),
                  std::vector<std::string>(argv + 4, argv + argc));
    return 0;
  }
  std::fprintf(stderr, "usage: %s generate DIR | bounding-parts LOW HIGH MAP...\n", argv[0]);
  return 1;
}
