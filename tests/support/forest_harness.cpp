// Native harness around the engine (see forest_harness.h).
#include "forest_harness.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "forest_layout.h"
#include "options_layout.h"

namespace harness {
namespace {

// Fraction of the cases drawn per tree when sampling without replacement.
constexpr double kSubsampleFraction = 0.632;

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Position just after `"key":` in a JSON text.
std::size_t valueStart(const std::string &json, const std::string &key) {
  // The quotes keep `cat` from matching inside `"maxcat":`. The colon must follow the closing
  // quote directly, so a sidecar written as `"K" : 3` ends in the exception below.
  const std::string pattern = "\"" + key + "\":";
  const std::size_t at = json.find(pattern);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in JSON sidecar");
  return at + pattern.size();
}

int jsonInt(const std::string &json, const std::string &key) {
  // std::stoi skips leading blanks and stops at the first character that is not a digit, so the
  // rest of the JSON text after the number does no harm.
  return std::stoi(json.substr(valueStart(json, key)));
}

std::vector<int> jsonIntArray(const std::string &json, const std::string &key) {
  // The search starts behind the key, so arrays of earlier keys are passed over. An empty `[]`
  // gives an empty vector.
  const std::size_t open = json.find('[', valueStart(json, key));
  const std::size_t close = json.find(']', open);
  std::istringstream items(json.substr(open + 1, close - open - 1));
  std::vector<int> values;
  std::string item;
  while (std::getline(items, item, ',')) values.push_back(std::stoi(item));
  return values;
}

// Sizes `values` as the module creates the result of `shape` and returns
// its data.
template <typename Value>
void *sizedAsResult(std::vector<Value> &values, const checks::ResultShape &shape) {
  // The returned pointer refers to the vector's own storage, so `values` must not be resized or
  // reassigned while the engine still writes through it.
  values = checks::initialValues<Value>(shape);
  return values.data();
}

}  // namespace

Dataset loadDataset(const std::string &stem) {
  const std::string json = readFile(stem + ".json");
  Dataset data;
  data.cat = jsonIntArray(json, "cat");
  data.maxcat = jsonInt(json, "maxcat");
  data.nclass = jsonInt(json, "K");
  // The number of variables comes from the length of `cat`; the CSV rows are then held to it.
  data.mdim = static_cast<int>(data.cat.size());

  std::istringstream csv(readFile(stem + ".csv"));
  std::string line;
  std::getline(csv, line);  // header
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string field;
    std::vector<double> row;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    // A row holds the variables plus the class code: with 4 entries in `cat` it needs 5 fields.
    // Checking before the inserts keeps `x` and `cl` in step.
    if (static_cast<int>(row.size()) != data.mdim + 1) {
      throw std::runtime_error("row of wrong length in " + stem + ".csv");
    }
    // Appending case after case yields the column-major layout: variable m of case n (both
    // 0-based) lies at x[n * mdim + m].
    data.x.insert(data.x.end(), row.begin(), row.end() - 1);
    data.cl.push_back(static_cast<int>(row.back()));
  }
  data.ncase = static_cast<int>(data.cl.size());
  return data;
}

std::vector<int> readRowList(const std::string &path) {
  // Reading ends at the first token that is not an integer, or at the end of the text; blank lines
  // are skipped as white space.
  std::istringstream in(readFile(path));
  std::vector<int> rows;
  int row;
  while (in >> row) rows.push_back(row);
  return rows;
}

Dataset selectCases(const Dataset &data, const std::vector<int> &rows) {
  // Copying the whole dataset carries over mdim, nclass, maxcat and `cat`; only the per-case parts
  // are rebuilt. A row listed twice appears twice in the result.
  Dataset out = data;
  out.x.clear();
  out.cl.clear();
  for (int r : rows) {
    // The cast widens the product before it can overflow an int. With mdim 4, row 3 starts at
    // offset 12.
    const auto first = data.x.begin() + static_cast<std::ptrdiff_t>(r) * data.mdim;
    out.x.insert(out.x.end(), first, first + data.mdim);
    out.cl.push_back(data.cl[r]);
  }
  out.ncase = static_cast<int>(rows.size());
  return out;
}

void loadSplit(const std::string &stem, Dataset &train, Dataset &test) {
  splitCases(loadDataset(stem), readRowList(stem + ".test.txt"), train, test);
}

parallel::TrainingProblem scalableProblem(const Dataset &train, int nclass,
                                          const std::vector<double> &cutoff, const Dataset *test) {
  parallel::TrainingProblem p;
  p.x = train.x.data();
  p.mdim = train.mdim;
  p.nsample = train.ncase;
  p.cl = train.cl.data();
  p.nclass = nclass;
  p.cat = train.cat.data();
  p.maxcat = train.maxcat;
  // Without a test set these three fields keep the defaults of TrainingProblem.
  if (test) {
    p.xts = test->x.data();
    p.clts = test->cl.data();
    p.ntest = test->ncase;
  }
  p.mtry = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(train.mdim))));
  p.sampsize = {train.ncase};
  p.cutoff = cutoff.data();
  return p;
}

void splitCases(const Dataset &data, const std::vector<int> &testRows, Dataset &train,
                Dataset &test) {
  // Flagging the rows first makes duplicates in `testRows` harmless and leaves both halves in the
  // order of `data`, not of the list. `train` must not be the same object as `data`, since it is
  // assigned before the test cases are selected.
  std::vector<bool> isTest(data.ncase, false);
  // Turns the 1-based row number into an index, so each entry has to lie in 1..ncase.
  for (int r : testRows) isTest[r - 1] = true;
  std::vector<int> trainIdx, testIdx;
  for (int n = 0; n < data.ncase; ++n) (isTest[n] ? testIdx : trainIdx).push_back(n);
  train = selectCases(data, trainIdx);
  test = selectCases(data, testIdx);
}

TrainingCall::TrainingCall(const Dataset &train, const TrainOptions &o, const Dataset *test,
                           bool labelTest) {
  TrainedForest &f = forest;
  checks::FitPlan &p = plan_;
  const int nsample0 = train.ncase;
  // With addClass the sample is doubled: the real cases come first, followed by as many synthetic
  // ones. From here on `nsample` counts both halves and `nsample0` only the real one.
  const int nsample = o.addClass ? 2 * nsample0 : nsample0;
  p.options[forest::kAddClass] = o.addClass;
  p.options[forest::kImportance] = o.importance;
  p.options[forest::kLocalImportance] = o.localImportance;
  p.options[forest::kProximity] = o.proximity;
  p.options[forest::kOobProximity] = o.oobProximity;
  p.options[forest::kTrace] = o.trace;
  p.options[forest::kKeepForest] = o.keepForest;
  p.options[forest::kReplace] = o.replace;
  p.options[forest::kStratify] = o.stratify;
  p.options[forest::kKeepInbag] = o.keepInbag;
  p.nclass = o.addClass ? 2 : train.nclass;
  // Per-class arrays get at least two entries, even for data with a single class; the default
  // cutoff is then 0.5 for each.
  p.classCount = std::max(p.nclass, 2);
  p.ntree = o.ntree;
  p.mtry = o.mtry > 0 ? o.mtry : static_cast<int>(std::floor(std::sqrt(train.mdim)));
  p.maxcat = train.maxcat;
  // Records whether the caller gave weights, because `classwt_` is filled with ones otherwise and
  // no longer shows the difference.
  p.ipi = o.classwt.empty() ? 0 : 1;
  p.nodesize = o.nodesize;
  p.nsum = nsample;
  p.nSize = nsample0;
  p.pSize = train.mdim;
  p.nsample = nsample;
  // Depends on nsum and nodesize, which must be set before this.
  p.nrnodes = static_cast<int>(forest::nodeCapacity(p.nsum, p.nodesize));
  p.testAvailable = test != nullptr;
  p.testLabelled = labelTest;
  // Without a test set the plan still counts one test case, so `countts` below keeps one column;
  // `f.ntest` reports the true 0.
  p.nts = test != nullptr ? test->ncase : 1;
  p.verbose = o.verbose ? 1 : 0;

  f.mdim = p.pSize;
  f.nclass = p.nclass;
  f.ntree = p.ntree;
  f.nsample = nsample;
  f.maxcat = p.maxcat;
  f.cat = train.cat;
  f.nrnodes = p.nrnodes;
  f.ntest = test != nullptr ? test->ncase : 0;

  // Sized for both halves. The training data fills the front, and the synthetic half, if there is
  // one, stays zero until the call.
  f.x.assign(static_cast<std::size_t>(p.pSize) * nsample, 0.0);
  std::copy(train.x.begin(), train.x.end(), f.x.begin());
  // For 3 cases with addClass this gives 1 1 1 2 2 2: real cases are class 1, synthetic ones class
  // 2. Otherwise the copy below overwrites every entry.
  cl_.assign(nsample, 2);
  if (o.addClass) {
    std::fill(cl_.begin(), cl_.begin() + nsample0, 1);
  } else {
    std::copy(train.cl.begin(), train.cl.end(), cl_.begin());
  }
  sampsize_ = o.sampsize;
  if (sampsize_.empty()) {
    // Rounded up: 150 cases without replacement draw ceil(94.8) = 95.
    sampsize_.push_back(o.replace ? nsample
                                  : static_cast<int>(std::ceil(kSubsampleFraction * nsample)));
  }
  strata_ = o.strata;
  // Keeps the labels given and fills up with 1, so without labels all cases share one stratum.
  strata_.resize(nsample0, 1);
  classwt_ = o.classwt.empty() ? std::vector<double>(p.classCount, 1.0) : o.classwt;
  cutoff_ = o.cutoff.empty() ? std::vector<double>(p.classCount, 1.0 / p.classCount) : o.cutoff;
  if (test != nullptr) {
    xts_ = test->x;
    clts_ = test->cl;
  }
  // The test votes are not among the results below; `run` hands them over through FitInputs, so
  // they are sized here.
  f.countts.assign(static_cast<std::size_t>(p.classCount) * p.nts, 0.0);

  // Every result as the training module creates it; nrnodes, ntree and mtry
  // are the plan's own numbers and stay out of the engine call.
  const checks::FitShapes shapes = checks::fitResultShapes(p);
  // Each slot points into a vector of `forest`, which is how the results arrive there without a
  // copy. The shapes derive from the plan, so a new plan setting has to be assigned before they
  // are computed.
  results_[checks::kResXbestsplit] = sizedAsResult(f.xbestsplit, shapes[checks::kResXbestsplit]);
  results_[checks::kResClasswt] = sizedAsResult(f.classwt, shapes[checks::kResClasswt]);
  results_[checks::kResCutoff] = sizedAsResult(f.cutoff, shapes[checks::kResCutoff]);
  results_[checks::kResTreemap] = sizedAsResult(f.treemap, shapes[checks::kResTreemap]);
  results_[checks::kResNodestatus] = sizedAsResult(f.nodestatus, shapes[checks::kResNodestatus]);
  results_[checks::kResNodeclass] = sizedAsResult(f.nodeclass, shapes[checks::kResNodeclass]);
  results_[checks::kResBestvar] = sizedAsResult(f.bestvar, shapes[checks::kResBestvar]);
  results_[checks::kResNdbigtree] = sizedAsResult(f.ndbigtree, shapes[checks::kResNdbigtree]);
  results_[checks::kResOutcl] = sizedAsResult(f.outcl, shapes[checks::kResOutcl]);
  results_[checks::kResCounttr] = sizedAsResult(f.counttr, shapes[checks::kResCounttr]);
  results_[checks::kResProx] = sizedAsResult(f.prox, shapes[checks::kResProx]);
  results_[checks::kResImpmat] = sizedAsResult(f.impmat, shapes[checks::kResImpmat]);
  results_[checks::kResImpout] = sizedAsResult(f.imprt, shapes[checks::kResImpout]);
  results_[checks::kResImpSD] = sizedAsResult(f.impsd, shapes[checks::kResImpSD]);
  results_[checks::kResErrtr] = sizedAsResult(f.errtr, shapes[checks::kResErrtr]);
  results_[checks::kResInbag] = sizedAsResult(f.inbag, shapes[checks::kResInbag]);
  results_[checks::kResOutclts] = sizedAsResult(f.outclts, shapes[checks::kResOutclts]);
  results_[checks::kResProxts] = sizedAsResult(f.proxts, shapes[checks::kResProxts]);
  results_[checks::kResErrts] = sizedAsResult(f.errts, shapes[checks::kResErrts]);
}

// Nothing is reset here: the arrays get their starting values in the constructor, so build a new
// TrainingCall for each training.
void TrainingCall::run() {
  checks::FitInputs in;
  in.x = forest.x.data();
  in.y = cl_.data();
  in.cat = forest.cat.data();
  in.sampsize = sampsize_.data();
  in.strata = strata_.data();
  in.classwt = classwt_.data();
  in.cutoff = cutoff_.data();
  in.xts = xts_.data();
  in.yts = clts_.data();
  in.testVotes = forest.countts.data();
  checks::runTraining(plan_, in, results_);
}

TrainedForest trainForest(const Dataset &train, const TrainOptions &options, const Dataset *test,
                          bool labelTest) {
  TrainingCall call(train, options, test, labelTest);
  call.run();
  // A member of a local object is not moved implicitly; without std::move all the arrays would be
  // copied.
  return std::move(call.forest);
}

Prediction predictForest(const TrainedForest &forest, const Dataset &cases, bool keepPred,
                         bool proximity, bool nodes) {
  checks::VotePlan plan;
  // The width of a case is taken from the forest and not compared with `cases.mdim`, so the cases
  // must have the variables the forest was trained on. Their class labels are not used.
  plan.mdim = forest.mdim;
  plan.ntest = cases.ncase;
  plan.nrnodes = forest.nrnodes;
  plan.ntree = forest.ntree;
  plan.nclass = forest.nclass;
  plan.maxcat = forest.maxcat;
  plan.keepPred = keepPred;
  plan.proximity = proximity;
  plan.nodes = nodes;

  Prediction p;
  const checks::VoteShapes shapes = checks::voteResultShapes(plan);
  checks::VoteResultData results{};
  results[checks::kResJet] = sizedAsResult(p.jet, shapes[checks::kResJet]);
  results[checks::kResJts] = sizedAsResult(p.jts, shapes[checks::kResJts]);
  results[checks::kResCountts] = sizedAsResult(p.countts, shapes[checks::kResCountts]);
  results[checks::kResProxMat] = sizedAsResult(p.proxMat, shapes[checks::kResProxMat]);
  results[checks::kResNodexts] = sizedAsResult(p.node, shapes[checks::kResNodexts]);

  checks::VoteInputs in;
  in.x = cases.x.data();
  // The initialiser is positional, so the arrays must stay in the order of the struct's fields.
  in.forest = {forest.xbestsplit.data(), forest.treemap.data(), forest.nodestatus.data(),
               forest.nodeclass.data(),  forest.bestvar.data(), forest.ndbigtree.data()};
  // These are the cutoffs stored with the forest by the training call; prediction takes none of
  // its own.
  in.cutoff = forest.cutoff.data();
  in.cat = forest.cat.data();
  checks::runPrediction(plan, in, results);
  return p;
}

}  // namespace harness
