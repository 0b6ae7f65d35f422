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

#include "classRF.h"
#include "training_clock.h"

namespace {

constexpr int kOptionCount = 10;
constexpr int kKeepForestOption = 6;
constexpr int kReplaceOption = 7;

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
  int mdim = 1, ntest = ncases, nclass = 2, maxcat = 1, nrnodes = 1, ntree = 2;
  int keepPred = 0, prox = 0, nodes = 0;
  std::vector<double> x(ncases, 0.0), xbestsplit(2, 0.0), pid(1, 0.0), cutoff(2, 0.5);
  std::vector<double> countts(2 * ncases), proxMat(1);
  std::vector<int> treemap(4, 0), nodestatus{-1, -1}, cat{1}, nodeclass{1, 2}, bestvar{0, 0};
  std::vector<int> treeSize{1, 1}, jts(ncases), node(ncases);
  for (int call = 0; call < calls; ++call) {
    std::vector<int> jet(ncases, 0);
    classForest(&mdim, &ntest, &nclass, &maxcat, &nrnodes, &ntree, x.data(), xbestsplit.data(),
                pid.data(), cutoff.data(), countts.data(), treemap.data(), nodestatus.data(),
                cat.data(), nodeclass.data(), jts.data(), jet.data(), bestvar.data(), node.data(),
                treeSize.data(), &keepPred, &prox, proxMat.data(), &nodes);
    printArray("jet", jet);
  }
  return 0;
}

int printTrainedForest(const char *csvPath, std::time_t epoch, int ntree, int mtry) {
  std::ifstream csv(csvPath);
  if (!csv) {
    std::fprintf(stderr, "module_reference: cannot read %s\n", csvPath);
    return 1;
  }
  std::string line;
  std::getline(csv, line);  // header
  std::vector<double> x;
  std::vector<int> cl;
  int mdim = 0;
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    std::vector<double> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::atof(field.c_str()));
    mdim = static_cast<int>(row.size()) - 1;
    x.insert(x.end(), row.begin(), row.end() - 1);
    cl.push_back(static_cast<int>(row.back()));
  }
  int nsample = static_cast<int>(cl.size());
  int nclass = 0;
  for (int c : cl) nclass = c > nclass ? c : nclass;

  fixedEpoch = epoch;
  engine::trainingClock = &fixedClock;
  int dimx[2] = {mdim, nsample};
  int maxcat = 1, ipi = 0, nodesize = 1, testdat = 0, nts = 1, labelts = 0;
  int nrnodes = 2 * nsample + 1;
  std::vector<int> cat(mdim, 1), sampsize{nsample}, strata(nsample, 1), options(kOptionCount, 0);
  options[kKeepForestOption] = 1;
  options[kReplaceOption] = 1;
  std::vector<double> classwt(nclass, 1.0), cutoff(nclass, 1.0 / nclass);
  const std::size_t slots = static_cast<std::size_t>(nrnodes) * ntree;
  std::vector<int> outcl(nsample), counttr(nclass * nsample), ndbigtree(ntree), nodestatus(slots),
      bestvar(slots), treemap(2 * slots), nodeclass(slots), outclts(1), inbag(nsample), yts(1);
  std::vector<double> prox(1), imprt(mdim), impsd(1), impmat(1), xbestsplit(slots),
      errtr((nclass + 1) * ntree), xts(1), countts(nclass), proxts(1), errts((nclass + 1) * ntree);
  classRF(x.data(), dimx, cl.data(), &nclass, cat.data(), &maxcat, sampsize.data(), strata.data(),
          options.data(), &ntree, &mtry, &ipi, classwt.data(), cutoff.data(), &nodesize,
          outcl.data(), counttr.data(), prox.data(), imprt.data(), impsd.data(), impmat.data(),
          &nrnodes, ndbigtree.data(), nodestatus.data(), bestvar.data(), treemap.data(),
          nodeclass.data(), xbestsplit.data(), errtr.data(), &testdat, xts.data(), yts.data(), &nts,
          countts.data(), outclts.data(), labelts, proxts.data(), errts.data(), inbag.data(), 0);
  printArray("ndbigtree", ndbigtree);
  printArray("nodestatus", nodestatus);
  printArray("bestvar", bestvar);
  printArray("treemap", treemap);
  printArray("nodeclass", nodeclass);
  printArray("xbestsplit", xbestsplit);
  printArray("outcl", outcl);
  printArray("errtr", errtr);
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
