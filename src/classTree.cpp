// Categorical split scoring and single-tree prediction (see classTree.h).
#include "classTree.h"

#include <cmath>
#include <cstdint>

#include "category_set.h"
#include "classRF.h"
#include "forest_layout.h"
#include "rfutils.h"
#include "scratch.h"
#include "twister.h"

using forest::colMajor;
using forest::kMaxCategories;
using forest::kNumericVariable;

namespace {

// Floors a side of a categorical split must weigh more than.
constexpr double kCatmaxLeftFloor = 1e-8;
constexpr double kCategoryWeightFloor = 1e-5;
// A random category goes to the left set when its draw exceeds this.
constexpr double kLeftSetDrawThreshold = 0.5;

double sumOfSquares(const double *w, int count) {
  double sum = 0.0;
  for (int j = 0; j < count; ++j) sum += w[j] * w[j];
  return sum;
}

}  // namespace

void catmax_(double *parentDen, double *tclasscat, double *tclasspop, int *nclass, int *lcat,
             int *ncatsp, double *critmax, int *nhit, int * /*maxcat*/, int *ncmax, int *ncsplit) {
  ScratchArray<double> leftWeights(*nclass);
  catmaxIn(*parentDen, tclasscat, tclasspop, *nclass, *lcat, *ncatsp, *critmax, *nhit, *ncmax,
           *ncsplit, leftWeights.get(), moduleStream());
}

void catmaxIn(double parentDen, const double *tclasscat, const double *tclasspop, int nclass,
              int lcat, int &ncatsp, double &critmax, int &nhit, int ncmax, int ncsplit,
              double *leftWeights, MersenneTwister &rng) {
  const int classes = nclass;
  const int categories = lcat;
  const bool exhaustive = categories <= ncmax;
  nhit = 0;
  const int nsplit = exhaustive ? static_cast<int>(std::pow(2.0, categories - 1)) - 1 : ncsplit;
  int icat[kMaxCategories];
  for (int n = 1; n <= nsplit; ++n) {
    for (int &member : icat) member = 0;
    if (exhaustive) {
      unpack(static_cast<std::uint32_t>(n), icat);
    } else {
      for (int l = 0; l < categories; ++l) icat[l] = rng.uniform() > kLeftSetDrawThreshold ? 1 : 0;
    }
    double leftDen = 0.0;
    for (int j = 0; j < classes; ++j) {
      double weight = 0.0;
      for (int l = 0; l < categories; ++l) {
        if (icat[l] == 1) weight += tclasscat[colMajor(j, l, classes)];
      }
      leftWeights[j] = weight;
      leftDen += weight;
    }
    const double rightDen = parentDen - leftDen;
    if (!(leftDen > kCatmaxLeftFloor && rightDen > kCategoryWeightFloor)) continue;
    const double leftNum = sumOfSquares(leftWeights, classes);
    double rightNum = 0.0;
    for (int j = 0; j < classes; ++j) {
      const double right = tclasspop[j] - leftWeights[j];
      rightNum += right * right;
    }
    const double crit = leftNum / leftDen + rightNum / rightDen;
    if (crit > critmax) {
      critmax = crit;
      nhit = 1;
      ncatsp = exhaustive ? n : pack(categories, icat);
    }
  }
}

void catmaxb_(double *totalWt, double *tclasscat, double *classCount, int *nclass, int *nCat,
              int *nbest, double *critmax, int *nhit, double *catCount) {
  ScratchArray<double> leftWeights(*nclass);
  ScratchArray<double> rightWeights(*nclass);
  catmaxbIn(*totalWt, tclasscat, classCount, *nclass, *nCat, *nbest, *critmax, *nhit, catCount,
            leftWeights.get(), rightWeights.get());
}

void catmaxbIn(double totalWt, const double *tclasscat, const double *classCount, int nclass,
               int nCat, int &nbest, double &critmax, int &nhit, const double *catCount,
               double *leftWeights, double *rightWeights) {
  const int classes = nclass;
  const int categories = nCat;
  auto classOneProportion = [&](int l) {
    return catCount[l] != 0.0 ? tclasscat[colMajor(0, l, classes)] / catCount[l] : 0.0;
  };
  nhit = 0;
  double catProportion[kMaxCategories];
  int kcat[kMaxCategories];
  for (int l = 0; l < categories; ++l) {
    catProportion[l] = classOneProportion(l);
    kcat[l] = l + 1;
  }
  R_qsort_I(catProportion, kcat, 1, categories);

  for (int j = 0; j < classes; ++j) {
    leftWeights[j] = 0.0;             // cp
    rightWeights[j] = classCount[j];  // cm
  }
  double rightDen = totalWt;
  double leftDen = 0.0;
  double threshold = 0.0;
  for (int i = 0; i + 1 < categories; ++i) {
    const int l = kcat[i] - 1;
    leftDen += catCount[l];
    rightDen -= catCount[l];
    for (int j = 0; j < classes; ++j) {
      leftWeights[j] += tclasscat[colMajor(j, l, classes)];
      rightWeights[j] -= tclasscat[colMajor(j, l, classes)];
    }
    const double leftNum = sumOfSquares(leftWeights, classes);
    const double rightNum = sumOfSquares(rightWeights, classes);
    if (catProportion[i] < catProportion[i + 1] && rightDen > kCategoryWeightFloor &&
        leftDen > kCategoryWeightFloor) {
      const double crit = leftNum / leftDen + rightNum / rightDen;
      if (crit > critmax) {
        critmax = crit;
        nhit = 1;
        threshold = (catProportion[i] + catProportion[i + 1]) / 2.0;
      }
    }
  }
  if (nhit == 1) {
    int leftSet[kMaxCategories] = {};
    for (int l = 0; l < categories; ++l) leftSet[l] = classOneProportion(l) < threshold ? 1 : 0;
    nbest = pack(categories, leftSet);
  }
}

namespace {

// Left-set membership of every categorical split of one tree, one row of
// maxcat entries per node, so that a descent does one lookup per split.
class CategoryTable {
 public:
  CategoryTable(const int *nodestatus, const double *xbestsplit, const int *bestvar, const int *cat,
                int treeSize, int maxcat)
      : maxcat_(maxcat), rows_(maxcat > 1 ? static_cast<std::size_t>(treeSize) * maxcat : 0) {
    if (maxcat <= 1) return;
    for (int k = 0; k < treeSize; ++k) {
      if (nodestatus[k] == forest::kTerminalNode || cat[bestvar[k] - 1] == kNumericVariable) {
        continue;
      }
      const std::uint32_t word = forest::categoryWord(xbestsplit[k]);
      int bits[kMaxCategories] = {};
      unpack(word, bits);
      // Sets written by training have no bit at or above maxcat; the row is
      // filled only up to its width whatever the word holds.
      for (int g = 0; g < maxcat_ && g < kMaxCategories; ++g) rows_[row(k) + g] = bits[g];
    }
  }

  // True when category code `value` goes left at node k; a value that is no
  // category code (outside 1..maxcat, or NaN) goes right.
  bool goesLeft(std::ptrdiff_t k, double value) const {
    if (!(value >= 1.0 && value < maxcat_ + 1.0)) return false;
    return rows_[row(k) + static_cast<int>(value) - 1] == 1;
  }

 private:
  std::ptrdiff_t row(std::ptrdiff_t k) const { return k * maxcat_; }

  int maxcat_;
  ScratchArray<int> rows_;
};

}  // namespace

namespace {

// Cases that step down a tree together: their chains of dependent loads
// (node, value, comparison, daughter) overlap instead of following each
// other.
constexpr int kLanes = 8;

// One node of a tree as the descent reads it, packed so that a step touches
// one place. A leaf leads back to itself on both sides, so a group of cases
// can keep stepping until every case of the group stands on a leaf.
struct DescentNode {
  double split;      // numeric split value; unused otherwise
  int variable;      // 0-based split variable; 0 at a leaf
  int kind;          // DescentKind
  int daughters[2];  // 0-based left and right daughter; the node itself at a leaf
};

enum DescentKind : int { kNumericStep = 0, kCategoryStep = 1, kLeafStep = 2 };

// One tree's nodes 0 .. treeSize - 1, packed for descent. A node whose
// variable or daughters lie outside the tree (arrays that no training writes)
// is taken as a leaf, so that every descent ends.
class DescentTree {
 public:
  DescentTree(const int *treemap, const int *nodestatus, const double *xbestsplit,
              const int *bestvar, const int *cat, int mdim, int treeSize, int maxcat)
      : categories_(nodestatus, xbestsplit, bestvar, cat, treeSize, maxcat), nodes_(treeSize) {
    for (int k = 0; k < treeSize; ++k) {
      DescentNode &node = nodes_[k];
      node = {0.0, 0, kLeafStep, {k, k}};
      if (nodestatus[k] == forest::kTerminalNode) continue;
      const int m = bestvar[k] - 1;
      const int left = treemap[2 * static_cast<std::ptrdiff_t>(k)] - 1;
      const int right = treemap[2 * static_cast<std::ptrdiff_t>(k) + 1] - 1;
      if (m < 0 || m >= mdim || !inside(left, treeSize) || !inside(right, treeSize)) continue;
      node = {xbestsplit[k],
              m,
              cat[m] == kNumericVariable ? kNumericStep : kCategoryStep,
              {left, right}};
    }
  }

  const DescentNode &node(int k) const { return nodes_[k]; }

  // The node a case reaches from node k in one step; valueOf(v) is the
  // case's value of variable v.
  template <typename ValueOf>
  int step(int k, const ValueOf &valueOf) const {
    const DescentNode &at = nodes_[k];
    const double value = valueOf(at.variable);
    // A numeric value goes left when it is at most the split value (NaN
    // goes right).
    const bool left = at.kind == kCategoryStep ? categories_.goesLeft(k, value) : value <= at.split;
    return at.daughters[left ? 0 : 1];
  }

 private:
  static bool inside(int k, int treeSize) { return k >= 0 && k < treeSize; }

  CategoryTable categories_;
  ScratchArray<DescentNode> nodes_;
};

// The values a descent reads: case c's column of x, except that variable
// `replaced` (when 0 or more) is read from replacement[c].
struct CaseValues {
  const double *x;
  int mdim;
  int replaced;
  const double *replacement;
};

// Runs the cases caseAt(0) .. caseAt(count - 1) down one tree, writing
// jts[case] and nodex[case], kLanes cases at a time (in no fixed order).
// kReplaced: whether data.replaced names a variable read from
// data.replacement.
template <bool kReplaced, typename CaseAt>
void descendCases(const CaseValues &data, int count, CaseAt caseAt, const int *treemap,
                  const int *nodestatus, const double *xbestsplit, const int *bestvar,
                  const int *nodeclass, int treeSize, const int *cat, int *jts, int *nodex,
                  int maxcat) {
  const double *x = data.x;
  const int mdim = data.mdim;
  const DescentTree tree(treemap, nodestatus, xbestsplit, bestvar, cat, mdim, treeSize, maxcat);
  // Every step reads a value of its case, a leaf's step too (it leads back
  // to the leaf whatever the value). Without variables every node is a leaf
  // and the cases have no values to read: they all end at the root.
  if (mdim == 0) {
    for (int i = 0; i < count; ++i) {
      const std::ptrdiff_t c = caseAt(i);
      jts[c] = nodeclass[0];
      nodex[c] = 1;
    }
    return;
  }
  // A lane takes the next case as soon as its case stands on a leaf, so that
  // no lane steps in place while the others of its group still descend.
  std::ptrdiff_t cases[kLanes];
  const double *values[kLanes];
  // The replaced variable's value of each lane's case, read once.
  double replacedValue[kLanes];
  int k[kLanes];
  int next = 0;
  auto start = [&](int l) {
    cases[l] = caseAt(next++);
    values[l] = x + colMajor(0, cases[l], mdim);
    if constexpr (kReplaced) replacedValue[l] = data.replacement[cases[l]];
    k[l] = 0;
  };
  int lanes = 0;
  for (; lanes < kLanes && next < count; ++lanes) start(lanes);
  while (lanes > 0) {
    for (int l = 0; l < lanes; ++l) {
      if (tree.node(k[l]).kind == kLeafStep) {
        jts[cases[l]] = nodeclass[k[l]];
        nodex[cases[l]] = k[l] + 1;
        if (next == count) {
          // No case left to start: the last lane takes this one's place.
          --lanes;
          cases[l] = cases[lanes];
          values[l] = values[lanes];
          if constexpr (kReplaced) replacedValue[l] = replacedValue[lanes];
          k[l] = k[lanes];
          --l;
          continue;
        }
        start(l);
      }
      if constexpr (kReplaced) {
        k[l] = tree.step(
            k[l], [&](int v) { return v == data.replaced ? replacedValue[l] : values[l][v]; });
      } else {
        k[l] = tree.step(k[l], [&](int v) { return values[l][v]; });
      }
    }
  }
}

}  // namespace

void predictClassTree(double *x, int n, int mdim, int *treemap, int *nodestatus, double *xbestsplit,
                      int *bestvar, int *nodeclass, int treeSize, int *cat, int /*nclass*/,
                      int *jts, int *nodex, int maxcat) {
  descendCases<false>(
      {x, mdim, -1, nullptr}, n, [](int i) { return i; }, treemap, nodestatus, xbestsplit, bestvar,
      nodeclass, treeSize, cat, jts, nodex, maxcat);
}

void predictListedCases(const double *x, int mdim, const int *cases, int count, const int *treemap,
                        const int *nodestatus, const double *xbestsplit, const int *bestvar,
                        const int *nodeclass, int treeSize, const int *cat, int *jts, int *nodex,
                        int maxcat, int replaced, const double *replacement) {
  const CaseValues data{x, mdim, replaced, replacement};
  auto listed = [cases](int i) { return cases[i]; };
  if (replaced >= 0) {
    descendCases<true>(data, count, listed, treemap, nodestatus, xbestsplit, bestvar, nodeclass,
                       treeSize, cat, jts, nodex, maxcat);
  } else {
    descendCases<false>(data, count, listed, treemap, nodestatus, xbestsplit, bestvar, nodeclass,
                        treeSize, cat, jts, nodex, maxcat);
  }
}
