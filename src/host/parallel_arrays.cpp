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
#include "unfilled_array.h"

namespace host {

using namespace checks;

namespace {

// A result array filled from `values`.
template <typename T>
mxArray *arrayOf(const std::vector<T> &values, std::uint64_t rows, std::uint64_t cols) {
  // The element size alone picks the Octave class: 4 bytes give int32, 8 bytes give double. The
  // assertion stops a vector of another width from compiling, since its bytes would not line up
  // with the array's elements.
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "int32 or double");
  mxArray *array = createResult({sizeof(T) == 4, rows, cols, 0.0});
  // The copy length comes from the vector, not from rows x cols, so the caller must pass a shape
  // that holds all of `values`. An empty vector leaves the array as zeros.
  if (!values.empty()) std::memcpy(mxGetData(array), values.data(), values.size() * sizeof(T));
  return array;
}

// Builds a 1 x 1 struct whose fields keep the order of the list. The struct takes over the arrays,
// so a caller must not destroy them or put the same array in a second struct.
mxArray *structOf(const std::vector<std::pair<const char *, mxArray *>> &fields) {
  std::vector<const char *> names;
  for (const auto &field : fields) names.push_back(field.first);
  mxArray *result = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
  for (std::size_t k = 0; k < fields.size(); ++k)
    mxSetFieldByNumber(result, 0, static_cast<int>(k), fields[k].second);
  return result;
}

}  // namespace

mxArray *unfilledForestOf(const std::vector<int> &sizes, int nrnodes, forest::TreeSlot &slots) {
  const std::uint64_t ntree = sizes.size();
  const std::uint64_t rows = static_cast<std::uint64_t>(nrnodes);
  // Each array goes into the struct as soon as it is made: should making
  // the next one fail, Octave releases the struct with what it holds.
  const char *names[] = {"xbestsplit", "treemap", "nodestatus",
                         "nodeclass",  "bestvar", "ndbigtree"};
  mxArray *forest = mxCreateStructMatrix(1, 1, 6, names);
  // Adds one array as field number `field` of `names` and returns its data for the slot pointers.
  // The columns come before the rows in this parameter list, the reverse of createUnfilledArray.
  auto add = [forest](int field, bool isInt32, std::uint64_t cols, std::uint64_t arrayRows) {
    mxArray *array = createUnfilledArray(isInt32, arrayRows, cols);
    mxSetFieldByNumber(forest, 0, field, array);
    return mxGetData(array);
  };
  slots.xbestsplit = static_cast<double *>(add(0, false, ntree, rows));
  // Two columns per tree, matching TreeSlot::at, which moves treemap by 2 * offset. With nrnodes =
  // 5, tree 2 starts at node offset 10, so at treemap entry 20, which is the top of column 4
  // counted from 0.
  slots.treemap = static_cast<int *>(add(1, true, 2 * ntree, rows));
  slots.nodestatus = static_cast<int *>(add(2, true, ntree, rows));
  slots.nodeclass = static_cast<int *>(add(3, true, ntree, rows));
  slots.bestvar = static_cast<int *>(add(4, true, ntree, rows));
  // The node counts are a 1 x ntree row and the one array filled here; the other five stay
  // unwritten until the caller fills them.
  std::copy(sizes.begin(), sizes.end(), static_cast<int *>(add(5, true, ntree, 1)));
  return forest;
}

namespace {

// The forest struct of trees of the given node counts, each tree padded to
// the largest one and written whole (padding included) by
// writeTree(t, slot, nrnodes) straight into the arrays Octave receives.
template <typename WriteTree>
mxArray *paddedForestOf(const std::vector<int> &sizes, WriteTree writeTree) {
  const int nrnodes = parallel::paddedNodeCount(sizes);
  forest::TreeSlot slots{};
  mxArray *forest = unfilledForestOf(sizes, nrnodes, slots);
  for (std::size_t t = 0; t < sizes.size(); ++t) {
    // The tree number is widened before the multiplication because the offset can pass the int
    // range: tree 1000 with 3,000,000 nodes per slot starts at node 3,000,000,000.
    writeTree(static_cast<int>(t), slots.at(static_cast<std::ptrdiff_t>(t) * nrnodes), nrnodes);
  }
  return forest;
}

mxArray *forestOf(const parallel::CompactTrees &trees) {
  std::vector<int> sizes;
  for (int t = 0; t < trees.count(); ++t) sizes.push_back(trees.size(t));
  return paddedForestOf(sizes, [&](int t, const forest::TreeSlot &slot, int nrnodes) {
    trees.copyTreePadded(t, slot, nrnodes);
  });
}

mxClassID unsignedClass(int width) {
  return width == 1 ? mxUINT8_CLASS : width == 2 ? mxUINT16_CLASS : mxUINT32_CLASS;
}

// Codes of `width` bytes each, as raw bytes, in a uint8, uint16 or uint32
// column.
mxArray *codesOf(const std::vector<std::uint8_t> &bytes, int width) {
  // `bytes` counts bytes, not codes, so the row count is divided by the width: 6 bytes of width 2
  // become 3 uint16 rows. The bytes are copied as they lie, so they must already be in the
  // machine's byte order.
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
  // One column per tree for the per-tree sums: 12 Gini values with 4 variables become 4 x 3.
  // Testing for empty first also keeps a `rows` of 0 out of the division when there are no values.
  return values.empty() ? arrayOf(values, 0, 0) : arrayOf(values, rows, values.size() / rows);
}

// `values` in a result of `shape`; the result as created (zeros, or a
// placeholder's fill) where the engine computed nothing.
template <typename T>
mxArray *shapedOf(const std::vector<T> &values, const ResultShape &shape) {
  mxArray *array = createResult(shape);
  if (values.empty()) return array;
  // Both the element count and the type must match before the copy, which would otherwise run past
  // the array or reinterpret its elements. raise does not return, so a mismatch never reaches the
  // memcpy.
  if (values.size() != shape.rows * shape.cols || shape.isInt32 != (sizeof(T) == 4)) {
    raise({std::string(kParallelModule) + ":internalError",
           "a result does not have the shape of its kind"});
  }
  std::memcpy(mxGetData(array), values.data(), values.size() * sizeof(T));
  return array;
}

}  // namespace

mxArray *trainingResultOf(const parallel::ForestResult &r, const ParallelTraining &plan,
                          mxArray *forest) {
  const ParallelShapes shapes = parallelResultShapes(plan);
  // One enum value selects both the field's name and its shape, so the two cannot drift apart.
  auto field = [&](ParallelResult result, const auto &values) {
    return std::make_pair(kParallelResultNames[result], shapedOf(values, shapes[result]));
  };
  // A forest passed in already holds the trees, and r.trees is then empty, so it is used as it is
  // and packForest is not consulted. Without one, the trees are packed or padded from r.trees.
  if (forest == nullptr) {
    forest = plan.packForest ? packedForestOf(parallel::packForest(
                                   r.trees.view(), plan.problem.mdim, plan.classCount))
                             : forestOf(r.trees);
  }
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
  // Only `variable` needs a width beside it, as it is held as raw bytes; the three code streams
  // take their class from their element type.
  return structOf({{"nodes", arrayOf(packed.nodes, packed.nodes.size(), 1)},
                   {"variable", codesOf(packed.variable, packed.variableWidth)},
                   {"code8", streamOf(packed.narrow)},
                   {"code16", streamOf(packed.middle)},
                   {"code32", streamOf(packed.wide)},
                   {"splits", arrayOf(packed.splits, packed.splits.size(), 1)},
                   {"splitcount", arrayOf(packed.splitCount, packed.splitCount.size(), 1)}});
}

mxArray *unpackedForestOf(const parallel::PackedView &packed) {
  return paddedForestOf(packed.sizes, [&](int t, const forest::TreeSlot &slot, int nrnodes) {
    packed.decodeTree(t, slot);
    // The arrays start unfilled, so the nodes from sizes[t] up to nrnodes must be zeroed here.
    // With 3 nodes in a slot of 7, that is nodes 3 to 6.
    parallel::zeroNodes(slot, packed.sizes[t], nrnodes);
  });
}

mxArray *partResultOf(const parallel::ForestPart &part, const ParallelTraining &plan) {
  const parallel::TrainingProblem &p = plan.problem;
  // Held in 64 bits so that the row counts below, such as mdim * (classCount + 1), are multiplied
  // in 64 bits too.
  const std::uint64_t mdim = p.mdim;
  const std::vector<std::int32_t> origin = originOf(part);
  // Shapes follow the number of trees in this part, not the size of the whole forest.
  const ParallelShapes shapes = partResultShapes(plan, part.trees.count());
  auto field = [&](ParallelResult result, const auto &values) {
    return std::make_pair(kParallelResultNames[result], shapedOf(values, shapes[result]));
  };
  // Tree numbers count from 0 in the engine and from 1 in the struct, so a part that starts at
  // tree 0 stores 1.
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
  // Slot r takes shape r, so `results` keeps the order of predictionResultShapes.
  for (int r = 0; r < kPredictionResultCount; ++r) results[r] = createResult(shapes[r]);
}

}  // namespace host
