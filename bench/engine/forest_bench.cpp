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
#include <string>

#include "bench_support.h"
#include "forest_harness.h"
#include "training_clock.h"

namespace {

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
  const std::string wrong =
      bench::Options()
          .value("--split", splitFile)
          .value("--ntree", options.ntree)
          .value("--mtry", options.mtry)
          .value("--nodesize", options.nodesize)
          .bare("--no-replace", [&] { options.replace = false; })
          .valued("--sampsize", [&](const char *size) { options.sampsize = {std::atoi(size)}; })
          .bare("--importance", [&] { options.importance = true; })
          .bare("--local-importance",
                [&] {
                  options.importance = true;
                  options.localImportance = true;
                })
          .bare("--unsupervised", [&] { options.addClass = true; })
          .valued("--clock",
                  [](const char *second) {
                    fixedSecond = static_cast<std::time_t>(std::atoll(second));
                    engine::trainingClock = &fixedClock;
                  })
          .bare("--proximity", [&] { options.proximity = true; })
          .parse(argc, argv, 2);
  if (!wrong.empty()) return usage();

  try {
    const harness::Dataset all = harness::loadDataset(argv[1]);
    harness::Dataset train = all;
    harness::Dataset test = all;
    if (!splitFile.empty()) harness::splitCases(all, harness::readRowList(splitFile), train, test);

    bench::resetPeakMemory();
    const auto trainStart = std::chrono::steady_clock::now();
    const harness::TrainedForest forest = harness::trainForest(train, options);
    const double trainSeconds = bench::secondsSince(trainStart);
    const double trainPeak = bench::statusMiB("VmHWM:");

    bench::resetPeakMemory();
    const auto predictStart = std::chrono::steady_clock::now();
    const harness::Prediction prediction = harness::predictForest(forest, test);
    const double predictSeconds = bench::secondsSince(predictStart);
    const double predictPeak = bench::statusMiB("VmHWM:");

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
