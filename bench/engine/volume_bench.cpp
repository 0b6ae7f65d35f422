// Prediction of a whole volume in bounded memory: trains a forest on a few
// thousand synthetic cases (p uniform variables, K classes cut from a noisy
// score of five of them, the recipe of wide_bench), then classifies N more
// cases into result arrays taken fresh from the C allocator, as a module
// hands them over, and prints the time and what the process held: the
// cases, the forest, the result arrays, and the peak resident size above
// them, which is what the prediction itself took.
//
//   volume_bench [--cases N] [--train n] [--p P] [--classes K] [--ntree T]
//                [--threads K] [--block B] [--seed S]
//
// --block sets the cases per block (0: the predictor's choice).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "forest_builder.h"
#include "forest_predictor.h"

namespace {

struct Arguments {
  long long cases = 10000000;
  int train = 10000, p = 7, classes = 7, ntree = 500, threads = 2, block = 0;
  std::uint64_t seed = 1;
};

Arguments parse(int argc, char **argv) {
  Arguments a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char *value = argv[i + 1];
    if (key == "--cases") {
      a.cases = std::atoll(value);
    } else if (key == "--train") {
      a.train = std::atoi(value);
    } else if (key == "--p") {
      a.p = std::atoi(value);
    } else if (key == "--classes") {
      a.classes = std::atoi(value);
    } else if (key == "--ntree") {
      a.ntree = std::atoi(value);
    } else if (key == "--threads") {
      a.threads = std::atoi(value);
    } else if (key == "--block") {
      a.block = std::atoi(value);
    } else if (key == "--seed") {
      a.seed = std::strtoull(value, nullptr, 10);
    } else {
      std::fprintf(stderr, "volume_bench: unknown option %s\n", key.c_str());
      std::exit(2);
    }
  }
  return a;
}

// n cases (p x n) and their classes: K classes cut every 0.5 around 1 from
// a noisy score of five variables.
void synthetic(std::mt19937_64 &stream, std::size_t n, int p, int classes, std::vector<double> &x,
               std::vector<int> &cl) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.3);
  x.resize(n * p);
  cl.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    double *row = &x[i * p];
    for (int m = 0; m < p; ++m) row[m] = unit(stream);
    const double score =
        row[0] + row[1 % p] - row[2 % p] * row[3 % p] + 0.5 * row[4 % p] + noise(stream);
    int label = 1;
    for (int k = 1; k < classes; ++k) label += score > 1.0 + 0.5 * (k - 0.5 * classes) ? 1 : 0;
    cl[i] = label;
  }
}

// VmRSS or VmHWM of this process in MiB.
double statusMiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      double kib = 0.0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1.0;
}

void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct FreeDeleter {
  void operator()(void *memory) const { std::free(memory); }
};
template <typename T>
std::unique_ptr<T, FreeDeleter> freshArray(std::size_t count) {
  T *memory = static_cast<T *>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(T)));
  if (memory == nullptr) {
    std::fprintf(stderr, "volume_bench: out of memory\n");
    std::exit(1);
  }
  return std::unique_ptr<T, FreeDeleter>(memory);
}

}  // namespace

int main(int argc, char **argv) {
  const Arguments a = parse(argc, argv);
  std::mt19937_64 stream(a.seed);
  std::vector<double> trainX, x;
  std::vector<int> trainCl, cl;
  synthetic(stream, a.train, a.p, a.classes, trainX, trainCl);
  synthetic(stream, static_cast<std::size_t>(a.cases), a.p, a.classes, x, cl);

  const std::vector<double> cutoff(a.classes, 1.0 / a.classes);
  const std::vector<int> cat(a.p, 1);
  scalable::TrainingProblem problem;
  problem.x = trainX.data();
  problem.mdim = a.p;
  problem.nsample = a.train;
  problem.cl = trainCl.data();
  problem.nclass = a.classes;
  problem.cat = cat.data();
  problem.ntree = a.ntree;
  problem.mtry = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(a.p))));
  problem.sampsize = {a.train};
  problem.cutoff = cutoff.data();
  problem.seed = a.seed;
  problem.threads = a.threads;
  const scalable::ForestResult forest = scalable::trainForest(problem);
  const scalable::CompactTrees &trees = forest.trees;
  const std::size_t forestBytes =
      trees.nodestatus.size() * (3 * sizeof(int) + 2 * sizeof(int) + sizeof(double));

  const std::size_t n = static_cast<std::size_t>(a.cases);
  auto votes = freshArray<double>(n * a.classes);
  auto decided = freshArray<int>(n);
  const std::size_t resultBytes = n * a.classes * sizeof(double) + n * sizeof(int);
  const double before = statusMiB("VmRSS:");
  resetPeakMemory();
  const auto start = std::chrono::steady_clock::now();
  scalable::predictInto(trees.view(), x.data(), a.p, static_cast<int>(n), cat.data(), 1, a.classes,
                        cutoff.data(), {votes.get(), decided.get()}, a.threads, a.block);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double peak = statusMiB("VmHWM:");
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < n; ++i) wrong += decided.get()[i] != cl[i] ? 1 : 0;

  std::printf(
      "%lld cases x %d trees, %d variables, %d classes, %d threads: predict %.2f s "
      "(%.1f ns a case and tree), error %.4f\n",
      a.cases, a.ntree, a.p, a.classes, a.threads, seconds,
      1e9 * seconds / (static_cast<double>(n) * a.ntree),
      static_cast<double>(wrong) / static_cast<double>(n));
  std::printf(
      "cases %.1f MiB, forest %.1f MiB, result arrays %.1f MiB; resident before %.1f MiB, "
      "peak %.1f MiB: the prediction took %.1f MiB beside its result arrays\n",
      mib(x.size() * sizeof(double)), mib(forestBytes), mib(resultBytes), before, peak,
      peak - before - mib(resultBytes));
  return 0;
}
