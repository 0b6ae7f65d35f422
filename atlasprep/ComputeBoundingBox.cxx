// Bounding: the box of voxel indices holding every voxel with
// LowThreshold < value < HighThreshold in a list of label maps (2-D or 3-D),
// widened by a margin and written as a region file.
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageFile.h"
#include "ImageGeometry.h"
#include "LabelBox.h"
#include "ListFile.h"
#include "NumberText.h"
#include "TextOutputFile.h"

namespace atlasprep {

namespace {

// Reads a list of label maps and grows one box over all of them, then widens it by the margin and
// writes it as a single region line. Maps are read one after another, and the first that cannot be
// read ends the run before any region is written. Messages go to standard error, progress to
// standard output.
constexpr int kBoundingArgumentCount = 6;

}  // namespace

template <unsigned D>
int ComputeBoundingBox(int argc, char *argv[]) {
  // Element 0 is the dimension word, so six elements mean five parameters.
  if (argc != kBoundingArgumentCount) {
    std::cerr << kParameterMissedMessage;
    return kCommandFailed;
  }
  const std::string listPath = argv[1];
  const float lowThreshold = wordToFloat(argv[2]);
  const float highThreshold = wordToFloat(argv[3]);
  const int margin = wordToInt(argv[4]);
  const std::string regionPath = argv[5];

  std::vector<std::string> labelPaths;
  if (!readListUntilEnd(listPath, &std::cout, labelPaths)) {
    std::cerr << listFileProblem(listPath);
    return kCommandFailed;
  }

  // Declared outside the loop because each scan adds to the same box; a box per map would lose the
  // earlier maps.
  LabelBox box(D);
  InputFiles inputs;
  for (std::size_t i = 0; i < labelPaths.size(); ++i) {
    std::cout << "Process:" << i << "/" << labelPaths.size() << std::endl;
    const auto labelMap = readCommandImage<D>(labelPaths[i], ImageRole::kMask);
    if (!labelMap) return kCommandFailed;
    inputs.addRead(labelPaths[i]);
    const auto &buffered = labelMap->GetBufferedRegion();
    box.scan(labelMap->GetBufferPointer(), regionStart(buffered), regionSize(buffered),
             lowThreshold, highThreshold);
    std::cout << box.line();
  }

  // Only a warning: the start values are still widened and written, and the run can complete.
  if (!box.anyCounted()) {
    std::cerr << "Warning: no voxel lay between the thresholds " << lowThreshold << " and "
              << highThreshold << "; the region holds the box's start values\n";
  }
  Region region;
  if (!box.widened(margin, region)) {
    std::cerr << "Bounding box widened by " << margin
              << " leaves the 32-bit index range of region files!\n";
    return kCommandFailed;
  }
  TextOutputFile regionFile(regionPath);
  if (!regionFile.write(formatRegionLine(region))) {
    std::cerr << "Problem writing region file : " << regionPath << "!\n";
    return kCommandFailed;
  }
  // The region counts as written only once commit returns an empty problem text; a successful
  // write alone is not enough.
  const std::string problem = regionFile.commit(inputs);
  if (!problem.empty()) {
    std::cerr << "Problem writing region file : " << regionPath << "!\n" << problem << "\n";
    return kCommandFailed;
  }
  return kCommandComplete;
}

// The template body is visible only in this source file, so other files can link only to the
// dimensions instantiated here.
template int ComputeBoundingBox<2>(int, char **);
template int ComputeBoundingBox<3>(int, char **);

}  // namespace atlasprep
