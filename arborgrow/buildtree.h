// Growing one classification tree into its slot of the forest arrays. Node
// numbers are the work queue: nodes are examined in increasing number and
// the i-th split creates nodes 2i and 2i + 1. Every argument by reference.
#pragma once

#include "case_table.h"
#include "forest_layout.h"
#include "grow_context.h"

class MersenneTwister;

namespace arborgrow {

struct UnpartitionedReading;

// in:  a (mdim x nsample; numeric rows reordered within node ranges), b, cl,
//      cat, maxcat, mdim, nsample, nclass, nrnodes (odd, at least 3), ndsize,
//      mtry, win (nsample), ncand, nuse
// in-out: tclasspop (nclass; sample totals on entry), ncase (nsample),
//      tgini (mdim; gains added), varUsed (mdim; set for split variables)
// out (slot of the tree): treemap (2 x nrnodes), bestvar, nodestatus,
//      nodeclass (nrnodes), ndbigtree (one int)
// out (per node): bestsplit, bestsplitnext, nodepop, nodestart (nrnodes),
//      classpop (nclass x nrnodes)
// work: tclasscat (nclass x 32), ta (nsample), wr, wl (nclass), mind (mdim);
//      idmove is not used (the routing keeps its own bytes)
void buildtree_(int *a, int *b, int *cl, int *cat, int *maxcat, int *mdim, int *nsample,
                int *nclass, int *treemap, int *bestvar, int *bestsplit, int *bestsplitnext,
                double *tgini, int *nodestatus, int *nodepop, int *nodestart, double *classpop,
                double *tclasspop, double *tclasscat, int *ta, int *nrnodes, int *idmove,
                int *ndsize, int *ncase, int *mtry, int *varUsed, int *nodeclass, int *ndbigtree,
                double *win, double *wr, double *wl, int *ncand, int *nuse, int *mind);

// What one grown tree adds to the forest-wide totals.
struct TreeGains {
  double *tgini;  // mdim: each split's gain added to its variable
  int *varUsed;   // mdim: set to 1 for every split variable
};

// The same growing on tables of any layout, drawing from `rng`.
// in: settings, sample (its order rows are reordered within node ranges, its
//     ncase too: positions 1..nuse list the sample on entry); in-out:
//     tclasspop (sample totals on entry); out: the tree's nodes in `slot`,
//     its node count in treeSize, gains.
// Without `reading` every split partitions every numeric row of
// sample.order. With it no row is partitioned: sample.order is the presorted
// table of all cases (read for the categorical rows), and split search reads
// each drawn variable's node cases through `reading`.
// Without `nodeRoom` the slot and the per-node scratch hold nrnodes nodes
// and the slot's node status is cleared first; with it they hold what
// nodeRoom gives and grow through it (the tree is the same either way), the
// slot's nodes are then where nodeRoom last put them, and nodes past the
// tree keep what the slot held there.
void growTree(const GrowSettings &settings, const SampleTables &sample, const GrowScratch &scratch,
              double *tclasspop, const forest::TreeSlot &slot, TreeGains gains, int &treeSize,
              MersenneTwister &rng, const UnpartitionedReading *reading,
              NodeRoom *nodeRoom = nullptr);

}  // namespace arborgrow
