// Native counterpart of the Octave modules for their tests: runs the engine
// outside Octave and prints what the modules must reproduce.
//   module_reference ties <ncases> <calls>
//     a fresh generator (default seed) decides <calls> times, one line per
//     call, the classes of <ncases> cases that tie 1:1 between two classes
//   module_reference train <csv> <epoch seconds> <ntree> <mtry>
//     trains on a dataset CSV (header line, numeric columns, class code
//     last) with the clock fixed at <epoch>, with replacement, nsample
//     draws, equal cutoffs, no class weights, nodesize 1, every tree kept,
//     and prints the forest arrays, one "name v1 v2 ..." line each
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forest_harness.h"
#include "forest_layout.h"
#include "training_clock.h"

namespace {

std::time_t fixedEpoch = 0;

std::time_t fixedClock(std::time_t *out) {
  if (out != nullptr) *out = fixedEpoch;
  return fixedEpoch;
}

template <typename T>
void printArray(const char *name, const std::vector<T> &values) {
  std::printf("%s", name);
  for (const T &v : values) std::printf(" %.17g", static_cast<double>(v));
  std::printf("\n");
}

// Two single-leaf trees voting class 1 and class 2: every case ties.
int printTieDecisions(int ncases, int calls) {
  harness::TrainedForest forest;
  forest.mdim = 1;
  forest.nclass = 2;
  forest.nrnodes = 1;
  forest.ntree = 2;
  forest.cat = {forest::kNumericVariable};
  forest.cutoff = {0.5, 0.5};
  forest.xbestsplit = {0.0, 0.0};
  forest.treemap = {0, 0, 0, 0};
  forest.nodestatus = {forest::kTerminalNode, forest::kTerminalNode};
  forest.nodeclass = {1, 2};
  forest.bestvar = {0, 0};
  forest.ndbigtree = {1, 1};
  harness::Dataset cases;
  cases.mdim = 1;
  cases.ncase = ncases;
  cases.x.assign(ncases, 0.0);
  for (int call = 0; call < calls; ++call)
    printArray("jet", harness::predictForest(forest, cases).jet);
  return 0;
}

int printTrainedForest(const char *csvPath, std::time_t epoch, int ntree, int mtry) {
  std::ifstream csv(csvPath);
  if (!csv) {
    std::fprintf(stderr, "module_reference: cannot read %s\n", csvPath);
    return 1;
  }
  harness::Dataset data;
  std::string line;
  std::getline(csv, line);  // header
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    std::vector<double> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::atof(field.c_str()));
    data.mdim = static_cast<int>(row.size()) - 1;
    data.x.insert(data.x.end(), row.begin(), row.end() - 1);
    data.cl.push_back(static_cast<int>(row.back()));
  }
  data.ncase = static_cast<int>(data.cl.size());
  for (int c : data.cl) data.nclass = c > data.nclass ? c : data.nclass;
  data.cat.assign(data.mdim, forest::kNumericVariable);

  // The harness's defaults are the plain call: with replacement, nsample
  // draws, no class weights, equal cutoffs, every tree kept.
  harness::TrainOptions options;
  options.ntree = ntree;
  options.mtry = mtry;
  fixedEpoch = epoch;
  engine::trainingClock = &fixedClock;
  const harness::TrainedForest f = harness::trainForest(data, options);
  printArray("ndbigtree", f.ndbigtree);
  printArray("nodestatus", f.nodestatus);
  printArray("bestvar", f.bestvar);
  printArray("treemap", f.treemap);
  printArray("nodeclass", f.nodeclass);
  printArray("xbestsplit", f.xbestsplit);
  printArray("outcl", f.outcl);
  printArray("errtr", f.errtr);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "ties" && argc == 4) return printTieDecisions(std::atoi(argv[2]), std::atoi(argv[3]));
  if (mode == "train" && argc == 6) {
    return printTrainedForest(argv[2], static_cast<std::time_t>(std::atoll(argv[3])),
                              std::atoi(argv[4]), std::atoi(argv[5]));
  }
  std::fprintf(stderr,
               "usage: module_reference ties <ncases> <calls>\n"
               "       module_reference train <csv> <epoch> <ntree> <mtry>\n");
  return 2;
}
