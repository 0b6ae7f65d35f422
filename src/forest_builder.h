// The parallel trainer: grows a forest on several threads with the stages
// of the exact driver, every tree drawing from a stream of its own seeded
// from (seed, tree index) (MersenneTwister::seedTree). A forest therefore
// depends only on the data, the options and the seed: the same for any
// thread count, and trees a..b grown in another process are exactly trees
// a..b of the whole forest. Each tree keeps only its own nodes.
//
// Where it differs from the exact driver:
// - Tree t's stream serves, in this order, the synthetic cases (unsupervised
//   mode), the sample, the growing and the importance permutations. The
//   exact driver's vote decisions draw from the stream; here they draw
//   nothing (see below), so no draw depends on another tree.
// - Vote decisions (out-of-bag, test set, prediction) take the class with
//   the largest votes / cutoff, the lowest class number among equals; a
//   case without votes gets class 0.
// - Sums over trees are taken in tree order (a tree's own Gini gains first
//   summed within the tree), so they do not depend on the thread count.
//
// Every call runs on a parallel::TaskRunner: the presort in shares of
// variables, the trees one per work item, each worker adding its tree's
// votes to ranges of cases that take the trees in tree order, the calling
// thread adding the rest of the trees' records in tree order and polling
// for Ctrl-C; a call stopped by
// the user throws engine::Interrupted within a node of each worker's tree,
// and returns nothing. The units in src/parallel/ hold the parts: compact
// trees, the runner, the call's shared inputs, the tree worker, the vote and
// proximity tallies, the assemblers of a forest and of a part, the
// predictor.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "compact_trees.h"
#include "forest_predictor.h"

namespace parallel {

// A training call: data, options, seed, the trees to grow and the threads.
struct TrainingProblem {
  const double *x = nullptr;  // mdim x nsample, column-major
  int mdim = 0;
  int nsample = 0;
  const int *cl = nullptr;  // nsample, 1..nclass
  int nclass = 0;
  const int *cat = nullptr;  // mdim: 1 numeric, else its number of categories
  int maxcat = 1;
  // Test set (optional): xts mdim x ntest, clts (ntest) when labelled.
  const double *xts = nullptr;
  const int *clts = nullptr;
  int ntest = 0;

  int ntree = 0;
  int mtry = 1;
  int nodesize = 1;
  bool replace = true;
  bool addClass = false;            // unsupervised: cl holds 1 for every case
  std::vector<int> sampsize;        // 1 entry, or one per stratum when stratified
  const int *strata = nullptr;      // nsample stratum labels 1..; null: not stratified
  const double *classwt = nullptr;  // nclass user weights; null: none
  const double *cutoff = nullptr;   // nclass, positive
  bool importance = false;
  bool localImportance = false;
  bool proximity = false;
  bool oobProximity = false;
  bool keepInbag = false;

  std::uint64_t seed = 0;
  int firstTree = 0;  // 0-based range of trees to grow, inclusive
  int lastTree = -1;
  int threads = 1;
  int trace = 0;  // print the error rates every `trace` trees; 0: quiet
  // A whole forest prints the trees done and the time left every tenth of
  // the forest once it is expected to take longer than this; negative: never.
  double progressAfterSeconds = -1;
  // Trees keep their case tables partitioned while numeric variables <=
  // partitionRatio * mtry, else they sort node cases (see sorted_cases.h);
  // either way grows the same trees. Unset: the grower's measured ratio.
  std::optional<double> partitionRatio;
  // Whether partitioned case tables pack each case's tie-rank into its
  // entries where the cases allow (CaseEntries::forCases); either way grows
  // the same trees. Unset: they do.
  std::optional<bool> packCaseEntries;
};

// What a range of trees adds to the forest, for merging ranges grown apart.
// Sums that floating point would make depend on their grouping are kept per
// tree; the others are counts, exact in any order.
struct ForestPart {
  // Whose trees these are: the forest's seed and size, and digests of the
  // training data and of the options that shape the trees (problemDigests).
  std::uint64_t seed = 0;
  int ntree = 0;
  std::uint64_t dataDigest = 0;
  std::uint64_t optionsDigest = 0;
  CompactTrees trees;
  std::vector<double> gini;          // mdim x trees
  std::vector<double> importance;    // mdim x (nclass + 1) x trees
  std::vector<double> importanceSq;  // mdim x (nclass + 1) x trees
  std::vector<double> impmat;        // mdim x cases counts (localImportance)
  std::vector<double> prox;          // nprox x nprox counts (proximity)
  std::vector<int> oobpair;          // nprox x nprox (oobProximity)
  std::vector<double> proxts;        // ntest x (ntest + nsample) counts
  std::vector<int> inbag;            // nsample x trees (keepInbag)
};

// The results of a whole forest, shaped as the training module's results.
struct ForestResult {
  CompactTrees trees;
  std::vector<double> classwt;  // nclass: weight of one case of each class
  // Out-of-bag results cover the synthetic cases too when unsupervised.
  std::vector<int> outcl;       // cases: out-of-bag class, 0 if never out of bag
  std::vector<int> counttr;     // nclass x cases out-of-bag votes
  std::vector<double> errtr;    // (nclass + 1) x ntree: OOB error after each tree
  std::vector<double> countts;  // nclass x ntest votes
  std::vector<int> outclts;     // ntest
  std::vector<double> errts;    // (nclass + 1) x ntree (labelled test set)
  std::vector<double> imprt;    // mdim x (nclass + 2) with importance, else mdim (Gini)
  std::vector<double> impsd;    // mdim x (nclass + 1)
  std::vector<double> impmat;   // mdim x cases (2 nsample when unsupervised)
  std::vector<double> prox;     // nsample x nsample
  std::vector<double> proxts;   // ntest x (ntest + nsample)
  std::vector<int> inbag;       // nsample x ntree
};

// Where a whole forest's trees go when its caller wants them padded to the
// largest tree, as the modules return them, instead of compact in
// ForestResult::trees: called once with every tree's node count and the
// padded count (paddedNodeCount), it gives the node arrays of ntree slots
// of that many nodes each. Training then writes every entry of them,
// zeros past each tree included, so they need not be initialised.
using PaddedForestArrays =
    std::function<forest::TreeSlot(const std::vector<int> &sizes, int nrnodes)>;

// Grows trees 0..ntree-1 and finishes the forest; with `padded`, the trees
// go into the arrays it gives and ForestResult::trees stays empty.
ForestResult trainForest(const TrainingProblem &problem, const PaddedForestArrays &padded = {});

// Grows trees firstTree..lastTree only.
ForestPart trainPart(const TrainingProblem &problem);

// Combines parts that together hold trees 0..ntree-1 of one forest, in tree
// order, into exactly the result of trainForest. The vote counts and error
// curves are taken again from the problem's data (the same data, options and
// seed as the parts; firstTree/lastTree are not read). Parts of another
// seed, forest size, data or options, and parts that overlap or leave trees
// out, are refused (std::invalid_argument naming what differs).
// With `padded`, the trees go into the arrays it gives, as in trainForest.
ForestResult mergeParts(const TrainingProblem &problem, const std::vector<ForestPart> &parts,
                        const PaddedForestArrays &padded = {});

// Digests of what a forest's trees depend on besides the seed: the training
// data (cases, variables, values, labels) and the options that shape the
// trees (everything but the seed, the forest size, the tree range, the
// threads and the progress text). Parts of one forest carry the same.
struct ProblemDigests {
  std::uint64_t data;
  std::uint64_t options;
};
ProblemDigests problemDigests(const TrainingProblem &problem);

}  // namespace parallel
