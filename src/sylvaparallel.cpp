// Octave module sylvaparallel: the parallel, seeded trainer and predictor.
//   result = sylvaparallel ("train", x, y, options)
//   result = sylvaparallel ("merge", x, y, options, parts)
//   [class, votes, treeClass, nodes, prox] = sylvaparallel ("predict", forest, x, options)
//   packed = sylvaparallel ("pack", forest, options)
//   forest = sylvaparallel ("unpack", packed, options)
//   bytes = sylvaparallel ("memory")
// "train" grows options.trees = [first last] of an options.ntree-tree forest
// on options.threads threads: the whole forest gives the forest and every
// result, a range gives a part for "merge" (a cell array of parts that
// together hold every tree). "memory" gives the memory a call may still
// take (src/checks/available_memory.h), [] where the system does not tell.
// "pack" keeps of a forest only what predicts, in the narrowest types
// (src/parallel/packed_forest.h); "predict" takes it as it takes the
// forest and gives the same results, "unpack" gives the forest back.
// Results are structs of arrays shaped as sylvafit's of the same names; the
// forest is padded to its largest tree, as sylvavote takes it. Arguments
// are checked first; a wrong one raises "sylvaparallel:<reason>". Ctrl-C
// stops a call within a fraction of a second and returns nothing.
#include <mex.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "argument_checks.h"
#include "available_memory.h"
#include "forest_builder.h"
#include "forest_predictor.h"
#include "mex_bridge.h"
#include "parallel_arrays.h"
#include "parallel_command.h"
#include "parallel_packing.h"
#include "parallel_parts.h"
#include "parallel_prediction.h"
#include "parallel_training.h"
#include "struct_views.h"

using namespace checks;
using namespace host;

namespace {

ParallelTraining checkedTraining(const mxArray *prhs[]) {
  ParallelTraining plan;
  if (const auto error = checkParallelTraining(viewOf(prhs[1]), viewOf(prhs[2]),
                                               structViewOf(prhs[3]), availableMemory(), plan)) {
    raise(*error);
  }
  return plan;
}

// The engine's request for the padded forest arrays: the forest struct,
// made then, with its node arrays unfilled for the engine to write whole.
// A packed forest is packed from the compact trees instead.
parallel::PaddedForestArrays forestArraysInto(const ParallelTraining &plan, mxArray *&forest) {
  if (plan.packForest) return {};
  return [&forest](const std::vector<int> &sizes, int nrnodes) {
    forest::TreeSlot slots{};
    forest = unfilledForestOf(sizes, nrnodes, slots);
    return slots;
  };
}

void train(mxArray *plhs[], const mxArray *prhs[]) {
  const ParallelTraining plan = checkedTraining(prhs);
  if (plan.trainsAll) {
    mxArray *forest = nullptr;
    const parallel::ForestResult result =
        parallel::trainForest(plan.problem, forestArraysInto(plan, forest));
    plhs[0] = trainingResultOf(result, plan, forest);
  } else {
    plhs[0] = partResultOf(parallel::trainPart(plan.problem), plan);
  }
}

void merge(mxArray *plhs[], const mxArray *prhs[]) {
  const ParallelTraining plan = checkedTraining(prhs);
  std::vector<parallel::ForestPart> parts;
  if (const auto error = readParts(partsViewOf(prhs[4]), plan, parts)) raise(*error);
  parallel::ForestResult merged;
  mxArray *forest = nullptr;
  try {
    merged = parallel::mergeParts(plan.problem, parts, forestArraysInto(plan, forest));
  } catch (const std::invalid_argument &mismatch) {
    raise({std::string(kParallelModule) + ":" + reason::kPartsMismatch, mismatch.what()});
  }
  plhs[0] = trainingResultOf(merged, plan, forest);
}

void predict(int nlhs, mxArray *plhs[], const mxArray *prhs[]) {
  ParallelPrediction plan;
  if (const auto error = checkParallelPrediction(structViewOf(prhs[1]), viewOf(prhs[2]),
                                                 structViewOf(prhs[3]), plan)) {
    raise(*error);
  }
  // Each result entry is written once, by the worker that classifies its
  // case, straight into the array Octave receives.
  const int ntree = plan.treeCount();
  mxArray *results[kPredictionResultCount];
  createPredictionResults(plan, results);
  // The proximities need every case's terminal nodes, kept here when the
  // nodes are not a result.
  std::vector<int> nodesForProximity;
  int *treeNode = plan.nodes ? dataOf<int>(results[kPredNodes]) : nullptr;
  if (plan.proximity && !plan.nodes) {
    nodesForProximity.resize(static_cast<std::size_t>(plan.ncase) * ntree);
    treeNode = nodesForProximity.data();
  }
  const parallel::PredictionArrays out{
      dataOf<double>(results[kPredVotes]), dataOf<int>(results[kPredClass]),
      plan.keepPred ? dataOf<int>(results[kPredTreeClass]) : nullptr, treeNode};
  if (plan.isPacked) {
    parallel::predictInto(plan.packed, plan.x, plan.mdim, plan.ncase, plan.cat, plan.maxcat,
                          plan.nclass, plan.cutoff, out, plan.threads);
  } else {
    parallel::predictInto(plan.trees, plan.x, plan.mdim, plan.ncase, plan.cat, plan.maxcat,
                          plan.nclass, plan.cutoff, out, plan.threads);
  }
  if (plan.proximity) {
    parallel::addProximities(plan.treeSizes(), treeNode, plan.ncase,
                             dataOf<double>(results[kPredProx]));
  }
  handOver(results, kPredictionResultCount, nlhs, plhs);
}

ParallelPacking checkedPacking(const mxArray *prhs[], bool unpacking) {
  ParallelPacking plan;
  if (const auto error =
          checkParallelPacking(structViewOf(prhs[1]), structViewOf(prhs[2]), unpacking, plan)) {
    raise(*error);
  }
  return plan;
}

void pack(mxArray *plhs[], const mxArray *prhs[]) {
  const ParallelPacking plan = checkedPacking(prhs, false);
  try {
    plhs[0] = packedForestOf(parallel::packForest(plan.trees, plan.mdim, plan.nclass));
  } catch (const std::invalid_argument &order) {
    raise({std::string(kParallelModule) + ":" + reason::kBadForest,
           std::string("argument 2 (forest): ") + order.what() +
               "; only trees numbered as training numbers them can be packed"});
  }
}

void unpack(mxArray *plhs[], const mxArray *prhs[]) {
  plhs[0] = unpackedForestOf(checkedPacking(prhs, true).packed);
}

void memory(mxArray *plhs[]) {
  const std::uint64_t bytes = availableMemory();
  plhs[0] = bytes == kUnknownMemory ? mxCreateDoubleMatrix(0, 0, mxREAL)
                                    : mxCreateDoubleScalar(static_cast<double>(bytes));
}

}  // namespace

MODULE_ENTRY void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  ParallelCommand command;
  if (const auto error =
          checkParallelCall(nrhs > 0 ? textOf(prhs[0]) : std::nullopt, nrhs, nlhs, command)) {
    raise(*error);
  }
  runWithinMemory(kParallelModule, [&] {
    runEngine([&] {
      switch (command) {
        case ParallelCommand::kTrain:
          return train(plhs, prhs);
        case ParallelCommand::kMerge:
          return merge(plhs, prhs);
        case ParallelCommand::kPredict:
          return predict(nlhs, plhs, prhs);
        case ParallelCommand::kPack:
          return pack(plhs, prhs);
        case ParallelCommand::kUnpack:
          return unpack(plhs, prhs);
        case ParallelCommand::kMemory:
          return memory(plhs);
      }
    });
  });
}
