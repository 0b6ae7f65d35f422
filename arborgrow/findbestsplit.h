// Split search for one open node: draws mtry candidate variables without
// replacement and scores their admissible splits with the weighted Gini
// criterion (numeric variables by one pass over the presorted node range,
// categorical ones through catmax_/catmaxb_). Every argument by reference.
#pragma once

#include "case_table.h"

// in:  a, b (mdim x nsample), cl (nsample), mdim, nsample (not read), nclass,
//      cat (mdim), maxcat (not read), ndfirst, ndlast (1-based positions),
//      tclasspop (nclass), ncase (nsample), mtry, win (nsample), ncand
// work: tclasscat (nclass x 32), wr, wl (nclass), mind (ncand)
// in-out: splitvar (1-based; kept when no candidate is accepted)
// out: splitdec (gain over the unsplit node), nbest (last left position, or
//      the packed category set), splitstat (0 split found, -1 none)
void findbestsplit_(int *a, int *b, int *cl, int *mdim, int *nsample, int *nclass, int *cat,
                    int *maxcat, int *ndfirst, int *ndlast, double *tclasspop, double *tclasscat,
                    int *splitvar, double *splitdec, int *nbest, int *ncase, int *splitstat,
                    int *mtry, double *win, double *wr, double *wl, int *ncand, int *mind);

// The same search on case tables of any layout: `order` is a, `ranks` is b.
void findBestSplitIn(const CaseTable &order, const CaseTable &ranks, int *cl, int *mdim,
                     int *nclass, int *cat, int *maxcat, int *ndfirst, int *ndlast,
                     double *tclasspop, double *tclasscat, int *splitvar, double *splitdec,
                     int *nbest, int *ncase, int *splitstat, int *mtry, double *win, double *wr,
                     double *wl, int *ncand, int *mind);
