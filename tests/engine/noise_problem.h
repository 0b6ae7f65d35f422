// A training problem of labels that no variable explains, for engine
// tests: fully grown trees then hold over a thousand nodes, about 1900,
// and every variable over a thousand distinct split values.
#pragma once

#include <random>
#include <vector>

#include "forest_builder.h"

namespace engine_tests {

// The problem points into its own arrays: it is neither copied nor moved.
struct NoiseProblem {
  static constexpr int kCases = 3000, kVariables = 3, kClasses = 3;
  std::vector<double> x;
  std::vector<int> cl, cat;
  std::vector<double> cutoff;
  parallel::TrainingProblem problem;

  NoiseProblem(const NoiseProblem &) = delete;
  NoiseProblem &operator=(const NoiseProblem &) = delete;

  explicit NoiseProblem(bool unpartitioned) : cat(kVariables, 1), cutoff(kClasses, 1.0 / 3) {
    std::mt19937 stream(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < kCases; ++n) {
      for (int m = 0; m < kVariables; ++m) x.push_back(unit(stream));
      cl.push_back(1 + static_cast<int>(stream() % kClasses));
    }
    parallel::TrainingProblem &p = problem;
    p.x = x.data();
    p.mdim = kVariables;
    p.nsample = kCases;
    p.cl = cl.data();
    p.nclass = kClasses;
    p.cat = cat.data();
    p.ntree = 3;
    p.mtry = 2;
    p.sampsize = {kCases};
    p.cutoff = cutoff.data();
    p.seed = 11;
    p.partitionRatio = unpartitioned ? 0.0 : 100.0;
  }
};

}  // namespace engine_tests
