// Native harness around the engine for tests and benchmarks: loads a
// dataset CSV (one case per row, numeric columns, class code 1..K last, with
// a JSON sidecar holding `cat`, `maxcat` and `K`), sizes every array of a
// training call as the training module does, and runs forest prediction.
#pragma once

#include <string>
#include <vector>

#include "forest_builder.h"
#include "forest_calls.h"

namespace harness {

struct Dataset {
  int mdim = 0;
  int ncase = 0;
  int nclass = 0;
  int maxcat = 1;
  std::vector<double> x;  // mdim x ncase, column-major
  std::vector<int> cl;    // ncase, 1-based classes
  std::vector<int> cat;   // mdim
};

// Reads `<stem>.csv` and `<stem>.json`; throws std::runtime_error on
// unreadable or malformed input.
Dataset loadDataset(const std::string &stem);

// 1-based row numbers, one per line (the split files of the datasets).
std::vector<int> readRowList(const std::string &path);

// The cases of `rows` (0-based), in that order.
Dataset selectCases(const Dataset &data, const std::vector<int> &rows);

// Splits by a 1-based list of test rows into (training, test).
void splitCases(const Dataset &data, const std::vector<int> &testRows, Dataset &train,
                Dataset &test);

// Reads the dataset `<stem>` and splits it by the 1-based test rows listed
// in `<stem>.test.txt` into (training, test).
void loadSplit(const std::string &stem, Dataset &train, Dataset &test);

// A scalable training problem over `train`, with `test` as its test set
// when given: the arrays are pointed at, not copied, so both datasets and
// `cutoff` (one entry per class) must outlive it. mtry floor(sqrt(mdim)),
// every case drawn, the other settings at their defaults.
parallel::TrainingProblem scalableProblem(const Dataset &train, int nclass,
                                          const std::vector<double> &cutoff,
                                          const Dataset *test = nullptr);

struct TrainOptions {
  int ntree = 100;
  int mtry = 0;  // 0: floor(sqrt(mdim))
  int nodesize = 1;
  bool addClass = false;
  bool importance = false;
  bool localImportance = false;
  bool proximity = false;
  bool oobProximity = false;
  int trace = 0;
  bool keepForest = true;
  bool replace = true;
  bool stratify = false;
  bool keepInbag = false;
  std::vector<int> sampsize;    // empty: nsample (with replacement) or 0.632 nsample
  std::vector<int> strata;      // nsample0 labels when stratifying
  std::vector<double> classwt;  // empty: no user weights
  std::vector<double> cutoff;   // empty: 1/nclass each
  bool verbose = false;
};

struct TrainedForest {
  int mdim = 0, nclass = 0, nrnodes = 0, ntree = 0, nsample = 0, ntest = 0, maxcat = 1;
  std::vector<int> cat;
  std::vector<double> classwt, cutoff;
  std::vector<int> outcl, counttr, ndbigtree, nodestatus, bestvar, treemap, nodeclass;
  std::vector<double> prox, imprt, impsd, impmat, xbestsplit, errtr;
  std::vector<int> outclts, inbag;
  std::vector<double> countts, proxts, errts;
  std::vector<double> x;  // the data matrix after the call (synthetic half included)
};

// The arguments of one training call, planned and sized as the training
// module plans and sizes them (fitResultShapes); `forest` receives the
// results (and the data matrix) in place, so it can be inspected even when
// the call is left by an exception.
class TrainingCall {
 public:
  // A non-null `test` adds a test set, labelled when `labelTest`. The node
  // capacity is 2 * (nsample / nodesize) + 1.
  TrainingCall(const Dataset &train, const TrainOptions &options, const Dataset *test,
               bool labelTest);
  void run();

  TrainedForest forest;

 private:
  checks::FitPlan plan_;
  checks::FitResultData results_{};
  std::vector<int> cl_, sampsize_, strata_, clts_;
  std::vector<double> classwt_, cutoff_, xts_;
};

TrainedForest trainForest(const Dataset &train, const TrainOptions &options,
                          const Dataset *test = nullptr, bool labelTest = true);

struct Prediction {
  std::vector<int> jet;         // ncase
  std::vector<double> countts;  // nclass x ncase
  std::vector<int> jts, node;   // ncase x ntree (or x 1)
  std::vector<double> proxMat;  // ncase x ncase when asked
};

Prediction predictForest(const TrainedForest &forest, const Dataset &cases, bool keepPred = false,
                         bool proximity = false, bool nodes = false);

}  // namespace harness
