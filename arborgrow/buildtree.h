// Growing one classification tree into its slot of the forest arrays. Node
// numbers are the work queue: nodes are examined in increasing number and
// the i-th split creates nodes 2i and 2i + 1. Every argument by reference.
#pragma once

#include "case_table.h"

// in:  a (mdim x nsample; numeric rows reordered within node ranges), b, cl,
//      cat, maxcat, mdim, nsample, nclass, nrnodes (odd, at least 3), ndsize,
//      mtry, win (nsample), ncand, nuse
// in-out: tclasspop (nclass; sample totals on entry), ncase (nsample),
//      tgini (mdim; gains added), varUsed (mdim; set for split variables)
// out (slot of the tree): treemap (2 x nrnodes), bestvar, nodestatus,
//      nodeclass (nrnodes), ndbigtree (one int)
// out (per node): bestsplit, bestsplitnext, nodepop, nodestart (nrnodes),
//      classpop (nclass x nrnodes)
// work: tclasscat (nclass x 32), ta, idmove (nsample), wr, wl (nclass),
//      mind (mdim)
void buildtree_(int *a, int *b, int *cl, int *cat, int *maxcat, int *mdim, int *nsample,
                int *nclass, int *treemap, int *bestvar, int *bestsplit, int *bestsplitnext,
                double *tgini, int *nodestatus, int *nodepop, int *nodestart, double *classpop,
                double *tclasspop, double *tclasscat, int *ta, int *nrnodes, int *idmove,
                int *ndsize, int *ncase, int *mtry, int *varUsed, int *nodeclass, int *ndbigtree,
                double *win, double *wr, double *wl, int *ncand, int *nuse, int *mind);

// The same growing on case tables of any layout: `order` is a, `ranks` is b.
void growTreeIn(const CaseTable &order, const CaseTable &ranks, int *cl, int *cat, int *maxcat,
                int *mdim, int *nsample, int *nclass, int *treemap, int *bestvar, int *bestsplit,
                int *bestsplitnext, double *tgini, int *nodestatus, int *nodepop, int *nodestart,
                double *classpop, double *tclasspop, double *tclasscat, int *ta, int *nrnodes,
                int *idmove, int *ndsize, int *ncase, int *mtry, int *varUsed, int *nodeclass,
                int *ndbigtree, double *win, double *wr, double *wl, int *ncand, int *nuse,
                int *mind);
