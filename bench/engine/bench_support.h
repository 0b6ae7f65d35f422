// What the benchmark programs of bench/engine share: reading their
// command-line options, wall-clock timing, the memory figures of the
// process, and the synthetic cases of the scaling series.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "forest_harness.h"

namespace bench {

// The settings of a forest grown on synthetic cases (syntheticCases) that
// the programs growing one share; each program has its own defaults.
struct SyntheticForest {
  int p;  // variables
  int classes;
  int ntree;
  int threads;
  std::uint64_t seed = 1;
};

// The options of a program: each `--flag` is bound to the variable its
// value sets, or to what it does.
class Options {
 public:
  // --p, --classes, --ntree, --threads and --seed.
  Options &synthetic(SyntheticForest &forest);
  Options &value(const std::string &flag, int &target);
  Options &value(const std::string &flag, long long &target);
  Options &value(const std::string &flag, std::uint64_t &target);
  Options &value(const std::string &flag, std::string &target);
  // A comma-separated list of whole numbers, e.g. "1,2,4".
  Options &list(const std::string &flag, std::vector<int> &target);
  // A flag with a value, handed to `read`.
  Options &valued(const std::string &flag, std::function<void(const char *)> read);
  // A flag without a value.
  Options &bare(const std::string &flag, std::function<void()> act);

  // Reads argv[first] to argv[argc - 1]; returns what is wrong with them
  // ("unknown option --x", "--x needs a value"), empty when all were read.
  std::string parse(int argc, char **argv, int first) const;
  // The same, but ends the process with status 2 and the message
  // "<program>: <what is wrong>" when an option is wrong.
  void parseOrExit(int argc, char **argv, int first, const char *program) const;

 private:
  std::map<std::string, std::function<void(const char *)>> valued_;
  std::map<std::string, std::function<void()>> bare_;
};

double secondsSince(std::chrono::steady_clock::time_point start);

// A size field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; -1 when
// it cannot be read.
double statusMiB(const char *field);

// Resets the peak resident size (VmHWM) of this process, so that the phase
// that follows reports its own peak.
void resetPeakMemory();

// n cases of p uniform variables, drawn from `stream`, in `classes` classes
// cut every 0.5 around 1 from a noisy score of five of them (two classes:
// the data of the peer benchmark's scaling series). Every variable numeric.
harness::Dataset syntheticCases(std::mt19937_64 &stream, int n, int p, int classes);

}  // namespace bench
