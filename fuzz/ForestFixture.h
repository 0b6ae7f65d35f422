// Forest arrays for the prediction fuzz target, grown from fuzz input the
// way tree growing numbers its nodes (the i-th split of a tree creates
// daughters 2i and 2i + 1), so most forests are valid; then, now and then,
// one entry of one array is overwritten with an arbitrary value, which
// breaks one invariant at a time.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "category_set.h"
#include "forest_layout.h"

struct ForestFixture {
  int nrnodes = 1;
  int ntree = 0;
  std::vector<double> xbestsplit;        // nrnodes x ntree
  std::vector<std::int32_t> treemap;     // 2 x nrnodes x ntree
  std::vector<std::int32_t> nodestatus;  // nrnodes x ntree
  std::vector<std::int32_t> nodeclass;
  std::vector<std::int32_t> bestvar;
  std::vector<std::int32_t> ndbigtree;  // ntree
};

inline ForestFixture growForest(FuzzedDataProvider &input, int nrnodes, int ntree, int nclass,
                                const std::vector<std::int32_t> &cat) {
  constexpr double kMutationProbability = 0.3;
  ForestFixture forest;
  forest.nrnodes = nrnodes;
  forest.ntree = ntree;
  const std::size_t nodes = static_cast<std::size_t>(nrnodes) * ntree;
  forest.xbestsplit.assign(nodes, 0.0);
  forest.treemap.assign(2 * nodes, 0);
  forest.nodestatus.assign(nodes, 0);
  forest.nodeclass.assign(nodes, 0);
  forest.bestvar.assign(nodes, 0);
  forest.ndbigtree.assign(ntree, 0);
  const int mdim = static_cast<int>(cat.size());
  for (int t = 0; t < ntree; ++t) {
    const std::size_t slot = static_cast<std::size_t>(t) * nrnodes;
    int used = 1;
    for (int k = 1; k <= used; ++k) {
      const std::size_t at = slot + k - 1;
      if (mdim > 0 && used + 2 <= nrnodes && input.ConsumeBool()) {
        const int m = input.ConsumeIntegralInRange<int>(1, mdim);
        forest.nodestatus[at] = forest::kInternalNode;
        forest.bestvar[at] = m;
        forest.treemap[2 * at] = used + 1;
        forest.treemap[2 * at + 1] = used + 2;
        used += 2;
        if (cat[m - 1] > 1) {
          const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
          forest.xbestsplit[at] =
              static_cast<std::int32_t>(bits & forest::categoryMask(cat[m - 1]));
        } else {
          forest.xbestsplit[at] = input.ConsumeFloatingPointInRange<double>(-10.0, 10.0);
        }
      } else {
        forest.nodestatus[at] = forest::kTerminalNode;
        forest.nodeclass[at] = input.ConsumeIntegralInRange<int>(0, nclass);
      }
    }
    forest.ndbigtree[t] = used;
  }
  if (nodes > 0 && input.ConsumeProbability<double>() < kMutationProbability) {
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, nodes - 1);
    const auto wild = input.ConsumeIntegral<std::int32_t>();
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
        forest.nodestatus[at] = wild;
        break;
      case 1:
        forest.bestvar[at] = wild;
        break;
      case 2:
        forest.nodeclass[at] = wild;
        break;
      case 3:
        forest.treemap[2 * at + input.ConsumeIntegralInRange<int>(0, 1)] = wild;
        break;
      case 4:
        forest.xbestsplit[at] = input.ConsumeFloatingPoint<double>();
        break;
      case 5:
        forest.xbestsplit[at] = wild;
        break;
      default:
        forest.ndbigtree[at % ntree] = wild;
        break;
    }
  }
  return forest;
}
