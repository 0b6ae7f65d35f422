// atlasprep front end: prints the usage text, dispatches on (command word,
// dimension) to one of the command handlers and turns the outcome into the
// process status (0 after a complete command, 1 otherwise).
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>

#include "Commands.h"
#include "NumberText.h"

namespace {

using Handler = int (*)(int, char **);

struct Command {
  const char *word;
  int dimension;
  Handler handler;
};

const Command kCommands[] = {
    {"Bounding", 2, &atlasprep::ComputeBoundingBox<2>},
    {"Extract", 2, &atlasprep::ExtractVolume<2>},
    {"Fill", 2, &atlasprep::FillVolume<2>},
    {"Bounding", 3, &atlasprep::ComputeBoundingBox<3>},
    {"SubSel", 3, &atlasprep::SubjectSelection<3>},
    {"Extract", 3, &atlasprep::ExtractVolume<3>},
    {"Fill", 3, &atlasprep::FillVolume<3>},
};

constexpr int kStatusSuccess = 0;
constexpr int kStatusFailure = 1;
constexpr int kFirstHandlerArgument = 2;  // handlers start at the dimension word

void printUsage(const char *program) {
  std::cout << "Useage:\n";
  std::cout << "Compute the bounding box from a list of labelmaps:\n";
  std::cout << program
            << " Bounding imageDimension LabelFileListText LowThreshold HighThreshold "
               "SpaceExtension RegionOutText"
            << std::endl;
  std::cout << "\nExtract a subvolume from a list of images:\n";
  std::cout << program << " Extract imageDimension ImageFileInfo RegionUsedText\n";
  std::cout << "\nFill a subvolume to reference image:\n";
  std::cout << program
            << " Fill imageDimension VolumeImageFile ReferenceImageFile RegionUsedText "
               "OutImageFile\n";
  std::cout << "\nSelect optimal subjects from a library:\n";
  std::cout << program
            << " SubSel ImageListText LabelListText TargetImageName NumSelect "
               "OutImageListText OutLabelListText\n";
}

}  // namespace

int main(int argc, char *argv[]) {
  // A write beyond the file-size limit then fails like one on a full disk
  // and is reported, instead of killing the tool halfway through.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc <= kFirstHandlerArgument) {
    printUsage(argc > 0 ? argv[0] : "");
    return kStatusFailure;
  }
  const char *word = argv[1];
  const int dimension = atlasprep::wordToInt(argv[2]);
  if (dimension != 2 && dimension != 3) {
    std::cerr << "Dimension didnot support!\n";
    return kStatusFailure;
  }
  for (const Command &command : kCommands) {
    if (command.dimension == dimension && std::strcmp(command.word, word) == 0) {
      try {
        const int result =
            command.handler(argc - kFirstHandlerArgument, argv + kFirstHandlerArgument);
        return result == atlasprep::kCommandComplete ? kStatusSuccess : kStatusFailure;
      } catch (const std::exception &error) {
        // The handlers report every failure they expect; this is the last guard.
        std::cerr << "The command stopped: " << error.what() << "\n";
        return kStatusFailure;
      }
    }
  }
  std::cerr << "Method didnot support!\n";
  return kStatusFailure;
}
