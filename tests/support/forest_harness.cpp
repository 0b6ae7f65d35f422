// Native harness around the engine (see forest_harness.h).
#include "forest_harness.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "classRF.h"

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
  const std::string pattern = "\"" + key + "\":";
  const std::size_t at = json.find(pattern);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in JSON sidecar");
  return at + pattern.size();
}

int jsonInt(const std::string &json, const std::string &key) {
  return std::stoi(json.substr(valueStart(json, key)));
}

std::vector<int> jsonIntArray(const std::string &json, const std::string &key) {
  const std::size_t open = json.find('[', valueStart(json, key));
  const std::size_t close = json.find(']', open);
  std::istringstream items(json.substr(open + 1, close - open - 1));
  std::vector<int> values;
  std::string item;
  while (std::getline(items, item, ',')) values.push_back(std::stoi(item));
  return values;
}

}  // namespace

Dataset loadDataset(const std::string &stem) {
  const std::string json = readFile(stem + ".json");
  Dataset data;
  data.cat = jsonIntArray(json, "cat");
  data.maxcat = jsonInt(json, "maxcat");
  data.nclass = jsonInt(json, "K");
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
    if (static_cast<int>(row.size()) != data.mdim + 1) {
      throw std::runtime_error("row of wrong length in " + stem + ".csv");
    }
    data.x.insert(data.x.end(), row.begin(), row.end() - 1);
    data.cl.push_back(static_cast<int>(row.back()));
  }
  data.ncase = static_cast<int>(data.cl.size());
  return data;
}

std::vector<int> readRowList(const std::string &path) {
  std::istringstream in(readFile(path));
  std::vector<int> rows;
  int row;
  while (in >> row) rows.push_back(row);
  return rows;
}

Dataset selectCases(const Dataset &data, const std::vector<int> &rows) {
  Dataset out = data;
  out.x.clear();
  out.cl.clear();
  for (int r : rows) {
    const auto first = data.x.begin() + static_cast<std::ptrdiff_t>(r) * data.mdim;
    out.x.insert(out.x.end(), first, first + data.mdim);
    out.cl.push_back(data.cl[r]);
  }
  out.ncase = static_cast<int>(rows.size());
  return out;
}

void splitCases(const Dataset &data, const std::vector<int> &testRows, Dataset &train,
                Dataset &test) {
  std::vector<bool> isTest(data.ncase, false);
  for (int r : testRows) isTest[r - 1] = true;
  std::vector<int> trainIdx, testIdx;
  for (int n = 0; n < data.ncase; ++n) (isTest[n] ? testIdx : trainIdx).push_back(n);
  train = selectCases(data, trainIdx);
  test = selectCases(data, testIdx);
}

TrainingCall::TrainingCall(const Dataset &train, const TrainOptions &o, const Dataset *test,
                           bool labelTest) {
  TrainedForest &f = forest;
  const int nsample0 = train.ncase;
  const int nsample = o.addClass ? 2 * nsample0 : nsample0;
  const int mdim = train.mdim;
  f.mdim = mdim;
  f.nclass = o.addClass ? 2 : train.nclass;
  f.ntree = o.ntree;
  f.nsample = nsample;
  f.maxcat = train.maxcat;
  f.cat = train.cat;
  f.nrnodes = 2 * (nsample / o.nodesize) + 1;
  f.ntest = test != nullptr ? test->ncase : 0;
  const int nclass = f.nclass;
  const int ntest = f.ntest;
  const std::size_t ntree = o.ntree;

  f.x.assign(static_cast<std::size_t>(mdim) * nsample, 0.0);
  std::copy(train.x.begin(), train.x.end(), f.x.begin());
  cl_.assign(nsample, 2);
  if (o.addClass) {
    std::fill(cl_.begin(), cl_.begin() + nsample0, 1);
  } else {
    std::copy(train.cl.begin(), train.cl.end(), cl_.begin());
  }
  dimx_ = {mdim, nsample0};
  ncl_ = nclass;
  maxcat_ = train.maxcat;
  sampsize_ = o.sampsize;
  if (sampsize_.empty()) {
    sampsize_.push_back(o.replace ? nsample
                                  : static_cast<int>(std::ceil(kSubsampleFraction * nsample)));
  }
  strata_ = o.strata;
  strata_.resize(nsample0, 1);
  options_ = {o.addClass, o.importance, o.localImportance, o.proximity, o.oobProximity,
              o.trace,    o.keepForest, o.replace,         o.stratify,  o.keepInbag};
  ntree_ = o.ntree;
  mtry_ = o.mtry > 0 ? o.mtry : static_cast<int>(std::floor(std::sqrt(mdim)));
  ipi_ = o.classwt.empty() ? 0 : 1;
  f.classwt = o.classwt.empty() ? std::vector<double>(nclass, 1.0) : o.classwt;
  f.cutoff = o.cutoff.empty() ? std::vector<double>(nclass, 1.0 / nclass) : o.cutoff;
  nodesize_ = o.nodesize;
  nrnodes_ = f.nrnodes;
  const std::size_t slots = static_cast<std::size_t>(nrnodes_) * ntree;

  f.outcl.assign(nsample, 0);
  f.counttr.assign(static_cast<std::size_t>(nclass) * nsample, 0);
  f.prox.assign(o.proximity ? static_cast<std::size_t>(nsample0) * nsample0 : 1, 0.0);
  f.imprt.assign(o.importance ? static_cast<std::size_t>(mdim) * (nclass + 2) : mdim, 0.0);
  f.impsd.assign(o.importance ? static_cast<std::size_t>(mdim) * (nclass + 1) : 1, 0.0);
  f.impmat.assign(o.localImportance ? static_cast<std::size_t>(mdim) * nsample : 1, 0.0);
  f.ndbigtree.assign(ntree, 0);
  f.nodestatus.assign(slots, 0);
  f.bestvar.assign(slots, 0);
  f.treemap.assign(2 * slots, 0);
  f.nodeclass.assign(slots, 0);
  f.xbestsplit.assign(slots, 0.0);
  f.errtr.assign((nclass + 1) * ntree, 0.0);
  testdat_ = test != nullptr ? 1 : 0;
  xts_ = test != nullptr ? test->x : std::vector<double>(mdim, 0.0);
  clts_ = test != nullptr ? test->cl : std::vector<int>(1, 1);
  nts_ = ntest;
  f.countts.assign(static_cast<std::size_t>(nclass) * std::max(ntest, 1), 0.0);
  f.outclts.assign(std::max(ntest, 1), 0);
  f.proxts.assign(
      o.proximity && test != nullptr ? static_cast<std::size_t>(ntest) * (ntest + nsample0) : 1,
      0.0);
  f.errts.assign((nclass + 1) * ntree, 0.0);
  f.inbag.assign(o.keepInbag ? static_cast<std::size_t>(nsample0) * ntree : 1, 0);
  labelts_ = labelTest && test != nullptr ? 1 : 0;
  verbose_ = o.verbose ? 1 : 0;
}

void TrainingCall::run() {
  TrainedForest &f = forest;
  classRF(f.x.data(), dimx_.data(), cl_.data(), &ncl_, f.cat.data(), &maxcat_, sampsize_.data(),
          strata_.data(), options_.data(), &ntree_, &mtry_, &ipi_, f.classwt.data(),
          f.cutoff.data(), &nodesize_, f.outcl.data(), f.counttr.data(), f.prox.data(),
          f.imprt.data(), f.impsd.data(), f.impmat.data(), &nrnodes_, f.ndbigtree.data(),
          f.nodestatus.data(), f.bestvar.data(), f.treemap.data(), f.nodeclass.data(),
          f.xbestsplit.data(), f.errtr.data(), &testdat_, xts_.data(), clts_.data(), &nts_,
          f.countts.data(), f.outclts.data(), labelts_, f.proxts.data(), f.errts.data(),
          f.inbag.data(), verbose_);
}

TrainedForest trainForest(const Dataset &train, const TrainOptions &options, const Dataset *test,
                          bool labelTest) {
  TrainingCall call(train, options, test, labelTest);
  call.run();
  return std::move(call.forest);
}

Prediction predictForest(const TrainedForest &forest, const Dataset &cases, bool keepPred,
                         bool proximity, bool nodes) {
  Prediction p;
  int mdim = forest.mdim;
  int ntest = cases.ncase;
  int nclass = forest.nclass;
  int maxcat = forest.maxcat;
  int nrnodes = forest.nrnodes;
  int ntree = forest.ntree;
  const std::size_t perCase = std::max(ntest, 1);
  p.jet.assign(perCase, 0);
  p.countts.assign(static_cast<std::size_t>(nclass) * perCase, 0.0);
  p.jts.assign(perCase * (keepPred ? ntree : 1), 0);
  p.node.assign(perCase * (nodes ? ntree : 1), 0);
  p.proxMat.assign(proximity ? perCase * perCase : 1, 0.0);
  std::vector<double> x = cases.x;
  // classForest only reads the forest arrays; its interface takes them
  // non-const.
  TrainedForest &f = const_cast<TrainedForest &>(forest);
  double pid = 0.0;
  int keep = keepPred, prox = proximity, keepNodes = nodes;
  classForest(&mdim, &ntest, &nclass, &maxcat, &nrnodes, &ntree, x.data(), f.xbestsplit.data(),
              &pid, f.cutoff.data(), p.countts.data(), f.treemap.data(), f.nodestatus.data(),
              f.cat.data(), f.nodeclass.data(), p.jts.data(), p.jet.data(), f.bestvar.data(),
              p.node.data(), f.ndbigtree.data(), &keep, &prox, p.proxMat.data(), &keepNodes);
  return p;
}

}  // namespace harness
