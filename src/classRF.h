// Training driver and forest prediction: the two calls the modules make.
// Every array is column-major; stored labels, node and variable numbers are
// 1-based. Argument orders are the modules' interface and stay fixed. Also
// the draws of the engine's random stream and the two vote-counting steps
// the driver runs after every tree.
#pragma once

// Grows a classification forest into caller-owned arrays.
// in:  x (mdim x nsample; with Options[0] its second half is overwritten),
//      dimx = {mdim, nsample0}, cl (nsample), ncl, cat (mdim), maxcat,
//      sampsize (1 or nstrata), strata (nsample0), Options (10), ntree, nvar,
//      ipi, cut (nclass), nodesize, nrnodes, testdat, xts (mdim x nts),
//      clts (nts), nts, labelts, print_verbose_tree_progression
// in-out: classwt (nclass; replaced by per-case class weights)
// out: outcl (nsample), counttr (nclass x nsample), prox (nsample0^2),
//      imprt, impsd, impmat (mdim x nsample), ndbigtree (ntree),
//      nodestatus/bestvar/nodeclass/xbestsplit (nrnodes per slot),
//      treemap (2 * nrnodes per slot), errtr ((nclass+1) x ntree),
//      countts (nclass x nts, work), outclts (nts),
//      proxts (nts x (nts + nsample0)), errts ((nclass+1) x ntree),
//      inbag (nsample0 x ntree)
// Requires nrnodes odd and at least 3, nvar (mtry) at most mdim, and sample
// sizes that the pools hold when drawing without replacement; a call that
// breaks this stops the process (the modules check their arguments first).
// The clock that seeds the stream is engine::trainingClock.
void classRF(double *x, int *dimx, int *cl, int *ncl, int *cat, int *maxcat, int *sampsize,
             int *strata, int *Options, int *ntree, int *nvar, int *ipi, double *classwt,
             double *cut, int *nodesize, int *outcl, int *counttr, double *prox, double *imprt,
             double *impsd, double *impmat, int *nrnodes, int *ndbigtree, int *nodestatus,
             int *bestvar, int *treemap, int *nodeclass, double *xbestsplit, double *errtr,
             int *testdat, double *xts, int *clts, int *nts, double *countts, int *outclts,
             int labelts, double *proxts, double *errts, int *inbag,
             int print_verbose_tree_progression);

// Classifies ntest cases with every tree of a kept forest.
// in:  mdim, ntest, nclass, maxcat, nrnodes, ntree, x (mdim x ntest),
//      forest arrays (xbestsplit, treemap, nodestatus, nodeclass, bestvar,
//      treeSize = ndbigtree), pid (not read), cutoff (nclass), cat (mdim),
//      keepPred, prox, nodes (switches)
// out: countts (nclass x ntest), jts (ntest x ntree or ntest),
//      jet (ntest), node (ntest x ntree or ntest), proxMat (ntest x ntest)
void classForest(int *mdim, int *ntest, int *nclass, int *maxcat, int *nrnodes, int *ntree,
                 double *x, double *xbestsplit, double *pid, double *cutoff, double *countts,
                 int *treemap, int *nodestatus, int *cat, int *nodeclass, int *jts, int *jet,
                 int *bestvar, int *node, int *treeSize, int *keepPred, int *prox, double *proxMat,
                 int *nodes);

// Next uniform draw in [0, 1] (the 32-bit output divided by 2^32 - 1).
double unif_rand();

// Stores the next uniform draw into *r (by-reference entry point of tree
// growing and split search).
void rrand_(double *r);

// Turns the accumulated out-of-bag votes into predicted classes and error
// rates. in: nsample, nclass, cl (nsample), counttr (nclass x nsample), out
// (nsample), cutoff (nclass); jin and jtr are not read.
// out: jerr (nsample), errtr (nclass + 1; 0/0 gives NaN), jest (nsample; kept
// for cases never out of bag).
void oob(int nsample, int nclass, int *jin, int *cl, int *jtr, int *jerr, int *counttr, int *out,
         double *errtr, int *jest, double *cutoff);

// Adds one tree's test classes jts (ntest; 0 = no vote) to countts
// (nclass x ntest), decides jet (ntest) over nvote trees and, when labelts,
// writes the error rates errts (nclass + 1) using nclts (nclass).
void TestSetError(double *countts, int *jts, int *clts, int *jet, int ntest, int nclass, int nvote,
                  double *errts, int labelts, int *nclts, double *cutoff);
