// Training data preparation and small array routines of the engine:
// presorted case tables (makeA, modA), split values (Xtranslate), the
// synthetic class (createClass), class weights (normClassWt), the
// index-carrying quicksort, the permutation of out-of-bag values, proximity
// counting and the packed category set. Matrices are column-major with one
// column per case (mdim x nsample); stored case numbers and category codes
// are 1-based.
#pragma once

#include <cstddef>
#include <cstdint>

#include "case_table.h"
#include "stop_request.h"

class MersenneTwister;

// Index k = floor(u * count) of a uniform draw u in [0, 1], brought inside
// 0 .. count - 1 for the draw u = 1.0 (count >= 1).
inline int scaledDrawIndex(double u, int count) {
  const int k = static_cast<int>(u * count);
  return k < count ? k : count - 1;
}

// in: x (mdim x nsample), cat (mdim)
// out: a (mdim x nsample): numeric row m lists case numbers by ascending
//      value, categorical row m holds each case's category code;
//      b (mdim x nsample): tie-rank of each case in numeric rows.
void makeA(double *x, int mdim, int nsample, int *cat, int *a, int *b);

// The same tables in any layout (makeA's interface passes them
// column-major), for variables firstVar..endVar - 1 (0-based). Entries of a
// categorical row's tie-ranks are not written. Between variables, gives up
// (engine::WorkAbandoned) once `stop` (may be null) is requested.
void presortRows(const double *x, int mdim, int nsample, const int *cat,
                 const arborgrow::CaseTable &order, const arborgrow::CaseTable &ranks, int firstVar,
                 int endVar, const engine::StopRequest *stop = nullptr);

// Restricts the numeric rows of a (a copy of makeA's table) to the in-bag
// cases of jin (nsample), in sorted order, each once; counts them into nuse;
// when maxcat > 1, lists them in increasing order in ncase.
void modA(int *a, int *nuse, int nsample, int mdim, int *cat, int maxcat, int *ncase, int *jin);

// The same restriction on case tables of any layout, from the presorted
// table `from` into `a` (the same table: in place, as modA). With two tables
// the numeric rows of a beyond position nuse keep what they held; the
// categorical rows are copied whole. `entries` tells how the numeric rows
// name their cases (entries are copied as they are).
void restrictToSample(const arborgrow::CaseTable &from, const arborgrow::CaseTable &a, int *nuse,
                      int nsample, int mdim, const int *cat, int maxcat, int *ncase, const int *jin,
                      arborgrow::CaseEntries entries = {});

// Turns the split records of the internal nodes 1..treeSize of one tree into
// split values: numeric midpoints or the packed category set as a double.
// nrnodes and nsample are not read.
void Xtranslate(double *x, int mdim, int nrnodes, int nsample, int *bestvar, int *bestsplit,
                int *bestsplitnext, double *xbestsplit, int *nodestatus, int *cat, int treeSize);

// Fills cases realN + 1 .. totalN of x (mdim x totalN) with values drawn
// per variable from randomly chosen real cases; mdim draws per case.
void createClass(double *x, int realN, int totalN, int mdim);
// The same, drawing from `rng`.
void createSyntheticCases(double *x, int realN, int totalN, int mdim, MersenneTwister &rng);

// Replaces classwt (nclass) by the weight of one case of each class, from
// user weights (useWt != 0) or the class frequencies classFreq (nclass).
void normClassWt(int *cl, int nsample, int nclass, int useWt, double *classwt, int *classFreq);

// Sorts positions i..j (1-based, inclusive) of v ascending by Singleton's
// quicksort, applying the same moves to I. Not stable: the order of equal
// values is the one this algorithm produces, and training depends on it.
void R_qsort_I(double *v, int *I, int i, int j);

void zeroInt(int *x, std::ptrdiff_t length);
void zeroDouble(double *x, std::ptrdiff_t length);

// Shuffles variable m (0-based) of x (mdim x nsample) over the cases whose
// in entry is 0, in place; one draw per such case.
void permuteOOB(int m, double *x, int *in, int nsample, int mdim);

// The same shuffle on one variable's values row (nsample), drawing from
// `rng`; scratch holds nsample doubles.
void shuffleOutOfBag(double *row, const int *in, int nsample, double *scratch,
                     MersenneTwister &rng);

// Adds one tree's co-occurrence counts to prox (n x n): both cells of every
// pair of cases sharing a terminal node in node (n). With oobprox only pairs
// with at least one in-bag case (inbag > 0) count, and oobpair (n x n)
// counts them.
void computeProximity(double *prox, int oobprox, int *node, int *inbag, int *oobpair, int n);

// Packs bits[0..nBits-1] (0 or 1) into a word, bit i for category i + 1;
// bits[31] lands in the sign bit.
int pack(int nBits, int *bits);

// Writes bit i of word into bits[i] for i up to the highest set bit.
void unpack(std::uint32_t word, int *bits);
