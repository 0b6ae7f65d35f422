// Octave arrays of sylvaparallel's results (see parallel_arrays.h).
#include "parallel_arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mex_bridge.h"
#include "parallel_parts.h"

namespace host {

using namespace checks;

namespace {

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

// The six forest arrays of trees of the given node counts, each tree
// padded to the largest one and written by writeTree(t, slot) straight into
// the arrays Octave receives.
template <typename WriteTree>
mxArray *paddedForestOf(const std::vector<int> &sizes, WriteTree writeTree) {
  const std::uint64_t ntree = sizes.size();
  const std::uint64_t nrnodes =
      std::max(sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end()), 1);
  mxArray *xbestsplit = createResult({false, nrnodes, ntree, 0.0});
  mxArray *treemap = createResult({true, nrnodes, 2 * ntree, 0.0});
  mxArray *nodestatus = createResult({true, nrnodes, ntree, 0.0});
  mxArray *nodeclass = createResult({true, nrnodes, ntree, 0.0});
  mxArray *bestvar = createResult({true, nrnodes, ntree, 0.0});
  mxArray *ndbigtree = createResult({true, 1, ntree, 0.0});
  const forest::TreeSlot padded{dataOf<int>(nodestatus), dataOf<int>(bestvar), dataOf<int>(treemap),
                                dataOf<int>(nodeclass), dataOf<double>(xbestsplit)};
  for (std::uint64_t t = 0; t < ntree; ++t) {
    dataOf<int>(ndbigtree)[t] = sizes[t];
    writeTree(static_cast<int>(t), padded.at(static_cast<std::ptrdiff_t>(t * nrnodes)));
  }
  return structOf({{"xbestsplit", xbestsplit},
                   {"treemap", treemap},
                   {"nodestatus", nodestatus},
                   {"nodeclass", nodeclass},
                   {"bestvar", bestvar},
                   {"ndbigtree", ndbigtree}});
}

mxArray *forestOf(const parallel::CompactTrees &trees) {
  std::vector<int> sizes;
  for (int t = 0; t < trees.count(); ++t) sizes.push_back(trees.size(t));
  return paddedForestOf(sizes,
                        [&](int t, const forest::TreeSlot &slot) { trees.copyTree(t, slot); });
}

mxClassID unsignedClass(int width) {
  return width == 1 ? mxUINT8_CLASS : width == 2 ? mxUINT16_CLASS : mxUINT32_CLASS;
}

// Codes of `width` bytes each, as raw bytes, in a uint8, uint16 or uint32
// column.
mxArray *codesOf(const std::vector<std::uint8_t> &bytes, int width) {
  mxArray *array = mxCreateNumericMatrix(bytes.size() / width, 1, unsignedClass(width), mxREAL);
  if (!bytes.empty()) std::memcpy(mxGetData(array), bytes.data(), bytes.size());
  return array;
}

// A code stream as a column of its own unsigned type.
template <typename Code>
mxArray *streamOf(const std::vector<Code> &codes) {
  mxArray *array = mxCreateNumericMatrix(codes.size(), 1, unsignedClass(sizeof(Code)), mxREAL);
  if (!codes.empty()) std::memcpy(mxGetData(array), codes.data(), codes.size() * sizeof(Code));
  return array;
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
    raise({std::string(kParallelModule) + ":internalError",
           "a result does not have the shape of its kind"});
  }
  std::memcpy(mxGetData(array), values.data(), values.size() * sizeof(T));
  return array;
}

}  // namespace

mxArray *trainingResultOf(const parallel::ForestResult &r, const ParallelTraining &plan) {
  const ParallelShapes shapes = parallelResultShapes(plan);
  auto field = [&](ParallelResult result, const auto &values) {
    return std::make_pair(kParallelResultNames[result], shapedOf(values, shapes[result]));
  };
  mxArray *forest =
      plan.packForest
          ? packedForestOf(parallel::packForest(r.trees.view(), plan.problem.mdim, plan.classCount))
          : forestOf(r.trees);
  return structOf({{"forest", forest},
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

mxArray *packedForestOf(const parallel::PackedForest &packed) {
  return structOf({{"nodes", arrayOf(packed.nodes, packed.nodes.size(), 1)},
                   {"variable", codesOf(packed.variable, packed.variableWidth)},
                   {"code8", streamOf(packed.narrow)},
                   {"code16", streamOf(packed.middle)},
                   {"code32", streamOf(packed.wide)},
                   {"splits", arrayOf(packed.splits, packed.splits.size(), 1)},
                   {"splitcount", arrayOf(packed.splitCount, packed.splitCount.size(), 1)}});
}

mxArray *unpackedForestOf(const parallel::PackedView &packed) {
  return paddedForestOf(packed.sizes,
                        [&](int t, const forest::TreeSlot &slot) { packed.decodeTree(t, slot); });
}

mxArray *partResultOf(const parallel::ForestPart &part, const ParallelTraining &plan) {
  const parallel::TrainingProblem &p = plan.problem;
  const std::uint64_t mdim = p.mdim;
  const std::vector<std::int32_t> origin = originOf(part);
  const ParallelShapes shapes = partResultShapes(plan, part.trees.count());
  auto field = [&](ParallelResult result, const auto &values) {
    return std::make_pair(kParallelResultNames[result], shapedOf(values, shapes[result]));
  };
  return structOf({{"firstTree", mxCreateDoubleScalar(part.trees.firstTree + 1.0)},
                   {"origin", arrayOf(origin, 1, origin.size())},
                   {"forest", forestOf(part.trees)},
                   {"gini", columnsOf(part.gini, mdim)},
                   {"importance", columnsOf(part.importance, mdim * (plan.classCount + 1))},
                   {"importanceSq", columnsOf(part.importanceSq, mdim * (plan.classCount + 1))},
                   field(kParImpmat, part.impmat),
                   field(kParProx, part.prox),
                   {"oobpair", columnsOf(part.oobpair, p.nsample)},
                   field(kParProxts, part.proxts),
                   field(kParInbag, part.inbag)});
}

void createPredictionResults(const ParallelPrediction &plan,
                             mxArray *(&results)[kPredictionResultCount]) {
  const PredictionShapes shapes = predictionResultShapes(plan);
  for (int r = 0; r < kPredictionResultCount; ++r) results[r] = createResult(shapes[r]);
}

}  // namespace host
