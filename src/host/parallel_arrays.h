// sylvaparallel's results as Octave arrays: the forest struct (each tree
// padded to the largest one, written straight into the arrays Octave
// receives), the result struct of a whole forest and the part struct of a
// tree range, and the five results of a prediction, each in the shape
// src/checks/parallel_results.h gives it.
#pragma once

#include <mex.h>

#include <vector>

#include "forest_builder.h"
#include "packed_forest.h"
#include "parallel_prediction.h"
#include "parallel_results.h"
#include "parallel_training.h"

namespace host {

// The forest struct for trees of the given node counts padded to nrnodes
// nodes each (parallel::paddedNodeCount): ndbigtree holds the counts, and
// the node arrays, described by `slots` on return, are left unfilled for
// the caller to write whole (parallel::PaddedForestArrays).
mxArray *unfilledForestOf(const std::vector<int> &sizes, int nrnodes, forest::TreeSlot &slots);

// The result struct of "train" over all trees and of "merge", with `forest`
// as its forest when the engine wrote the trees there, otherwise made from
// the result's trees (packed when the plan asks).
mxArray *trainingResultOf(const parallel::ForestResult &result,
                          const checks::ParallelTraining &plan, mxArray *forest = nullptr);

// The part struct of "train" over a tree range: the trees, the sums over
// them in the engine's layout, which "merge" reads back, and their origin.
mxArray *partResultOf(const parallel::ForestPart &part, const checks::ParallelTraining &plan);

// The packed forest struct of "pack": nodes, variable, value, splits and
// splitcount, columns each.
mxArray *packedForestOf(const parallel::PackedForest &packed);

// The forest struct of "unpack": the six arrays of a trained forest.
mxArray *unpackedForestOf(const parallel::PackedView &packed);

// The five results of "predict", in order, created in their shapes for the
// engine to write into (createResult: zeros made by Octave, which hands them
// back as they are). An array from mxCreateUninitNumericMatrix would skip
// the zeros but is copied on return into an array Octave value-initialises
// anew, which holds the results twice: 828 against 438 MB peak for a 400 MB
// result in Octave 7.3.
void createPredictionResults(const checks::ParallelPrediction &plan,
                             mxArray *(&results)[checks::kPredictionResultCount]);

}  // namespace host
