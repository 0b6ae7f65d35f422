// Fill: pastes a volume into the grid of a reference image at the place of a
// region file's region, in raster order (axis 0 fastest), and sets every other
// voxel to 0. The output keeps the reference's geometry; the volume's geometry
// is not used, only the order of its voxels.
#include <itkImageScanlineIterator.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "Commands.h"
#include "ImageFile.h"
#include "ImageGeometry.h"
#include "RegionFile.h"

namespace atlasprep {

namespace {

constexpr int kFillArgumentCount = 5;
constexpr float kOutsideValue = 0.0f;

}  // namespace

template <unsigned D>
int FillVolume(int argc, char *argv[]) {
  if (argc != kFillArgumentCount) {
    std::cerr << kParameterMissedMessage;
    return kCommandFailed;
  }
  const std::string volumePath = argv[1];
  const std::string referencePath = argv[2];
  const std::string regionPath = argv[3];
  const std::string outputPath = argv[4];

  Region region;
  const RegionFileStatus regionStatus = readRegionFile(regionPath, D, region);
  if (regionStatus != RegionFileStatus::kOk) {
    std::cerr << regionFileProblem(regionStatus, regionPath, D);
    return kCommandFailed;
  }
  const auto volume = readCommandImage<D>(volumePath, ImageRole::kMask);
  if (!volume) return kCommandFailed;
  // The reference, whose voxels are replaced.
  const auto output =
      readCommandImage<D>(referencePath, ImageRole::kMask, voxelBytes<D>(volume.GetPointer()));
  if (!output) return kCommandFailed;
  if (!regionInsideImageRegion(region, output->GetBufferedRegion())) {
    std::cerr << "Region " << describeRegion(region)
              << " is not inside reference image file : " << referencePath << "!\n";
    return kCommandFailed;
  }
  const std::uint64_t regionVoxels = regionVoxelCount(region);
  const std::uint64_t volumeVoxels = volume->GetBufferedRegion().GetNumberOfPixels();
  if (volumeVoxels < regionVoxels) {
    std::cerr << "Volume image file : " << volumePath << " holds " << volumeVoxels
              << " voxels, fewer than the " << regionVoxels << " of the region!\n";
    return kCommandFailed;
  }

  output->FillBuffer(kOutsideValue);
  // Rows of the output region are contiguous; the volume is consumed in
  // raster order, one row's worth of voxels at a time.
  const float *source = volume->GetBufferPointer();
  const auto rowLength = static_cast<std::size_t>(region.size[0]);
  itk::ImageScanlineIterator<FloatImage<D>> row(output, toImageRegion<D>(region));
  for (; !row.IsAtEnd(); row.NextLine()) {
    std::copy_n(source, rowLength, &row.Value());
    source += rowLength;
  }

  InputFiles inputs;
  inputs.addRead(volumePath);
  inputs.addRead(referencePath);
  try {
    writeFloatImage<D>(output, outputPath, inputs);
  } catch (const std::exception &error) {
    std::cerr << "Problem write image file : " << outputPath << "!\n" << failureText(error) << "\n";
    return kCommandFailed;
  }
  return kCommandComplete;
}

template int FillVolume<2>(int, char **);
template int FillVolume<3>(int, char **);

}  // namespace atlasprep
