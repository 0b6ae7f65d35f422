// The stages of growing one tree of a forest, shared by the two training
// drivers (the exact one-stream driver classRF and the parallel trainer):
// sampling, presorting, growing, predicting the training cases, the
// out-of-bag counts and the permutation importance of one tree, and the
// finishing of the forest-wide sums. Every stage works on the read-only
// inputs of the call (TrainingInputs) and the scratch of one grower
// (TreeWorkspace), and draws from the stream it is given, so that one
// workspace per thread lets trees grow side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "forest_layout.h"
#include "scratch.h"
#include "sorted_cases.h"
#include "stop_request.h"

class MersenneTwister;

namespace stages {

// Sizes and switches of one training call.
struct Settings {
  int mdim, nsample0, nsample, nclass, ntree, mtry, ndsize, ntest, nrnodes, maxcat;
  bool addClass, imp, localImp, iprox, oobprox, keepf, replace, stratify, keepInbag;
  bool testdat, labelts, verbose;
  int useWt;  // nonzero: classwt holds user weights
  int trace;  // progress interval; ntree + 1 when no text is wanted
  int near;   // side of the training proximity matrix
  int mimp;   // printed only
  // How tree growing reads the case table (partitioned down to every node,
  // or only where that pays); results are the same either way.
  double partitionRatio = arborgrow::kMeasuredPartitionRatio;
  // Whether partitioned case tables pack tie-ranks into their entries where
  // nsample allows (arborgrow::CaseEntries); results are the same either way.
  bool packCaseEntries = true;

  std::ptrdiff_t cells() const { return static_cast<std::ptrdiff_t>(mdim) * nsample; }
};

// Cases of every stratum in increasing case order: stratum j lists its cases
// in cases[start[j] .. start[j + 1] - 1].
struct StrataLists {
  int count = 0;
  ScratchArray<int> start;
  ScratchArray<int> cases;

  StrataLists(const Settings &s, const int *strata);
  // Rebuilds the lists from the stratum labels (nsample0).
  void fill(const Settings &s, const int *strata);
};

// The presorted table of a data matrix and its tie-ranks, one contiguous row
// of nsample entries per variable (arborgrow::CaseTable::byVariable). When the trees
// read their nodes' cases without partitioning rows (wide data), also each
// case's position in its presorted rows, stored before its tie-rank.
struct PresortedTables {
  bool unpartitioned;
  int nsample;
  // Packed entries when the trees partition their rows, the settings ask
  // for it and nsample allows (arborgrow::CaseEntries::forCases); the rows read
  // unpartitioned stay plain.
  arborgrow::CaseEntries entries;
  ScratchArray<int> order;
  ScratchArray<int> ranksAndPositions;

  // filledByWorkers: the tables are built on worker threads (their memory
  // then comes zeroed from the system, see ScratchArray).
  PresortedTables(const Settings &s, const int *cat, bool filledByWorkers = false);
  // The rows of variables firstVar..endVar - 1 (all by default); calls for
  // disjoint ranges may run side by side. Gives up (engine::WorkAbandoned)
  // between variables once `stop` is requested.
  void build(const Settings &s, const double *x, const int *cat, int firstVar, int endVar,
             const engine::StopRequest *stop);
  void build(const Settings &s, const double *x, const int *cat,
             const engine::StopRequest *stop = nullptr);

  arborgrow::CaseTable orderRows() const {
    return arborgrow::CaseTable::byVariable(order.get(), nsample);
  }
  arborgrow::CaseTable rankRows() const;
  arborgrow::CaseTable positionRows() const;  // only when `unpartitioned`
};

// Whether the trees of a call with these settings read unpartitioned.
bool readsUnpartitioned(const Settings &s, const int *cat);

// What every tree of a call reads and no tree writes.
struct TrainingInputs {
  const double *x;        // mdim x nsample
  const int *cl;          // nsample, 1-based classes
  const int *cat;         // mdim
  const double *classwt;  // nclass: the weight of one case of each class
  const int *sampsize;    // 1, or one per stratum
  const StrataLists *strata;
  const PresortedTables *tables;
  // Checked between nodes and between importance permutations; a tree
  // stopped there is given up (engine::WorkAbandoned). Null: never stops.
  const engine::StopRequest *stop = nullptr;
};

// The scratch of one grower, sized for one call; what is kept per node grows
// with the largest tree grown so far instead (see makeNodeRoom).
class TreeWorkspace {
 public:
  // `unpartitioned`: the trees read unpartitioned (see readsUnpartitioned);
  // then no case table `a` is needed. Without `growing` only what drawing a
  // sample and classifying the training cases use is allocated: such a
  // workspace replays kept trees and grows none.
  TreeWorkspace(const Settings &s, const StrataLists *strata, bool unpartitioned,
                bool growing = true);

  // Room in the per-node arrays for at least `nodes` nodes, the first
  // `used` kept; grows them to twice their room at least (at most the
  // capacity nrnodes) so that a deeper tree costs few copies. Returns the
  // nodes they hold.
  int makeNodeRoom(const Settings &s, int nodes, int used);

  // Sample of the current tree.
  ScratchArray<int> jin;           // nsample: 1 in bag
  ScratchArray<double> win;        // nsample: case weight in the tree
  ScratchArray<double> tclasspop;  // nclass: class weights of the sample
  ScratchArray<int> nind;          // nsample: pool of a sample without replacement
  ScratchArray<int> strataCases;   // nsample0: stratum pools without replacement

  // Growing.
  ScratchArray<int> a, ncase, ta;
  ScratchArray<unsigned char> idmove;
  ScratchArray<int> mind, drawnAt;
  ScratchArray<double> tclasscat, wr, wl, sideSums;
  // Per node, for as many nodes as makeNodeRoom gave room for.
  GrowingScratch<int> bestsplit, bestsplitnext, nodepop, nodestart;
  GrowingScratch<double> classpop;  // nclass per node
  int nodeRoom = 0;
  ScratchArray<int> varUsed;  // mdim
  // Reading unpartitioned (empty otherwise): see arborgrow::ReadingScratch.
  ScratchArray<int> nodeRanks, candidate, candidateRanks, best;
  ScratchArray<std::uint64_t> records, spareRecords;

  // Classes and terminal nodes of the training cases in the current tree.
  ScratchArray<int> oobCases;  // 0-based out-of-bag cases of the tree
  int noob = 0;
  ScratchArray<int> jtr, nodex;
  // Out-of-bag cases the tree gave a class, by class and in all.
  ScratchArray<int> nout;
  int noutall = 0;

  // Importance step.
  ScratchArray<double> permuted, shuffleScratch;
  ScratchArray<int> jvr, nodexvr, nright, nrightimp;
};

// The node arrays of the trees one grower grows, holding as many nodes as
// the largest tree so far needed (at most the capacity nrnodes): the slot a
// tree grows into when it need not lie in a forest's arrays. Nodes past the
// last tree's are zero.
class GrowingSlot {
 public:
  forest::TreeSlot slot() const;
  int room() const { return room_; }
  // Room for `nodes` nodes (the room given), the first `used` kept.
  void makeRoom(int nodes, int used);
  // Zeroes the first `used` nodes.
  void clear(int used);

 private:
  GrowingScratch<int> nodestatus_, bestvar_, treemap_, nodeclass_;
  GrowingScratch<double> xbestsplit_;
  int room_ = 0;
};

// Draws the tree's sample: jin, win and tclasspop (stratified or not, with
// or without replacement).
void drawSample(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                MersenneTwister &rng);

// Restricts the presorted table to the sample, grows the tree into `slot`
// (capacity nrnodes) and turns its split records into split values. Adds the
// split gains to tgini (mdim) and marks w.varUsed.
void growSampledTree(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                     const forest::TreeSlot &slot, int &treeSize, double *tgini,
                     MersenneTwister &rng);
// The same into a slot that grows with the tree (cleared of the grower's
// last tree beforehand); the same tree as into a slot of capacity nrnodes.
void growSampledTree(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                     GrowingSlot &slot, int &treeSize, double *tgini, MersenneTwister &rng);

// Lists the out-of-bag cases, then writes jtr and nodex: for every case when
// allCases (proximities need every terminal node), otherwise for the
// out-of-bag cases alone, since nothing reads the class of an in-bag case.
void predictTrainingCases(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                          const forest::TreeSlot &slot, int treeSize, bool allCases);

// Counts the out-of-bag cases the tree gave a class (w.nout, w.noutall): a
// leaf whose cases all weighed 0 has none and casts no vote.
void countOutOfBagVotes(const Settings &s, const TrainingInputs &in, TreeWorkspace &w);

// Per-tree sums of the permutation importance.
struct ImportanceSums {
  double *imprt;   // mdim x (nclass + 1): mean decrease in accuracy, added
  double *impsd;   // mdim x (nclass + 1): its squares, added
  double *impmat;  // mdim x nsample: casewise changes, added (localImp only)
};

// For every variable the tree splits on: shuffles a private copy of the
// variable's out-of-bag values, classifies the out-of-bag cases with it, and
// adds the loss of correct votes per class and overall to `sums`. The data
// matrix is never written.
void importanceStep(const Settings &s, const TrainingInputs &in, TreeWorkspace &w,
                    const forest::TreeSlot &slot, int treeSize, MersenneTwister &rng,
                    const ImportanceSums &sums);

// The progress table: its header, and the line after tree `trees` with the
// out-of-bag rates (errtr column) and, with a labelled test set, the test
// rates (errts column); both (nclass + 1) x ntree.
void printProgressHeader(const Settings &s);
void printProgressLine(const Settings &s, int trees, const double *errtr, const double *errts);

// Finishing of the forest-wide sums after the last tree.
// tgini (mdim): summed gains, divided by ntree here; imprt, impsd, impmat as
// filled by importanceStep; out (nsample): times each case was out of bag
// with a vote.
void finishImportance(const Settings &s, double *tgini, const int *out, double *imprt,
                      double *impsd, double *impmat);

// prox (near x near) and oobpair as summed over the trees; proxts (ntest x
// (ntest + nsample0)).
void finishProximity(const Settings &s, double *prox, const int *oobpair, double *proxts);

}  // namespace stages
