// Categorical split scoring and single-tree prediction (see classTree.h).
#include "classTree.h"

#include <cmath>
#include <cstdint>

#include "classRF.h"
#include "forest_layout.h"
#include "rfutils.h"
#include "scratch.h"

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
  const int classes = *nclass;
  const int categories = *lcat;
  const bool exhaustive = categories <= *ncmax;
  ScratchArray<double> leftCatClassCount(classes);
  *nhit = 0;
  const int nsplit = exhaustive ? static_cast<int>(std::pow(2.0, categories - 1)) - 1 : *ncsplit;
  int icat[kMaxCategories];
  for (int n = 1; n <= nsplit; ++n) {
    for (int &member : icat) member = 0;
    if (exhaustive) {
      unpack(static_cast<std::uint32_t>(n), icat);
    } else {
      for (int l = 0; l < categories; ++l) icat[l] = unif_rand() > kLeftSetDrawThreshold ? 1 : 0;
    }
    double leftDen = 0.0;
    for (int j = 0; j < classes; ++j) {
      double weight = 0.0;
      for (int l = 0; l < categories; ++l) {
        if (icat[l] == 1) weight += tclasscat[colMajor(j, l, classes)];
      }
      leftCatClassCount[j] = weight;
      leftDen += weight;
    }
    const double rightDen = *parentDen - leftDen;
    if (!(leftDen > kCatmaxLeftFloor && rightDen > kCategoryWeightFloor)) continue;
    const double leftNum = sumOfSquares(leftCatClassCount.get(), classes);
    double rightNum = 0.0;
    for (int j = 0; j < classes; ++j) {
      const double right = tclasspop[j] - leftCatClassCount[j];
      rightNum += right * right;
    }
    const double crit = leftNum / leftDen + rightNum / rightDen;
    if (crit > *critmax) {
      *critmax = crit;
      *nhit = 1;
      *ncatsp = exhaustive ? n : pack(categories, icat);
    }
  }
}

void catmaxb_(double *totalWt, double *tclasscat, double *classCount, int *nclass, int *nCat,
              int *nbest, double *critmax, int *nhit, double *catCount) {
  const int classes = *nclass;
  const int categories = *nCat;
  auto classOneProportion = [&](int l) {
    return catCount[l] != 0.0 ? tclasscat[colMajor(0, l, classes)] / catCount[l] : 0.0;
  };
  *nhit = 0;
  double catProportion[kMaxCategories];
  int kcat[kMaxCategories];
  for (int l = 0; l < categories; ++l) {
    catProportion[l] = classOneProportion(l);
    kcat[l] = l + 1;
  }
  R_qsort_I(catProportion, kcat, 1, categories);

  ScratchArray<double> leftWeights(classes);   // cp
  ScratchArray<double> rightWeights(classes);  // cm
  for (int j = 0; j < classes; ++j) rightWeights[j] = classCount[j];
  double rightDen = *totalWt;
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
    const double leftNum = sumOfSquares(leftWeights.get(), classes);
    const double rightNum = sumOfSquares(rightWeights.get(), classes);
    if (catProportion[i] < catProportion[i + 1] && rightDen > kCategoryWeightFloor &&
        leftDen > kCategoryWeightFloor) {
      const double crit = leftNum / leftDen + rightNum / rightDen;
      if (crit > *critmax) {
        *critmax = crit;
        *nhit = 1;
        threshold = (catProportion[i] + catProportion[i + 1]) / 2.0;
      }
    }
  }
  if (*nhit == 1) {
    int leftSet[kMaxCategories] = {};
    for (int l = 0; l < categories; ++l) leftSet[l] = classOneProportion(l) < threshold ? 1 : 0;
    *nbest = pack(categories, leftSet);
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
      // The word is the low 32 bits of the stored value truncated to 64 bits.
      const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(xbestsplit[k]));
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

// Runs the cases caseAt(0) .. caseAt(count - 1) down one tree, writing
// jts[case] and nodex[case].
template <typename CaseAt>
void descendCases(const double *x, int mdim, int count, CaseAt caseAt, const int *treemap,
                  const int *nodestatus, const double *xbestsplit, const int *bestvar,
                  const int *nodeclass, int treeSize, const int *cat, int *jts, int *nodex,
                  int maxcat) {
  const CategoryTable categories(nodestatus, xbestsplit, bestvar, cat, treeSize, maxcat);
  for (int i = 0; i < count; ++i) {
    const std::ptrdiff_t c = caseAt(i);
    const double *values = x + colMajor(0, c, mdim);
    std::ptrdiff_t k = 0;
    while (nodestatus[k] != forest::kTerminalNode) {
      const int m = bestvar[k] - 1;
      const bool left = cat[m] == kNumericVariable ? values[m] <= xbestsplit[k]
                                                   : categories.goesLeft(k, values[m]);
      // Daughter numbers are 1-based; the pair of node k starts at 2k.
      k = treemap[2 * k + (left ? 0 : 1)] - 1;
    }
    jts[c] = nodeclass[k];
    nodex[c] = static_cast<int>(k) + 1;
  }
}

}  // namespace

void predictClassTree(double *x, int n, int mdim, int *treemap, int *nodestatus, double *xbestsplit,
                      int *bestvar, int *nodeclass, int treeSize, int *cat, int /*nclass*/,
                      int *jts, int *nodex, int maxcat) {
  descendCases(
      x, mdim, n, [](int i) { return i; }, treemap, nodestatus, xbestsplit, bestvar, nodeclass,
      treeSize, cat, jts, nodex, maxcat);
}

void predictListedCases(const double *x, int mdim, const int *cases, int count, const int *treemap,
                        const int *nodestatus, const double *xbestsplit, const int *bestvar,
                        const int *nodeclass, int treeSize, const int *cat, int *jts, int *nodex,
                        int maxcat) {
  descendCases(
      x, mdim, count, [cases](int i) { return cases[i]; }, treemap, nodestatus, xbestsplit, bestvar,
      nodeclass, treeSize, cat, jts, nodex, maxcat);
}
