// Tree growing (see buildtree.h): split search per open node, routing of the
// node's cases, daughters' class totals and the size and purity rules; at
// the end every leaf takes a class of largest weight, ties drawn at random.
#include "buildtree.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "engine_contract.h"
#include "findbestsplit.h"
#include "forest_layout.h"
#include "movedata.h"
#include "scratch.h"
#include "sorted_cases.h"
#include "tie_break.h"
#include "twister.h"

using forest::colMajor;
using forest::kInternalNode;
using forest::kNumericVariable;
using forest::kOpenNode;
using forest::kTerminalNode;

namespace arborgrow {

namespace {

// While growing: a leaf that one class's weight fills, its class already in
// nodeclass.
constexpr int kSingleClassLeaf = -2;

// A daughter's status from its class weights: final at once when it holds at
// most ndsize cases, or when one class carries its whole weight (compared
// exactly); a single-class leaf when one class has positive weight and
// every other exactly none.
struct DaughterStatus {
  int status;     // kOpenNode, kTerminalNode or kSingleClassLeaf
  int soleClass;  // 1-based, for a single-class leaf
};

// Two classes' weights, and per class whether it weighs (all bits set) or
// its number; read from any double's place.
typedef double WeightPair __attribute__((vector_size(16), aligned(alignof(double))));
typedef long long ClassPair __attribute__((vector_size(16), aligned(alignof(double))));

DaughterStatus daughterStatus(const double *classWeights, int nclass, int population, int ndsize) {
  // Counted two classes at a time and without branches (which classes weigh
  // is as good as random): each lane counts its weighted classes and keeps
  // the number of its last one.
  ClassPair weighedCount = {0, 0};
  ClassPair lastOfLane = {0, 0};
  int j = 0;
  for (; j + 1 < nclass; j += 2) {
    const WeightPair weights = *reinterpret_cast<const WeightPair *>(classWeights + j);
    const ClassPair weighs = weights != WeightPair{0.0, 0.0};
    weighedCount -= weighs;
    lastOfLane = weighs ? ClassPair{j, j + 1} : lastOfLane;
  }
  int weighted = static_cast<int>(weighedCount[0] + weighedCount[1]);
  int lastWeighted = static_cast<int>(std::max(lastOfLane[0], lastOfLane[1]));
  if (j < nclass && classWeights[j] != 0.0) {
    ++weighted;
    lastWeighted = j;
  }
  if (weighted == 1 && classWeights[lastWeighted] > 0.0) {
    return {kSingleClassLeaf, lastWeighted + 1};
  }
  if (population <= ndsize) return {kTerminalNode, 0};
  // The total, a chain of dependent adds, only for a daughter the rules
  // above leave undecided.
  double total = 0.0;
  for (int j = 0; j < nclass; ++j) total += classWeights[j];
  for (int j = 0; j < nclass; ++j) {
    if (classWeights[j] == total) return {kTerminalNode, 0};
  }
  return {kOpenNode, 0};
}

// Class of largest weight, ties drawn as in split search; 0 when no class
// is ever chosen.
int leafClass(const double *classWeights, int nclass, MersenneTwister &rng) {
  return chooseLargest(
      nclass, [classWeights](int j) { return classWeights[j]; }, tieDrawWins, rng, 0);
}

}  // namespace

void buildtree_(int *a, int *b, int *cl, int *cat, int *maxcat, int *mdim, int *nsample,
                int *nclass, int *treemap, int *bestvar, int *bestsplit, int *bestsplitnext,
                double *tgini, int *nodestatus, int *nodepop, int *nodestart, double *classpop,
                double *tclasspop, double *tclasscat, int *ta, int *nrnodes, int * /*idmove*/,
                int *ndsize, int *ncase, int *mtry, int *varUsed, int *nodeclass, int *ndbigtree,
                double *win, double *wr, double *wl, int *ncand, int *nuse, int *mind) {
  const GrowSettings settings{cat, *maxcat, *mdim, *nclass, *nrnodes, *ndsize, *mtry, *ncand};
  const SampleTables sample{
      CaseTable::columnMajor(a, *mdim), CaseTable::columnMajor(b, *mdim), cl, win, ncase, *nuse};
  ScratchArray<int> drawnAt(static_cast<std::size_t>(*mtry));
  ScratchArray<unsigned char> sides(static_cast<std::size_t>(*nsample));
  ScratchArray<double> sideSums(2 * static_cast<std::size_t>(*nclass));
  const GrowScratch scratch{bestsplit,
                            bestsplitnext,
                            nodepop,
                            nodestart,
                            classpop,
                            tclasscat,
                            ta,
                            sides.get(),
                            wr,
                            wl,
                            mind,
                            drawnAt.get(),
                            sideSums.get()};
  const forest::TreeSlot slot{nodestatus, bestvar, treemap, nodeclass, nullptr};
  growTree(settings, sample, scratch, tclasspop, slot, {tgini, varUsed}, *ndbigtree, moduleStream(),
           nullptr);
}

void growTree(const GrowSettings &settings, const SampleTables &sample,
              const GrowScratch &givenScratch, double *tclasspop, const forest::TreeSlot &givenSlot,
              TreeGains gains, int &treeSize, MersenneTwister &rng,
              const UnpartitionedReading *reading, NodeRoom *nodeRoom) {
  // An odd capacity of at least 3 keeps every daughter pair inside the slot.
  ENGINE_EXPECTS(settings.nrnodes >= forest::kMinNodeCapacity && settings.nrnodes % 2 == 1);
  const int classes = settings.nclass;
  const int capacity = settings.nrnodes;
  forest::TreeSlot slot = givenSlot;
  GrowScratch scratch = givenScratch;
  int *nodestatus = nullptr;
  int *nodestart = nullptr;
  int *nodepop = nullptr;
  double *classpop = nullptr;
  // Room for `nodes` nodes, the first `used` kept.
  auto makeRoom = [&](int nodes, int used) {
    const int room =
        nodeRoom != nullptr ? nodeRoom->makeRoom(nodes, used, slot, scratch) : capacity;
    nodestatus = slot.nodestatus;
    nodestart = scratch.nodestart;
    nodepop = scratch.nodepop;
    classpop = scratch.classpop;
    return room;
  };
  int room = makeRoom(forest::kMinNodeCapacity, 0);
  auto nodeWeights = [&](int k) { return classpop + colMajor(0, k, classes); };

  int splitvar = 0;
  // Arrays of full capacity are cleared whole; arrays that grow are not,
  // since growing reads no node before creating it, so that pages of room
  // the tree does not reach are never touched.
  if (nodeRoom == nullptr) {
    for (int k = 0; k < capacity; ++k) {
      nodestatus[k] = 0;
      nodestart[k] = 0;
      nodepop[k] = 0;
    }
  }
  // classpop is cleared column by column as nodes are created: clearing all
  // nrnodes columns up front would cost more than growing a deep tree.
  for (int j = 0; j < classes; ++j) classpop[j] = tclasspop[j];
  nodestatus[0] = kOpenNode;
  nodestart[0] = 1;
  nodepop[0] = sample.nuse;
  int ncreated = 1;
  for (int i = 0; i < settings.ncand; ++i) scratch.mind[i] = i + 1;

  // Node k is 0-based here; stored node numbers are k + 1.
  for (int k = 0; k < capacity && k < ncreated; ++k) {
    if (nodestatus[k] != kOpenNode) continue;
    engine::abandonIfStopping(settings.stop);
    const NodeRange range{nodestart[k], nodestart[k] + nodepop[k] - 1};
    for (int j = 0; j < classes; ++j) tclasspop[j] = nodeWeights(k)[j];
    NodeCaseReader reader(sample.order, sample.ncase, reading, range);
    const SplitChoice choice =
        findBestSplit(settings, sample, scratch, range, tclasspop, splitvar, 0, reader, rng);
    splitvar = choice.splitvar;
    if (choice.splitstat == forest::kNoSplit) {
      nodestatus[k] = kTerminalNode;
      continue;
    }
    const int m = splitvar - 1;
    slot.bestvar[k] = splitvar;
    gains.varUsed[m] = 1;
    gains.tgini[m] += choice.splitdec < 0.0 ? 0.0 : choice.splitdec;
    const int *gathered = reader.bestCases();
    if (settings.cat[m] == kNumericVariable) {
      // The cases on both sides of the cut, by position within the node.
      const int leftLast = choice.nbest - range.first;
      scratch.bestsplit[k] = gathered != nullptr
                                 ? gathered[leftLast]
                                 : sample.entries.caseOf(sample.order.at(m, choice.nbest - 1));
      scratch.bestsplitnext[k] = gathered != nullptr
                                     ? gathered[leftLast + 1]
                                     : sample.entries.caseOf(sample.order.at(m, choice.nbest));
    } else {
      scratch.bestsplit[k] = choice.nbest;
      scratch.bestsplitnext[k] = 0;
    }
    // Capacity is odd and ncreated too, so both daughters fit in it.
    if (ncreated + 2 > room) room = makeRoom(ncreated + 2, ncreated);
    const int left = ncreated;  // 0-based index of daughter number ncreated + 1
    const int right = ncreated + 1;
    ncreated += 2;
    for (int d : {left, right}) {
      for (int j = 0; j < classes; ++j) nodeWeights(d)[j] = 0.0;
    }
    // The routing adds the daughters' class weights as it lists their cases.
    const bool partitioned = reading == nullptr;
    const int ndleftlast =
        routeCases(sample.order, settings, scratch, sample.ncase, range, splitvar, choice.nbest,
                   {partitioned, gathered, sample.entries.caseMask, sample.cl, sample.win,
                    nodeWeights(left), nodeWeights(right)});
    nodestart[left] = range.first;
    nodepop[left] = ndleftlast - range.first + 1;
    nodestart[right] = ndleftlast + 1;
    nodepop[right] = range.last - ndleftlast;
    for (int d : {left, right}) {
      const DaughterStatus daughter =
          daughterStatus(nodeWeights(d), classes, nodepop[d], settings.ndsize);
      nodestatus[d] = daughter.status;
      if (daughter.status == kSingleClassLeaf) slot.nodeclass[d] = daughter.soleClass;
    }
    // A final daughter is never searched, so its positions of the rows
    // need no order.
    const OpenDaughters open{nodestatus[left] == kOpenNode, nodestatus[right] == kOpenNode};
    // With neither daughter open (both final, as after a split of two cases)
    // the rows are not visited at all.
    if (partitioned && (open.left || open.right)) {
      partitionRows(sample.order, settings, scratch, range, splitvar, sample.entries.caseMask,
                    open);
    }
    nodestatus[k] = kInternalNode;
    slot.treemap[2 * static_cast<std::ptrdiff_t>(k)] = left + 1;
    slot.treemap[2 * static_cast<std::ptrdiff_t>(k) + 1] = right + 1;
    if (ncreated >= capacity) break;
  }

  treeSize = ncreated;
  for (int k = 0; k < ncreated; ++k) {
    if (nodestatus[k] == kOpenNode) nodestatus[k] = kTerminalNode;
  }
  for (int k = 0; k < ncreated; ++k) {
    if (nodestatus[k] == kSingleClassLeaf) {
      // leafClass would pass over a tie draw at each class before the sole
      // one, then the draw after its new best, and choose it.
      rng.skip(slot.nodeclass[k]);
      nodestatus[k] = kTerminalNode;
    } else if (nodestatus[k] == kTerminalNode) {
      slot.nodeclass[k] = leafClass(nodeWeights(k), classes, rng);
    }
  }
}

}  // namespace arborgrow
