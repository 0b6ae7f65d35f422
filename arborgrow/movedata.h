// Routing the cases of a split node to its daughters. `a` and `ncase` are
// the per-tree case table (mdim x nsample) and case list of tree growing;
// positions and case numbers are 1-based. Every argument by reference.
#pragma once

#include "case_table.h"
#include "grow_context.h"

namespace arborgrow {

// Rewrites positions ndfirst..ndlast of every numeric row of a, and of ncase,
// so that the left daughter's cases come first, each group in its previous
// order; returns the left daughter's last position in ndleftlast.
// nbest is the split position (numeric) or the packed category set
// (categorical). ta (nsample) is scratch; idmove is not used
// (the routing keeps its own bytes).
void movedata_(int *a, int *ta, int *mdim, int *nsample, int *ndfirst, int *ndlast, int *idmove,
               int *ncase, int *splitvar, int *cat, int *nbest, int *ndleftlast);

// Clears all 32 entries of icat, then sets icat[i - 1] to bit i - 1 of the
// word (read unsigned) for i = 1..nBits (at least entry 1).
void myunpack_(int *nBits, int *word, int *icat);

// How a split reaches the case table.
struct SplitRouting {
  // Partition every numeric row of the case table (its rows are sorted for
  // the node); otherwise only ncase is routed.
  bool partitionRows = true;
  // The node's cases in the order of a numeric split variable when they were
  // gathered outside the case table; null: the variable's row holds them.
  const int *splitCases = nullptr;
  // The bits of an entry of a numeric row of the case table that name its
  // case (CaseEntries::caseMask); gathered split cases are plain.
  int caseMask = -1;
  // When set, each routed case n (0-based) adds win[n] to class cl[n] - 1 of
  // its daughter's class weights (nclass each, cleared by the caller), in
  // the order of the daughter's new case list: the sums a pass over that
  // list would make, without the pass.
  const int *cl = nullptr;
  const double *win = nullptr;
  double *leftWeights = nullptr;
  double *rightWeights = nullptr;
};

// The routing of a split on a case table `order` (a) of any layout, with
// scratch.ta and scratch.idmove as scratch; splitvar is 1-based. It comes in
// two steps so that the rows need only be partitioned for the daughters that
// stay open, which are known once the daughters' class weights are.
//
// First the cases: ncase's node range is rewritten with the left
// daughter's cases first, and, when the rows are to be partitioned,
// scratch.idmove gives each case's side. Returns the left daughter's last
// position.
int routeCases(const CaseTable &order, const GrowSettings &settings, const GrowScratch &scratch,
               int *ncase, NodeRange range, int splitvar, int nbest, SplitRouting routing = {});

// The daughters whose positions of the case table's rows must be in order.
struct OpenDaughters {
  bool left = true;
  bool right = true;
};

// Then the numeric rows of `order` (entries naming their cases in the bits of
// caseMask): the node range of each is partitioned by scratch.idmove as
// ncase was. The positions of a daughter that is not open are left in no
// particular order.
void partitionRows(const CaseTable &order, const GrowSettings &settings, const GrowScratch &scratch,
                   NodeRange range, int splitvar, int caseMask = -1, OpenDaughters open = {});

}  // namespace arborgrow
