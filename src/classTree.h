// Categorical split scoring for split search (catmax_, catmaxb_) and the
// descent of cases through one grown tree (predictClassTree). The tree
// arrays are one slot of the forest arrays (nrnodes entries, treemap
// 2 * nrnodes); x is mdim x n, column-major.
#pragma once

class MersenneTwister;

// Tries two-way partitions of lcat categories (all of them up to ncmax
// categories, ncsplit random ones above) against the shared running best
// critmax; on improvement writes the packed left set into ncatsp, nhit = 1.
// in: parentDen, tclasscat (nclass x 32), tclasspop (nclass), nclass, lcat,
//     maxcat (not read), ncmax, ncsplit
// in-out: critmax; out: ncatsp, nhit
void catmax_(double *parentDen, double *tclasscat, double *tclasspop, int *nclass, int *lcat,
             int *ncatsp, double *critmax, int *nhit, int *maxcat, int *ncmax, int *ncsplit);

// catmax_ on values, drawing from `rng`; leftWeights (nclass) is scratch.
void catmaxIn(double parentDen, const double *tclasscat, const double *tclasspop, int nclass,
              int lcat, int &ncatsp, double &critmax, int &nhit, int ncmax, int ncsplit,
              double *leftWeights, MersenneTwister &rng);

// Two classes: tries only the cuts of the categories ordered by their
// class-1 proportion.
// in: totalWt, tclasscat (nclass x 32), classCount (nclass), nclass, nCat,
//     catCount (nCat)
// in-out: critmax; out: nbest (packed left set), nhit
void catmaxb_(double *totalWt, double *tclasscat, double *classCount, int *nclass, int *nCat,
              int *nbest, double *critmax, int *nhit, double *catCount);

// catmaxb_ on values; leftWeights and rightWeights (nclass) are scratch.
void catmaxbIn(double totalWt, const double *tclasscat, const double *classCount, int nclass,
               int nCat, int &nbest, double &critmax, int &nhit, const double *catCount,
               double *leftWeights, double *rightWeights);

// Runs n cases down one tree: jts (n) receives each case's leaf class (0 for
// a leaf that has none), nodex (n) its 1-based terminal node. nclass is not
// read.
void predictClassTree(double *x, int n, int mdim, int *treemap, int *nodestatus, double *xbestsplit,
                      int *bestvar, int *nodeclass, int treeSize, int *cat, int nclass, int *jts,
                      int *nodex, int maxcat);

// Like predictClassTree, for the cases listed in `cases` (count 0-based case
// numbers) only: jts[c] and nodex[c] are written for each listed case c,
// every other entry is left as it was. With `replaced` >= 0, variable
// `replaced` of case c is read from replacement[c] instead of x (the
// permuted copy of one variable in the importance step).
void predictListedCases(const double *x, int mdim, const int *cases, int count, const int *treemap,
                        const int *nodestatus, const double *xbestsplit, const int *bestvar,
                        const int *nodeclass, int treeSize, const int *cat, int *jts, int *nodex,
                        int maxcat, int replaced = -1, const double *replacement = nullptr);
