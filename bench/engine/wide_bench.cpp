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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "forest_builder.h"
#include "sorted_cases.h"

namespace {

struct Arguments {
  int n = 10000, p = 1000, classes = 2, ntree = 10, threads = 1;
  std::uint64_t seed = 1;
  std::string reading = "measured";
  std::string data;
};

Arguments parse(int argc, char **argv) {
  Arguments a;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const char *value = argv[i + 1];
    if (key == "--n") {
      a.n = std::atoi(value);
    } else if (key == "--p") {
      a.p = std::atoi(value);
    } else if (key == "--classes") {
      a.classes = std::atoi(value);
    } else if (key == "--ntree") {
      a.ntree = std::atoi(value);
    } else if (key == "--threads") {
      a.threads = std::atoi(value);
    } else if (key == "--seed") {
      a.seed = std::strtoull(value, nullptr, 10);
    } else if (key == "--reading") {
      a.reading = value;
    } else if (key == "--data") {
      a.data = value;
    } else {
      std::fprintf(stderr, "wide_bench: unknown option %s\n", key.c_str());
      std::exit(2);
    }
  }
  return a;
}

double partitionRatioOf(const std::string &reading) {
  if (reading == "partition") return std::numeric_limits<double>::infinity();
  if (reading == "sort") return 0.0;
  if (reading == "measured") return kMeasuredPartitionRatio;
  std::fprintf(stderr, "wide_bench: unknown reading %s\n", reading.c_str());
  std::exit(2);
}

struct Data {
  int n = 0, p = 0, nclass = 2;
  std::vector<double> x;  // p x n
  std::vector<int> cl, cat;
};

Data synthetic(const Arguments &a) {
  Data d{a.n,
         a.p,
         a.classes,
         std::vector<double>(static_cast<std::size_t>(a.n) * a.p),
         std::vector<int>(a.n),
         std::vector<int>(a.p, 1)};
  std::mt19937_64 stream(a.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int i = 0; i < a.n; ++i) {
    double *row = &d.x[static_cast<std::size_t>(i) * a.p];
    for (int m = 0; m < a.p; ++m) row[m] = unit(stream);
    const double score =
        row[0] + row[1 % a.p] - row[2 % a.p] * row[3 % a.p] + 0.5 * row[4 % a.p] + noise(stream);
    // Cuts at 1 + (k - classes / 2) / 2 for k = 1 .. classes - 1.
    int label = 1;
    for (int k = 1; k < a.classes; ++k) label += score > 1.0 + 0.5 * (k - 0.5 * a.classes) ? 1 : 0;
    d.cl[i] = label;
  }
  return d;
}

// meta.txt: p, nclass, training cases, test cases, then cat (p entries).
Data prepared(const std::string &folder) {
  Data d;
  std::ifstream meta(folder + "/meta.txt");
  int ntest = 0;
  meta >> d.p >> d.nclass >> d.n >> ntest;
  d.cat.resize(d.p);
  for (int &c : d.cat) meta >> c;
  d.x.resize(static_cast<std::size_t>(d.n) * d.p);
  d.cl.resize(d.n);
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

std::uint64_t forestDigest(const scalable::ForestResult &f) {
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
  const Data d = a.data.empty() ? synthetic(a) : prepared(a.data);
  a.n = d.n;
  a.p = d.p;
  const std::vector<double> cutoff(d.nclass, 1.0 / d.nclass);
  scalable::TrainingProblem problem;
  problem.x = d.x.data();
  problem.mdim = d.p;
  problem.nsample = d.n;
  problem.cl = d.cl.data();
  problem.nclass = d.nclass;
  problem.cat = d.cat.data();
  for (int c : d.cat) problem.maxcat = std::max(problem.maxcat, c);
  problem.ntree = a.ntree;
  problem.mtry = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(a.p))));
  problem.sampsize = {a.n};
  problem.cutoff = cutoff.data();
  problem.seed = a.seed;
  problem.threads = a.threads;
  problem.partitionRatio = partitionRatioOf(a.reading);

  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  const scalable::ForestResult forest = scalable::trainForest(problem);
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double oobError = forest.errtr[static_cast<std::size_t>(d.nclass + 1) * (a.ntree - 1)];
  std::printf(
      "n %d p %d ntree %d threads %d reading %s: train %.3f s (CPU %.3f s), OOB error %.4f, "
      "%.0f nodes a tree, forest digest %016llx\n",
      a.n, a.p, a.ntree, a.threads, a.reading.c_str(), seconds, cpuSeconds, oobError,
      static_cast<double>(forest.trees.nodestatus.size()) / a.ntree,
      static_cast<unsigned long long>(forestDigest(forest)));
  return 0;
}
