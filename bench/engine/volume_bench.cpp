// Prediction of a whole volume in bounded memory: trains a forest on a few
// thousand synthetic cases (p uniform variables, K classes cut from a noisy
// score of five of them: bench::syntheticCases), then classifies N more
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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "forest_builder.h"
#include "forest_harness.h"
#include "forest_predictor.h"

namespace {

struct Arguments : bench::SyntheticForest {
  Arguments() : bench::SyntheticForest{7, 7, 500, 2} {}
  long long cases = 10000000;
  int train = 10000, block = 0;
};

Arguments parse(int argc, char **argv) {
  Arguments a;
  bench::Options()
      .value("--cases", a.cases)
      .value("--train", a.train)
      .value("--block", a.block)
      .synthetic(a)
      .parseOrExit(argc, argv, 1, "volume_bench");
  return a;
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
  const harness::Dataset train = bench::syntheticCases(stream, a.train, a.p, a.classes);
  const harness::Dataset cases =
      bench::syntheticCases(stream, static_cast<int>(a.cases), a.p, a.classes);

  const std::vector<double> cutoff(a.classes, 1.0 / a.classes);
  parallel::TrainingProblem problem = harness::scalableProblem(train, a.classes, cutoff);
  problem.ntree = a.ntree;
  problem.seed = a.seed;
  problem.threads = a.threads;
  const parallel::ForestResult forest = parallel::trainForest(problem);
  const parallel::CompactTrees &trees = forest.trees;
  const std::size_t forestBytes =
      trees.nodestatus.size() * (3 * sizeof(int) + 2 * sizeof(int) + sizeof(double));

  const std::size_t n = static_cast<std::size_t>(a.cases);
  auto votes = freshArray<double>(n * a.classes);
  auto decided = freshArray<int>(n);
  const std::size_t resultBytes = n * a.classes * sizeof(double) + n * sizeof(int);
  const double before = bench::statusMiB("VmRSS:");
  bench::resetPeakMemory();
  const auto start = std::chrono::steady_clock::now();
  parallel::predictInto(trees.view(), cases.x.data(), a.p, static_cast<int>(n), cases.cat.data(), 1,
                        a.classes, cutoff.data(), {votes.get(), decided.get()}, a.threads, a.block);
  const double seconds = bench::secondsSince(start);
  const double peak = bench::statusMiB("VmHWM:");
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < n; ++i) wrong += decided.get()[i] != cases.cl[i] ? 1 : 0;

  std::printf(
      "%lld cases x %d trees, %d variables, %d classes, %d threads: predict %.2f s "
      "(%.1f ns a case and tree), error %.4f\n",
      a.cases, a.ntree, a.p, a.classes, a.threads, seconds,
      1e9 * seconds / (static_cast<double>(n) * a.ntree),
      static_cast<double>(wrong) / static_cast<double>(n));
  std::printf(
      "cases %.1f MiB, forest %.1f MiB, result arrays %.1f MiB; resident before %.1f MiB, "
      "peak %.1f MiB: the prediction took %.1f MiB beside its result arrays\n",
      mib(cases.x.size() * sizeof(double)), mib(forestBytes), mib(resultBytes), before, peak,
      peak - before - mib(resultBytes));
  return 0;
}
