// Split search for one open node: draws mtry candidate variables without
// replacement and scores their admissible splits with the weighted Gini
// criterion (numeric variables by one pass over the presorted node range,
// categorical ones through catmax_/catmaxb_). Every argument of the
// interface routine is by reference.
#pragma once

#include "case_table.h"
#include "grow_context.h"

class MersenneTwister;

namespace arborgrow {

class NodeCaseReader;

// in:  a, b (mdim x nsample), cl (nsample), mdim, nsample (not read), nclass,
//      cat (mdim), maxcat (not read), ndfirst, ndlast (1-based positions),
//      tclasspop (nclass), ncase (nsample), mtry, win (nsample), ncand
// work: tclasscat (nclass x 32), wr, wl (nclass), mind (ncand)
// in-out: splitvar (1-based; kept when no candidate is accepted)
// out: splitdec (gain over the unsplit node), nbest (last left position, or
//      the packed category set), splitstat (0 split found, -1 none)
// Draws from the module-wide stream.
void findbestsplit_(int *a, int *b, int *cl, int *mdim, int *nsample, int *nclass, int *cat,
                    int *maxcat, int *ndfirst, int *ndlast, double *tclasspop, double *tclasscat,
                    int *splitvar, double *splitdec, int *nbest, int *ncase, int *splitstat,
                    int *mtry, double *win, double *wr, double *wl, int *ncand, int *mind);

// Outcome of one search; `splitvar` and `nbest` keep the values passed in
// when no candidate is accepted.
struct SplitChoice {
  int splitvar;     // 1-based
  double splitdec;  // gain over the unsplit node
  int nbest;        // last left position, or the packed category set
  int splitstat;    // forest::kSplitFound or forest::kNoSplit
};

// The same search on tables of any layout, drawing from `rng`. Reads
// settings.cat, mdim-independent fields, the sample's tables and weights,
// and each numeric candidate's cases through `reader`; uses
// scratch.tclasscat, wr, wl, sideSums, drawnAt and mind (1..ncand on entry,
// and again on return).
SplitChoice findBestSplit(const GrowSettings &settings, const SampleTables &sample,
                          const GrowScratch &scratch, NodeRange range, double *tclasspop,
                          int splitvar, int nbest, NodeCaseReader &reader, MersenneTwister &rng);

}  // namespace arborgrow
