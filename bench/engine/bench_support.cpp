// What the benchmark programs share (see bench_support.h).
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

// Binds command-line flags to actions and supplies the timing, memory and test-data helpers used
// beside them. The typed overloads wrap their target in a closure and store it through valued;
// parse later looks up each argument and runs what it finds. Targets are captured by reference, so
// they must outlive the parse call, and one whose flag is absent keeps its value.
Options &Options::synthetic(SyntheticForest &forest) {
  return value("--p", forest.p)
      .value("--classes", forest.classes)
      .value("--ntree", forest.ntree)
      .value("--threads", forest.threads)
      .value("--seed", forest.seed);
}

Options &Options::value(const std::string &flag, int &target) {
  return valued(flag, [&target](const char *text) { target = std::atoi(text); });
}

Options &Options::value(const std::string &flag, long long &target) {
  return valued(flag, [&target](const char *text) { target = std::atoll(text); });
}

Options &Options::value(const std::string &flag, std::uint64_t &target) {
  return valued(flag, [&target](const char *text) { target = std::strtoull(text, nullptr, 10); });
}

Options &Options::value(const std::string &flag, std::string &target) {
  return valued(flag, [&target](const char *text) { target = text; });
}

Options &Options::list(const std::string &flag, std::vector<int> &target) {
  return valued(flag, [&target](const char *text) {
    // Clearing first makes a given list replace the defaults, or an earlier use of the flag,
    // instead of adding to them.
    target.clear();
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) target.push_back(std::atoi(item.c_str()));
  });
}

Options &Options::valued(const std::string &flag, std::function<void(const char *)> read) {
  valued_[flag] = std::move(read);
  return *this;
}

Options &Options::bare(const std::string &flag, std::function<void()> act) {
  bare_[flag] = std::move(act);
  return *this;
}

// Options take effect as they are met, so those ahead of a wrong one have already been applied
// when the message is returned.
std::string Options::parse(int argc, char **argv, int first) const {
  for (int i = first; i < argc; ++i) {
    const std::string flag = argv[i];
    if (const auto act = bare_.find(flag); act != bare_.end()) {
      act->second();
    } else if (const auto read = valued_.find(flag); read != valued_.end()) {
      if (i + 1 >= argc) return flag + " needs a value";
      // Stepping over the value keeps it from being looked up as a flag, even when it starts with
      // dashes.
      read->second(argv[++i]);
    } else {
      return "unknown option " + flag;
    }
  }
  return "";
}

void Options::parseOrExit(int argc, char **argv, int first, const char *program) const {
  const std::string wrong = parse(argc, argv, first);
  if (wrong.empty()) return;
  std::fprintf(stderr, "%s: %s\n", program, wrong.c_str());
  std::exit(2);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double statusMiB(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  // The first word of a line is compared with its colon included, so field must carry the colon
  // too.
  while (status >> key) {
    if (key == field) {
      double kib = 0.0;
      status >> kib;
      // The kernel's kB are units of 1024 bytes: 2048 becomes 2.0 MiB.
      return kib / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return -1.0;
}

void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  // Linux takes a 5 here as the request to reset the peak resident size.
  clear << "5";
}

harness::Dataset syntheticCases(std::mt19937_64 &stream, int n, int p, int classes) {
  harness::Dataset d;
  d.mdim = p;
  d.ncase = n;
  d.nclass = classes;
  d.x.resize(static_cast<std::size_t>(n) * p);
  d.cl.resize(n);
  d.cat.assign(p, 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.3);
  for (int i = 0; i < n; ++i) {
    double *row = &d.x[static_cast<std::size_t>(i) * p];
    for (int m = 0; m < p; ++m) row[m] = unit(stream);
    // The modulo reuses columns when p is below 5: with p = 2, row[2 % p] is row[0] again. It
    // needs p to be at least 1.
    const double score =
        row[0] + row[1 % p] - row[2 % p] * row[3 % p] + 0.5 * row[4 % p] + noise(stream);
    // Cuts at 1 + (k - classes / 2) / 2 for k = 1 .. classes - 1.
    int label = 1;
    // The label is 1 plus the number of cuts the score exceeds. Three classes have cuts at 0.75
    // and 1.25, so a score of 1.0 gets label 2.
    for (int k = 1; k < classes; ++k) label += score > 1.0 + 0.5 * (k - 0.5 * classes) ? 1 : 0;
    d.cl[i] = label;
  }
  return d;
}

}  // namespace bench
