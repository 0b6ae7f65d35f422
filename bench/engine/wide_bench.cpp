// Benchmark of tree growing on wide data, without file parsing in the way of
// a profiler: n cases of p uniform variables, two classes decided by five of
// them with noise (the data of the peer benchmark's scaling series; with
// --classes K, K classes cut from the same score every 0.5 around 1), or the
// training part of a dataset folder the peer benchmark prepared (--data:
// meta.txt, xtrain.f64, ytrain.i32), trained by the parallel trainer with
// mtry = floor(sqrt(p)); prints the training time and the out-of-bag error.
//
//   wide_bench [--n N] [--p P] [--classes K] [--data DIR] [--ntree T]
//              [--threads K] [--seed S] [--reading measured|partition|sort]
//
// --reading forces partitioned rows or sorted node cases (both grow the same
// forest) so that the two can be timed against each other. The digest of the
// forest's node arrays and error curve it prints tells whether two builds
// grew the same forest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "forest_builder.h"
#include "forest_harness.h"
#include "sorted_cases.h"

namespace {

struct Arguments : bench::SyntheticForest {
  Arguments() : bench::SyntheticForest{1000, 2, 10, 1} {}
  int n = 10000;
  std::string reading = "measured";
  std::string data;
};

Arguments parse(int argc, char **argv) {
  Arguments a;
  bench::Options()
      .value("--n", a.n)
      .value("--reading", a.reading)
      .value("--data", a.data)
      .synthetic(a)
      .parseOrExit(argc, argv, 1, "wide_bench");
  return a;
}

double partitionRatioOf(const std::string &reading) {
  if (reading == "partition") return std::numeric_limits<double>::infinity();
  if (reading == "sort") return 0.0;
  if (reading == "measured") return arborgrow::kMeasuredPartitionRatio;
  std::fprintf(stderr, "wide_bench: unknown reading %s\n", reading.c_str());
  std::exit(2);
}

// meta.txt: p, nclass, training cases, test cases, then cat (p entries).
harness::Dataset prepared(const std::string &folder) {
  harness::Dataset d;
  std::ifstream meta(folder + "/meta.txt");
  int ntest = 0;
  meta >> d.mdim >> d.nclass >> d.ncase >> ntest;
  d.cat.resize(d.mdim);
  for (int &c : d.cat) meta >> c;
  for (int c : d.cat) d.maxcat = std::max(d.maxcat, c);
  d.x.resize(static_cast<std::size_t>(d.ncase) * d.mdim);
  d.cl.resize(d.ncase);
  std::ifstream x(folder + "/xtrain.f64", std::ios::binary);
  x.read(reinterpret_cast<char *>(d.x.data()), static_cast<std::streamsize>(d.x.size() * 8));
  std::ifstream y(folder + "/ytrain.i32", std::ios::binary);
  y.read(reinterpret_cast<char *>(d.cl.data()), static_cast<std::streamsize>(d.cl.size() * 4));
  if (!meta || !x || !y) {
    std::fprintf(stderr, "wide_bench: cannot read the dataset in %s\n", folder.c_str());
    std::exit(1);
  }
  return d;
}

// FNV-1a over the bytes of an array, continuing from `hash`.
template <typename Array>
std::uint64_t digestOf(const Array &values, std::uint64_t hash) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
  for (std::size_t i = 0; i < values.size() * sizeof(values[0]); ++i) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

std::uint64_t forestDigest(const parallel::ForestResult &f) {
  std::uint64_t hash = 14695981039346656037ull;
  hash = digestOf(f.trees.start, hash);
  hash = digestOf(f.trees.nodestatus, hash);
  hash = digestOf(f.trees.bestvar, hash);
  hash = digestOf(f.trees.treemap, hash);
  hash = digestOf(f.trees.nodeclass, hash);
  hash = digestOf(f.trees.xbestsplit, hash);
  return digestOf(f.errtr, hash);
}

}  // namespace

int main(int argc, char **argv) {
  Arguments a = parse(argc, argv);
  std::mt19937_64 stream(a.seed);
  const harness::Dataset d =
      a.data.empty() ? bench::syntheticCases(stream, a.n, a.p, a.classes) : prepared(a.data);
  a.n = d.ncase;
  a.p = d.mdim;
  const std::vector<double> cutoff(d.nclass, 1.0 / d.nclass);
  parallel::TrainingProblem problem = harness::scalableProblem(d, d.nclass, cutoff);
  problem.ntree = a.ntree;
  problem.seed = a.seed;
  problem.threads = a.threads;
  problem.partitionRatio = partitionRatioOf(a.reading);

  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  const parallel::ForestResult forest = parallel::trainForest(problem);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double seconds = bench::secondsSince(start);
  const double oobError = forest.errtr[static_cast<std::size_t>(d.nclass + 1) * (a.ntree - 1)];
  std::printf(
      "n %d p %d ntree %d threads %d reading %s: train %.3f s (CPU %.3f s), OOB error %.4f, "
      "%.0f nodes a tree, forest digest %016llx\n",
      a.n, a.p, a.ntree, a.threads, a.reading.c_str(), seconds, cpuSeconds, oobError,
      static_cast<double>(forest.trees.nodestatus.size()) / a.ntree,
      static_cast<unsigned long long>(forestDigest(forest)));
  return 0;
}
