// Benchmark of the forest engine: trains on a dataset (optionally on the
// training part of its split file), predicts the test part (or the training
// cases), and prints wall time and peak resident memory of each phase, plus
// the OOB and test error as a sanity figure.
//
//   forest_bench <dataset stem> [--split FILE] [--ntree N] [--mtry M]
//                [--nodesize K] [--no-replace] [--sampsize S] [--importance]
//                [--local-importance] [--proximity] [--unsupervised]
//                [--clock SECONDS]
//
// --clock fixes the calendar second the training call seeds from, so that a
// run can be repeated exactly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "forest_harness.h"
#include "training_clock.h"

namespace {

// Resets the peak resident size of this process (Linux), so that each phase
// reports its own peak.
void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Peak resident size in MiB since the last reset (VmHWM).
double peakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0.0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1.0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::time_t fixedSecond = 0;
std::time_t fixedClock(std::time_t *out) {
  if (out != nullptr) *out = fixedSecond;
  return fixedSecond;
}

// Size of the forest model arrays of a trained forest, in MiB.
double forestArraysMiB(const harness::TrainedForest &f) {
  const double ints = f.nodestatus.size() + f.bestvar.size() + f.treemap.size() +
                      f.nodeclass.size() + f.ndbigtree.size();
  return (ints * sizeof(int) + f.xbestsplit.size() * sizeof(double)) / (1024.0 * 1024.0);
}

int usage() {
  std::fprintf(stderr,
               "usage: forest_bench <dataset stem> [--split FILE] [--ntree N] [--mtry M]\n"
               "                    [--nodesize K] [--no-replace] [--sampsize S] [--importance]\n"
               "                    [--local-importance] [--proximity] [--unsupervised]\n"
               "                    [--clock SECONDS]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  harness::TrainOptions options;
  std::string splitFile;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--split" && hasValue) {
      splitFile = argv[++i];
    } else if (flag == "--ntree" && hasValue) {
      options.ntree = std::atoi(argv[++i]);
    } else if (flag == "--mtry" && hasValue) {
      options.mtry = std::atoi(argv[++i]);
    } else if (flag == "--nodesize" && hasValue) {
      options.nodesize = std::atoi(argv[++i]);
    } else if (flag == "--no-replace") {
      options.replace = false;
    } else if (flag == "--sampsize" && hasValue) {
      options.sampsize = {std::atoi(argv[++i])};
    } else if (flag == "--importance") {
      options.importance = true;
    } else if (flag == "--local-importance") {
      options.importance = true;
      options.localImportance = true;
    } else if (flag == "--unsupervised") {
      options.addClass = true;
    } else if (flag == "--clock" && hasValue) {
      fixedSecond = static_cast<std::time_t>(std::atoll(argv[++i]));
      engine::trainingClock = &fixedClock;
    } else if (flag == "--proximity") {
      options.proximity = true;
    } else {
      return usage();
    }
  }

  try {
    const harness::Dataset all = harness::loadDataset(argv[1]);
    harness::Dataset train = all;
    harness::Dataset test = all;
    if (!splitFile.empty()) harness::splitCases(all, harness::readRowList(splitFile), train, test);

    resetPeakMemory();
    const auto trainStart = std::chrono::steady_clock::now();
    const harness::TrainedForest forest = harness::trainForest(train, options);
    const double trainSeconds = secondsSince(trainStart);
    const double trainPeak = peakMemoryMiB();

    resetPeakMemory();
    const auto predictStart = std::chrono::steady_clock::now();
    const harness::Prediction prediction = harness::predictForest(forest, test);
    const double predictSeconds = secondsSince(predictStart);
    const double predictPeak = peakMemoryMiB();

    int wrong = 0;
    for (int n = 0; n < test.ncase; ++n) wrong += prediction.jet[n] != test.cl[n] ? 1 : 0;
    const double oobError = forest.errtr[(forest.nclass + 1) * (forest.ntree - 1)];
    std::printf("dataset %s: %d training cases, %d variables, %d classes; %d predicted\n", argv[1],
                train.ncase, train.mdim, train.nclass, test.ncase);
    std::printf("ntree %d, mtry %d, nodesize %d\n", options.ntree,
                options.mtry > 0 ? options.mtry : -1, options.nodesize);
    std::printf("train:   %8.3f s  peak RSS %8.1f MiB  OOB error %.4f\n", trainSeconds, trainPeak,
                oobError);
    std::printf("predict: %8.3f s  peak RSS %8.1f MiB  error %.4f\n", predictSeconds, predictPeak,
                test.ncase > 0 ? static_cast<double>(wrong) / test.ncase : 0.0);
    std::printf("forest arrays (resident during prediction): %.1f MiB, node capacity %d\n",
                forestArraysMiB(forest), forest.nrnodes);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "forest_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
