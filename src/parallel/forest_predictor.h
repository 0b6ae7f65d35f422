// Prediction with the trees of the parallel engine: blocks of cases are
// classified by every tree on the runner's threads; a case's votes are
// summed in tree order within its block, so the results do not depend on
// the thread count.
#pragma once

#include <vector>

#include "compact_trees.h"

namespace scalable {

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

// Classifies n cases (x: mdim x n) with every tree of a forest on `threads`
// threads. Stops within a tree's pass over a block of cases on the user's
// interrupt (engine::Interrupted) and returns nothing then.
Prediction predictForest(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                         int maxcat, int nclass, const double *cutoff, bool keepPred, bool nodes,
                         bool proximity, int threads);

}  // namespace scalable
