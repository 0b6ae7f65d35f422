// Prediction of the parallel engine (see forest_predictor.h).
#include "forest_predictor.h"

#include <algorithm>
#include <cstddef>

#include "classTree.h"
#include "interrupt.h"
#include "packed_forest.h"
#include "tallies.h"
#include "task_runner.h"
#include "vote_rule.h"

namespace parallel {

using forest::colMajor;
using forest::TreeSlot;

namespace {

// Cases go to the workers in blocks of this many at least and at most, about
// kBlocksPerThread blocks a thread: enough blocks to balance the threads,
// each long enough that its pass down a tree costs far more than taking it.
// A packed tree is decoded once for every block that goes down it, which
// for trees of many nodes and few cases costs as much as the descent: there
// a thread takes one block.
constexpr int kMinPredictionBlock = 256;
constexpr int kMaxPredictionBlock = 8192;
constexpr int kBlocksPerThread = 4;
constexpr int kPackedBlocksPerThread = 1;

// Divides n by the number of blocks wanted, rounding up, then clamps. With 4 threads and 4 blocks
// a thread, 10000 cases give (10000 + 15) / 16 = 625 a block, so 16 blocks; 1000 cases give 63,
// raised to 256, so 4 blocks are made.
int blockSize(int n, int threads, int blocksPerThread) {
  const long long perBlock =
      (static_cast<long long>(n) + blocksPerThread * threads - 1) / (blocksPerThread * threads);
  return static_cast<int>(
      std::clamp<long long>(perBlock, kMinPredictionBlock, kMaxPredictionBlock));
}

// Trees read where they lie, each worker taking a tree's node arrays from
// the forest's own arrays.
class LyingTrees {
 public:
  explicit LyingTrees(const ForestView &trees) : trees_(trees) {}
  int count() const { return trees_.count(); }
  int size(int t) const { return trees_.size(t); }
  TreeSlot slot(int t, int /*worker*/) { return trees_.slot(t); }

 private:
  const ForestView &trees_;
};

// Packed trees, each worker decoding a tree into node arrays of its own,
// sized for the largest tree.
class DecodedTrees {
 public:
  // The arrays get their full size once, here, so decoding a tree allocates nothing. The count
  // test keeps the result of max_element from being dereferenced on an empty forest.
  DecodedTrees(const PackedView &trees, int workers) : trees_(trees), nodes_(workers) {
    const int largest =
        trees.count() > 0 ? *std::max_element(trees.sizes.begin(), trees.sizes.end()) : 0;
    for (NodeArrays &arrays : nodes_) arrays.resize(largest);
  }
  int count() const { return trees_.count(); }
  int size(int t) const { return trees_.size(t); }
  // The arrays returned are the worker's own and are overwritten by its next call, so a slot lasts
  // for one tree only. Entries past size(t) may be left from a larger tree decoded before.
  TreeSlot slot(int t, int worker) {
    const TreeSlot slot = nodes_[worker].slot();
    trees_.decodeTree(t, slot);
    return slot;
  }

 private:
  struct NodeArrays {
    std::vector<int> nodestatus, bestvar, treemap, nodeclass;
    std::vector<double> xbestsplit;
    void resize(int nodes) {
      nodestatus.resize(nodes);
      bestvar.resize(nodes);
      treemap.resize(2 * static_cast<std::size_t>(nodes));
      nodeclass.resize(nodes);
      xbestsplit.resize(nodes);
    }
    TreeSlot slot() {
      return {nodestatus.data(), bestvar.data(), treemap.data(), nodeclass.data(),
              xbestsplit.data()};
    }
  };

  const PackedView &trees_;
  std::vector<NodeArrays> nodes_;
};

// predictInto over trees that give each worker a tree's node arrays, in
// blocks of `block` cases.
template <typename Trees>
void predictWith(Trees &trees, parallel::TaskRunner &runner, const double *x, int mdim, int n,
                 const int *cat, int maxcat, int nclass, const double *cutoff,
                 const PredictionArrays &out, int block) {
  const int ntree = trees.count();
  // Rounds up without forming n + block, which could overflow. For n = 1000 and block = 256 this
  // is 999 / 256 + 1 = 4; for n = 0 the formula would give 1, hence the test.
  const int blocks = n > 0 ? (n - 1) / block + 1 : 0;
  // One block's classes and terminal nodes in one tree, per worker.
  std::vector<std::vector<int>> classes(runner.threads()), leaves(runner.threads());
  runner.forEachItem(blocks, [&](int item, int worker) {
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(item) * block;
    const int count = static_cast<int>(std::min<std::ptrdiff_t>(block, n - first));
    std::vector<int> &blockClasses = classes[worker];
    std::vector<int> &blockLeaves = leaves[worker];
    // The size has to be exactly count, since the whole vectors are copied out below; a short last
    // block must not carry over entries of a longer one.
    blockClasses.resize(count);
    blockLeaves.resize(count);
    double *votes = out.votes + colMajor(0, first, nclass);
    // Votes are added up below, so they must start at zero. The range covers this block's cases
    // alone, so workers need no lock on the shared array.
    std::fill(votes, votes + static_cast<std::ptrdiff_t>(count) * nclass, 0.0);
    for (int t = 0; t < ntree; ++t) {
      // Leaving here skips the decision loop, so the block's votes are a partial sum and its
      // decided entries stay unwritten.
      if (runner.stop().requested()) return;
      const TreeSlot slot = trees.slot(t, worker);
      predictClassTree(const_cast<double *>(x) + colMajor(0, first, mdim), count, mdim,
                       slot.treemap, slot.nodestatus, slot.xbestsplit, slot.bestvar, slot.nodeclass,
                       trees.size(t), const_cast<int *>(cat), nclass, blockClasses.data(),
                       blockLeaves.data(), maxcat);
      for (int i = 0; i < count; ++i) {
        const int voted = blockClasses[i];
        // Classes count from 1. A 0 casts no vote; without the test its index would be -1, the
        // last class of the case before.
        if (voted != 0) votes[colMajor(voted - 1, i, nclass)] += 1.0;
      }
      const std::ptrdiff_t column = colMajor(first, t, n);
      if (out.treeClass != nullptr) {
        std::copy(blockClasses.begin(), blockClasses.end(), out.treeClass + column);
      }
      if (out.treeNode != nullptr) {
        std::copy(blockLeaves.begin(), blockLeaves.end(), out.treeNode + column);
      }
    }
    for (int i = 0; i < count; ++i) {
      out.decided[first + i] = decideClass(votes + colMajor(0, i, nclass), cutoff, nclass);
    }
  });
}

}  // namespace

// Counts, tree by tree, the pairs of cases found in the same node and divides by the number of
// trees at the end: two cases together in 3 of 4 trees get 0.75. Until that last loop prox holds
// raw counts.
void addProximities(const std::vector<int> &treeSizes, const int *treeNode, int n, double *prox) {
  const int ntree = static_cast<int>(treeSizes.size());
  std::fill(prox, prox + static_cast<std::ptrdiff_t>(n) * n, 0.0);
  LeafLists leaves;
  for (int t = 0; t < ntree; ++t) {
    leaves.build(treeNode + static_cast<std::ptrdiff_t>(t) * n, n, treeSizes[t]);
    for (int k = 1; k <= treeSizes[t]; ++k) {
      for (const int *p = leaves.begin(k); p != leaves.end(k); ++p) {
        // Starting after p visits each pair once per tree; both mirrored entries are raised so the
        // matrix stays symmetric.
        for (const int *q = p + 1; q != leaves.end(k); ++q) {
          prox[colMajor(*p, *q, n)] += 1.0;
          prox[colMajor(*q, *p, n)] += 1.0;
        }
      }
    }
    engine::stopIfInterrupted();
  }
  for (int p = 0; p < n; ++p) {
    for (int q = p + 1; q < n; ++q) {
      const double v = prox[colMajor(p, q, n)] / ntree;
      prox[colMajor(p, q, n)] = v;
      prox[colMajor(q, p, n)] = v;
    }
    prox[colMajor(p, p, n)] = 1.0;
  }
}

int decideClass(const double *votes, const double *cutoff, int nclass) {
  int decided = 0;
  double best = 0.0;
  for (int j = 0; j < nclass; ++j) {
    // Skipping classes without votes keeps their cutoffs out of the comparison and leaves decided
    // at 0 when no tree voted.
    if (votes[j] <= 0.0) continue;
    const double score = voteScore(votes[j], cutoff[j]);
    // The first class with votes is taken without a comparison, as best holds no score yet. With
    // votes 60 and 40 and cutoffs 0.7 and 0.3 the scores are about 85.7 and 133.3, so class 2
    // replaces class 1.
    if (decided == 0 || outranks(score, j + 1, best, decided)) {
      decided = j + 1;
      best = score;
    }
  }
  return decided;
}

void predictInto(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                 int maxcat, int nclass, const double *cutoff, const PredictionArrays &out,
                 int threads, int blockCases) {
  parallel::TaskRunner runner(threads);
  LyingTrees lying(trees);
  const int block = blockCases > 0 ? blockCases : blockSize(n, runner.threads(), kBlocksPerThread);
  predictWith(lying, runner, x, mdim, n, cat, maxcat, nclass, cutoff, out, block);
}

void predictInto(const PackedView &trees, const double *x, int mdim, int n, const int *cat,
                 int maxcat, int nclass, const double *cutoff, const PredictionArrays &out,
                 int threads, int blockCases) {
  parallel::TaskRunner runner(threads);
  // Sized by the runner's own thread count, because the worker numbers it hands out index these
  // arrays.
  DecodedTrees decoded(trees, runner.threads());
  const int block =
      blockCases > 0 ? blockCases : blockSize(n, runner.threads(), kPackedBlocksPerThread);
  predictWith(decoded, runner, x, mdim, n, cat, maxcat, nclass, cutoff, out, block);
}

Prediction predictForest(const ForestView &trees, const double *x, int mdim, int n, const int *cat,
                         int maxcat, int nclass, const double *cutoff, bool keepPred, bool nodes,
                         bool proximity, int threads) {
  const std::size_t perTree = static_cast<std::size_t>(n) * trees.count();
  Prediction result;
  result.votes.resize(static_cast<std::size_t>(nclass) * n);
  result.decided.resize(n);
  if (keepPred) result.treeClass.resize(perTree);
  // Proximities are computed from the terminal nodes, so these are needed even when the caller did
  // not ask for them; they are dropped again before returning.
  if (nodes || proximity) result.treeNode.resize(perTree);
  predictInto(
      trees, x, mdim, n, cat, maxcat, nclass, cutoff,
      {result.votes.data(), result.decided.data(), keepPred ? result.treeClass.data() : nullptr,
       nodes || proximity ? result.treeNode.data() : nullptr},
      threads);
  if (!proximity) return result;
  result.prox.resize(static_cast<std::size_t>(n) * n);
  addProximities(trees.sizes, result.treeNode.data(), n, result.prox.data());
  if (!nodes) result.treeNode.clear();
  return result;
}

}  // namespace parallel
