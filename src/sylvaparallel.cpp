// Octave module sylvaparallel: the parallel, seeded trainer and predictor.
//   result = sylvaparallel ("train", x, y, options)
//   result = sylvaparallel ("merge", x, y, options, parts)
//   [class, votes, treeClass, nodes, prox] = sylvaparallel ("predict", forest, x, options)
// "train" grows options.trees = [first last] of an options.ntree-tree forest
// on options.threads threads: the whole forest gives the forest and every
// result, a range gives a part for "merge" (a cell array of parts that
// together hold every tree). Results are structs of arrays; the forest is
// padded to its largest tree, as sylvavote takes it. Arguments are checked
// first; a wrong one raises "sylvaparallel:<reason>". Ctrl-C stops a call
// within a fraction of a second and returns nothing.
#include <mex.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "available_memory.h"
#include "forest_builder.h"
#include "interrupt.h"
#include "mex_bridge.h"
#include "parallel_arguments.h"
#include "parallel_results.h"

using namespace modules;

namespace {

// Raises "sylvaparallel:<why>"; Octave puts the module's name before the text.
[[noreturn]] void fail(const char *why, const std::string &text) {
  raise({std::string(kParallelModule) + ":" + why, text});
}

// The fields of a 1 x 1 struct argument, nested structs flattened into
// "<field>.<subfield>".
void collectFields(const mxArray *value, const std::string &prefix, FieldViews &views,
                   const char *name) {
  if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1) {
    fail(reason::kWrongClass, std::string(name) + " must be a 1 x 1 struct");
  }
  const int count = mxGetNumberOfFields(value);
  for (int k = 0; k < count; ++k) {
    const std::string field = prefix + mxGetFieldNameByNumber(value, k);
    const mxArray *entry = mxGetFieldByNumber(value, 0, k);
    if (entry != nullptr && mxIsStruct(entry) && prefix.empty()) {
      collectFields(entry, field + ".", views, name);
    } else {
      views[field] = entry != nullptr ? viewOf(entry) : ArrayView{};
    }
  }
}

FieldViews fieldsOf(const mxArray *value, const char *name) {
  FieldViews views;
  collectFields(value, "", views, name);
  return views;
}

// A result array filled from `values`.
template <typename T>
mxArray *arrayOf(const std::vector<T> &values, std::uint64_t rows, std::uint64_t cols) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "int32 or double");
  mxArray *array = createResult({sizeof(T) == 4, rows, cols, 0.0});
  if (!values.empty()) std::memcpy(mxGetData(array), values.data(), values.size() * sizeof(T));
  return array;
}

mxArray *structOf(const std::vector<std::pair<const char *, mxArray *>> &fields) {
  std::vector<const char *> names;
  for (const auto &field : fields) names.push_back(field.first);
  mxArray *result = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
  for (std::size_t k = 0; k < fields.size(); ++k)
    mxSetFieldByNumber(result, 0, static_cast<int>(k), fields[k].second);
  return result;
}

// The six forest arrays, each tree padded to the largest one, written
// straight into the arrays Octave receives.
mxArray *forestOf(const scalable::CompactTrees &trees) {
  const std::uint64_t ntree = trees.count();
  const std::uint64_t nrnodes = std::max(trees.largest(), 1);
  mxArray *xbestsplit = createResult({false, nrnodes, ntree, 0.0});
  mxArray *treemap = createResult({true, nrnodes, 2 * ntree, 0.0});
  mxArray *nodestatus = createResult({true, nrnodes, ntree, 0.0});
  mxArray *nodeclass = createResult({true, nrnodes, ntree, 0.0});
  mxArray *bestvar = createResult({true, nrnodes, ntree, 0.0});
  mxArray *ndbigtree = createResult({true, 1, ntree, 0.0});
  const forest::TreeSlot padded{dataOf<int>(nodestatus), dataOf<int>(bestvar), dataOf<int>(treemap),
                                dataOf<int>(nodeclass), dataOf<double>(xbestsplit)};
  for (std::uint64_t t = 0; t < ntree; ++t) {
    dataOf<int>(ndbigtree)[t] = trees.size(static_cast<int>(t));
    trees.copyTree(static_cast<int>(t), padded.at(static_cast<std::ptrdiff_t>(t * nrnodes)));
  }
  return structOf({{"xbestsplit", xbestsplit},
                   {"treemap", treemap},
                   {"nodestatus", nodestatus},
                   {"nodeclass", nodeclass},
                   {"bestvar", bestvar},
                   {"ndbigtree", ndbigtree}});
}

// `values` as a rows x (size / rows) array; an empty one as 0 x 0.
template <typename T>
mxArray *columnsOf(const std::vector<T> &values, std::uint64_t rows) {
  return values.empty() ? arrayOf(values, 0, 0) : arrayOf(values, rows, values.size() / rows);
}

// `values` in a result of `shape`; the result as created (zeros, or a
// placeholder's fill) where the engine computed nothing.
template <typename T>
mxArray *shapedOf(const std::vector<T> &values, const ResultShape &shape) {
  mxArray *array = createResult(shape);
  if (values.empty()) return array;
  if (values.size() != shape.rows * shape.cols || shape.isInt32 != (sizeof(T) == 4)) {
    fail("internalError", "a result does not have the shape of its kind");
  }
  std::memcpy(mxGetData(array), values.data(), values.size() * sizeof(T));
  return array;
}

mxArray *resultOf(const scalable::ForestResult &r, const ParallelTraining &plan) {
  const ParallelShapes shapes = parallelResultShapes(plan);
  auto field = [&](ParallelResult result, const auto &values) {
    return std::make_pair(kParallelResultNames[result], shapedOf(values, shapes[result]));
  };
  return structOf({{"forest", forestOf(r.trees)},
                   field(kParClasswt, r.classwt),
                   field(kParOutcl, r.outcl),
                   field(kParCounttr, r.counttr),
                   field(kParErrtr, r.errtr),
                   field(kParCountts, r.countts),
                   field(kParOutclts, r.outclts),
                   field(kParErrts, r.errts),
                   field(kParImprt, r.imprt),
                   field(kParImpsd, r.impsd),
                   field(kParImpmat, r.impmat),
                   field(kParProx, r.prox),
                   field(kParProxts, r.proxts),
                   field(kParInbag, r.inbag)});
}

mxArray *partOf(const scalable::ForestPart &part, const ParallelTraining &plan) {
  const scalable::TrainingProblem &p = plan.problem;
  const std::uint64_t mdim = p.mdim;
  const std::vector<std::int32_t> origin = originOf(part);
  return structOf({{"firstTree", mxCreateDoubleScalar(part.trees.firstTree + 1.0)},
                   {"origin", arrayOf(origin, 1, origin.size())},
                   {"forest", forestOf(part.trees)},
                   {"gini", columnsOf(part.gini, mdim)},
                   {"importance", columnsOf(part.importance, mdim * (plan.classCount + 1))},
                   {"importanceSq", columnsOf(part.importanceSq, mdim * (plan.classCount + 1))},
                   {"impmat", columnsOf(part.impmat, mdim)},
                   {"prox", columnsOf(part.prox, p.nsample)},
                   {"oobpair", columnsOf(part.oobpair, p.nsample)},
                   {"proxts", columnsOf(part.proxts, std::max(p.ntest, 1))},
                   {"inbag", columnsOf(part.inbag, p.nsample)}});
}

ParallelTraining checkedTraining(int nrhs, const mxArray *prhs[], int expectedArguments) {
  if (nrhs != expectedArguments) {
    fail(reason::kArgumentCount, "this command takes " + std::to_string(expectedArguments) +
                                     " arguments, not " + std::to_string(nrhs));
  }
  ParallelTraining plan;
  const FieldViews options = fieldsOf(prhs[3], "argument 4 (options)");
  if (const auto error = checkParallelTraining(viewOf(prhs[1]), viewOf(prhs[2]), options,
                                               availableMemory(), plan)) {
    raise(*error);
  }
  return plan;
}

void train(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  const ParallelTraining plan = checkedTraining(nrhs, prhs, 4);
  if (nlhs > 1) {
    fail(reason::kResultCount, "train returns one result");
  }
  if (plan.trainsAll) {
    const scalable::ForestResult result = scalable::trainForest(plan.problem);
    plhs[0] = resultOf(result, plan);
  } else {
    const scalable::ForestPart part = scalable::trainPart(plan.problem);
    plhs[0] = partOf(part, plan);
  }
}

void merge(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  const ParallelTraining plan = checkedTraining(nrhs, prhs, 5);
  if (nlhs > 1) {
    fail(reason::kResultCount, "merge returns one result");
  }
  const mxArray *list = prhs[4];
  if (!mxIsCell(list)) {
    fail(reason::kWrongClass, "argument 5 (parts) must be a cell array of parts");
  }
  std::vector<PartViews> views;
  for (std::size_t k = 0; k < mxGetNumberOfElements(list); ++k) {
    const std::string name = "part " + std::to_string(k + 1) + " of argument 5";
    const mxArray *part = mxGetCell(list, k);
    if (part == nullptr) {
      fail(reason::kWrongClass, name + " is empty");
    }
    views.push_back({fieldsOf(part, name.c_str()), static_cast<int>(k + 1)});
  }
  std::vector<scalable::ForestPart> parts;
  if (const auto error = readParts(views, plan, parts)) raise(*error);
  try {
    plhs[0] = resultOf(scalable::mergeParts(plan.problem, parts), plan);
  } catch (const std::invalid_argument &mismatch) {
    fail("partsMismatch", mismatch.what());
  }
}

void predict(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs != 4) {
    fail(reason::kArgumentCount, "predict takes 4 arguments, not " + std::to_string(nrhs));
  }
  ParallelPrediction plan;
  const FieldViews forest = fieldsOf(prhs[1], "argument 2 (forest)");
  const FieldViews options = fieldsOf(prhs[3], "argument 4 (options)");
  if (const auto error = checkParallelPrediction(forest, viewOf(prhs[2]), options, nlhs, plan)) {
    raise(*error);
  }
  const scalable::Prediction p = scalable::predictForest(
      plan.trees, plan.x, plan.mdim, plan.ncase, plan.cat, plan.maxcat, plan.nclass, plan.cutoff,
      plan.keepPred, plan.nodes, plan.proximity, plan.threads);
  const PredictionShapes shapes = predictionResultShapes(plan);
  mxArray *results[kPredictionResultCount] = {
      shapedOf(p.decided, shapes[kPredClass]), shapedOf(p.votes, shapes[kPredVotes]),
      shapedOf(p.treeClass, shapes[kPredTreeClass]), shapedOf(p.treeNode, shapes[kPredNodes]),
      shapedOf(p.prox, shapes[kPredProx])};
  handOver(results, kPredictionResultCount, nlhs, plhs);
}

std::string commandOf(int nrhs, const mxArray *prhs[]) {
  if (nrhs < 1 || !mxIsChar(prhs[0])) {
    fail(reason::kBadValue, "argument 1 must be the command \"train\", \"merge\" or \"predict\"");
  }
  char *text = mxArrayToString(prhs[0]);
  std::string command = text != nullptr ? text : "";
  mxFree(text);
  return command;
}

}  // namespace

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  const std::string command = commandOf(nrhs, prhs);
  try {
    if (command == "train") {
      train(nlhs, plhs, nrhs, prhs);
    } else if (command == "merge") {
      merge(nlhs, plhs, nrhs, prhs);
    } else if (command == "predict") {
      predict(nlhs, plhs, nrhs, prhs);
    } else {
      fail(reason::kBadValue,
           "unknown command \"" + command + "\"; it is \"train\", \"merge\" or \"predict\"");
    }
  } catch (const engine::Interrupted &) {
    raiseInterrupt();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemory(kParallelModule);
  }
}
