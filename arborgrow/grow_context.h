// The parameter bundles of tree growing and split search: what one tree is
// grown from (settings and the sample's case tables), the scratch arrays one
// grower owns, and a node's range of positions. The by-reference interface
// routines (buildtree_, findbestsplit_, movedata_) bundle their arguments
// into these at entry; the internal routines take only these.
#pragma once

#include "case_table.h"
#include "forest_layout.h"
#include "stop_request.h"

namespace arborgrow {

// Fixed for a whole forest.
struct GrowSettings {
  const int *cat;  // mdim: 1 numeric, else the number of categories
  int maxcat;
  int mdim;
  int nclass;
  int nrnodes;  // node capacity of a tree: odd, at least 3
  int ndsize;   // nodes of at most this many cases are not split
  int mtry;     // candidate variables drawn per node
  int ncand;    // variables to draw from (the first ncand)
  // Checked before each node is examined; once requested the tree is given
  // up (engine::WorkAbandoned). Null: the tree grows to its end.
  const engine::StopRequest *stop = nullptr;
};

// One tree's sample: the case tables restricted to it, and the cases' labels
// and weights.
struct SampleTables {
  CaseTable order;        // a: by position within node ranges (numeric rows)
  CaseTable ranks;        // b: tie-rank of each case (numeric rows)
  const int *cl;          // nsample, 1-based classes
  const double *win;      // nsample case weights
  int *ncase;             // nsample: 1-based cases by position
  int nuse;               // positions 1..nuse hold the sample
  CaseEntries entries{};  // how the numeric rows of order name their cases
};

// Working arrays of one grower; nothing in them outlives a tree.
struct GrowScratch {
  int *bestsplit;      // nrnodes
  int *bestsplitnext;  // nrnodes
  int *nodepop;        // nrnodes
  int *nodestart;      // nrnodes
  double *classpop;    // nclass x nrnodes
  double *tclasscat;   // nclass x 32
  int *ta;             // nsample
  // nsample: 1 for a case that goes to the left daughter, else 0; bytes, so
  // that the lookups of a partition stay in the first-level cache.
  unsigned char *idmove;
  double *wr;    // nclass
  double *wl;    // nclass
  int *mind;     // ncand: 1..ncand between searches
  int *drawnAt;  // mtry
  // 2 x nclass: numeric split search's class sums, each class's left and
  // right sums side by side.
  double *sideSums;
};

// The node arrays of a tree that grow with it instead of holding the node
// capacity from the start: the tree's slot (xbestsplit aside, which growing
// does not write) and the per-node scratch (bestsplit, bestsplitnext,
// nodepop, nodestart, classpop). growTree asks for room before a node would
// fall outside it and continues on the arrays' new places.
class NodeRoom {
 public:
  // Room for at least `nodes` nodes (at most the capacity) with the first
  // `used` nodes kept: stores the arrays' places in `slot` and `scratch`
  // and returns the nodes they hold (at most the capacity).
  virtual int makeRoom(int nodes, int used, forest::TreeSlot &slot, GrowScratch &scratch) = 0;

 protected:
  ~NodeRoom() = default;
};

// Positions first..last (1-based, inclusive) of a node.
struct NodeRange {
  int first;
  int last;
};

}  // namespace arborgrow
