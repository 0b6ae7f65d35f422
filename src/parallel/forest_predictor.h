// Prediction with the trees of the parallel engine: blocks of cases are
// classified by every tree on the runner's threads; a case's votes are
// summed in tree order within its block, so the results do not depend on
// the thread count or on where the blocks begin and end. Besides the result
// arrays a prediction holds one block's classes and terminal nodes per
// thread, whatever the number of cases.
#pragma once

#include <vector>

#include "compact_trees.h"

namespace parallel {

struct PackedView;

// Class decided from one case's votes (nclass): largest votes / cutoff, the
// lowest class number among equals, 0 without votes.
int decideClass(const double *votes, const double *cutoff, int nclass);

struct Prediction {
  std::vector<double> votes;   // nclass x n
  std::vector<int> decided;    // n
  std::vector<int> treeClass;  // n x trees (keepPred)
  std::vector<int> treeNode;   // n x trees (nodes)
  std::vector<double> prox;    // n x n (proximity)
};

// Where predictInto writes the results of n cases: arrays of the caller,
// which need not be cleared. Each entry is written by the worker that
// classifies its case, so the pages of fresh arrays are first touched on
// the runner's threads rather than zero-filled on the calling thread.
struct PredictionArrays {
  double *votes = nullptr;   // nclass x n
  int *decided = nullptr;    // n
  int *treeClass = nullptr;  // n x trees, or null: not wanted
  int *treeNode = nullptr;   // n x trees, or null: not wanted
};

// Classifies n cases (x: mdim x n) with every tree of a forest on `threads`
// threads, in blocks of blockCases cases (0: a size chosen from n and the
// threads). Stops within a tree's pass over a block of cases on the user's
// interrupt (engine::Interrupted); the arrays are then partly written.
void predictInto(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                 int maxcat, int nclass, const double *cutoff, const PredictionArrays &out,
                 int threads, int blockCases = 0);
// The same with packed trees, each worker decoding a tree at a time into
// node arrays of its own (the largest tree's size): the results are those
// of the trees the forest was packed from.
void predictInto(const PackedView &trees, const double *x, int mdim, int n, const int *cat,
                 int maxcat, int nclass, const double *cutoff, const PredictionArrays &out,
                 int threads, int blockCases = 0);

// The proximities (n x n, need not be cleared) of n cases from their
// terminal nodes in every tree (n x trees, as predictInto writes them) and
// the trees' node counts: the
// share of the trees that put two cases in the same node, 1 on the
// diagonal. Stops between trees on the user's interrupt.
void addProximities(const std::vector<int> &treeSizes, const int *treeNode, int n, double *prox);

// predictInto with arrays of its own, and the proximities of the cases when
// asked. Returns nothing when interrupted.
Prediction predictForest(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                         int maxcat, int nclass, const double *cutoff, bool keepPred, bool nodes,
                         bool proximity, int threads);

}  // namespace parallel
