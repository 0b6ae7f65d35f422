// Extract: crops each input of an image-info list (pairs of input and output
// paths) to the region of a region file and writes the crop with float pixels.
// The crop keeps spacing and direction; its origin is the physical point of
// the region's start in the input.
#include <itkExtractImageFilter.h>

#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageFile.h"
#include "ImageGeometry.h"
#include "ListFile.h"
#include "RegionFile.h"

namespace atlasprep {

namespace {

constexpr int kExtractArgumentCount = 3;

void reportRegionRefused(const Region &region, const std::string &path) {
  std::cerr << "Region " << describeRegion(region) << " is not inside image file : " << path
            << "!\n";
}

}  // namespace

template <unsigned D>
int ExtractVolume(int argc, char *argv[]) {
  if (argc != kExtractArgumentCount) {
    std::cerr << kParameterMissedMessage;
    return kCommandFailed;
  }
  const std::string listPath = argv[1];
  const std::string regionPath = argv[2];

  std::vector<std::string> tokens;
  if (!readListWhileReadable(listPath, tokens)) {
    std::cerr << listFileProblem(listPath);
    return kCommandFailed;
  }
  Region region;
  const RegionFileStatus regionStatus = readRegionFile(regionPath, D, region);
  if (regionStatus != RegionFileStatus::kOk) {
    std::cerr << regionFileProblem(regionStatus, regionPath, D);
    return kCommandFailed;
  }

  // Every input is registered before the first crop is written, so that no
  // crop replaces an input of a later pair.
  InputFiles inputs;
  for (std::size_t pair = 0; pair + 1 < tokens.size(); pair += 2) inputs.add(tokens[pair]);

  using ExtractType = itk::ExtractImageFilter<FloatImage<D>, FloatImage<D>>;
  for (std::size_t pair = 0; pair + 1 < tokens.size(); pair += 2) {
    const std::string &inputPath = tokens[pair];
    const std::string &outputPath = tokens[pair + 1];
    const auto image = readCommandImage<D>(inputPath, ImageRole::kMask);
    if (!image) return kCommandFailed;
    inputs.markRead(inputPath);
    // Checked here because ITK's own check adds sizes as signed values and can
    // pass a region that then reads outside the image.
    if (!regionInsideImageRegion(region, image->GetLargestPossibleRegion())) {
      reportRegionRefused(region, inputPath);
      return kCommandFailed;
    }
    // The crop is held beside the image, and read back whole once written.
    const std::uint64_t cropBytes = regionVoxelCount(region) * sizeof(float);
    if (voxelBytes<D>(image.GetPointer()) + 2 * cropBytes > machineMemoryBytes()) {
      std::cerr << "Problem write image file : " << outputPath << "!\n"
                << "The image, its crop and the check of the written crop would take more "
                   "than this machine's memory\n";
      return kCommandFailed;
    }
    auto extract = ExtractType::New();
    extract->SetInput(image);
    extract->SetExtractionRegion(toImageRegion<D>(region));
    try {
      extract->Update();
    } catch (const std::exception &error) {
      reportRegionRefused(region, inputPath);
      std::cerr << failureText(error) << "\n";
      return kCommandFailed;
    }
    try {
      writeFloatImage<D>(extract->GetOutput(), outputPath, inputs);
    } catch (const std::exception &error) {
      std::cerr << "Problem write image file : " << outputPath << "!\n"
                << failureText(error) << "\n";
      return kCommandFailed;
    }
  }
  return kCommandComplete;
}

template int ExtractVolume<2>(int, char **);
template int ExtractVolume<3>(int, char **);

}  // namespace atlasprep
