// Writes the reference digests of every regression case to standard output
// in the fixture format ("case array count digest"). Run it only on an
// engine whose results are the reference:
//   make_regression_fixture tests/data > tests/engine/fixtures/forest_regression.txt
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "regression_cases.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_regression_fixture <dataset folder>\n");
    return 2;
  }
  try {
    std::printf("# case array count fnv1a64 (reference results of the forest engine)\n");
    for (const std::string &name : regression::caseNames()) {
      for (const auto &d : regression::runCase(name, argv[1])) {
        std::printf("%s %s %zu %016" PRIx64 "\n", name.c_str(), d.array.c_str(), d.count, d.digest);
      }
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "make_regression_fixture: %s\n", error.what());
    return 1;
  }
  return 0;
}
