// Packing and decoding of prediction-only forests (see packed_forest.h).
#include "packed_forest.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace scalable {

using forest::TreeSlot;

namespace {

// A double's bits turned into a key whose unsigned order is the values'
// order (negative zero before zero): equal keys are equal bits.
std::uint64_t orderKey(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

double valueOfKey(std::uint64_t key) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  const std::uint64_t bits = (key & kSign) != 0 ? key & ~kSign : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

[[noreturn]] void refuseTree(int t, int node, const std::string &what) {
  throw std::invalid_argument("node " + std::to_string(node) + " of tree " + std::to_string(t + 1) +
                              " " + what);
}

// Checks that tree t holds splits and leaves only, each split's daughters
// being the next two numbers in creation order, and every node but the
// root a daughter.
void checkCreationOrder(const ForestView &trees, int t) {
  const TreeSlot slot = trees.slot(t);
  const int size = trees.size(t);
  int splits = 0;
  for (int k = 0; k < size; ++k) {
    const int status = slot.nodestatus[k];
    if (status == forest::kTerminalNode) continue;
    if (status != forest::kInternalNode) {
      refuseTree(t, k + 1, "has status " + std::to_string(status) + ", not 1 or -1");
    }
    const int left = slot.treemap[2 * static_cast<std::ptrdiff_t>(k)];
    const int right = slot.treemap[2 * static_cast<std::ptrdiff_t>(k) + 1];
    if (left != 2 * splits + 2 || right != 2 * splits + 3) {
      refuseTree(t, k + 1,
                 "has the daughters " + std::to_string(left) + " and " + std::to_string(right) +
                     ", not the next two nodes created (" + std::to_string(2 * splits + 2) +
                     " and " + std::to_string(2 * splits + 3) + ")");
    }
    ++splits;
  }
  if (2 * splits + 1 != size) {
    refuseTree(t, size,
               "ends the tree, but its " + std::to_string(splits) + " splits have " +
                   std::to_string(2 * splits) + " daughters");
  }
}

template <typename Code>
void storeCode(std::vector<std::uint8_t> &codes, std::size_t i, std::uint32_t code) {
  const Code narrow = static_cast<Code>(code);
  std::memcpy(codes.data() + i * sizeof(Code), &narrow, sizeof(Code));
}

void storeCode(std::vector<std::uint8_t> &codes, int width, std::size_t i, std::uint32_t code) {
  switch (width) {
    case 1:
      return storeCode<std::uint8_t>(codes, i, code);
    case 2:
      return storeCode<std::uint16_t>(codes, i, code);
    default:
      return storeCode<std::uint32_t>(codes, i, code);
  }
}

}  // namespace

int codeWidth(std::uint32_t largest) {
  if (largest <= std::numeric_limits<std::uint8_t>::max()) return 1;
  if (largest <= std::numeric_limits<std::uint16_t>::max()) return 2;
  return 4;
}

void PackedView::decodeTree(int t, const TreeSlot &slot) const {
  const std::int64_t first = start[t];
  int splitsSeen = 0;
  for (int k = 0; k < sizes[t]; ++k) {
    const std::uint32_t v = variable.at(first + k);
    const std::uint32_t code = value.at(first + k);
    int *daughters = slot.treemap + 2 * static_cast<std::ptrdiff_t>(k);
    if (v == 0) {
      slot.nodestatus[k] = forest::kTerminalNode;
      slot.bestvar[k] = 0;
      daughters[0] = daughters[1] = 0;
      slot.nodeclass[k] = static_cast<int>(code);
      slot.xbestsplit[k] = 0.0;
      continue;
    }
    slot.nodestatus[k] = forest::kInternalNode;
    slot.bestvar[k] = static_cast<int>(v);
    daughters[0] = 2 * splitsSeen + 2;
    daughters[1] = 2 * splitsSeen + 3;
    slot.nodeclass[k] = 0;
    slot.xbestsplit[k] = splits[splitStart[v - 1] + code];
    ++splitsSeen;
  }
}

PackedView PackedView::of(NodeCodes variable, NodeCodes value, const double *splits,
                          const std::int32_t *nodes, int ntree, const std::int32_t *splitCount,
                          int mdim) {
  PackedView view;
  view.variable = variable;
  view.value = value;
  view.splits = splits;
  std::int64_t at = 0;
  for (int t = 0; t < ntree; ++t) {
    view.start.push_back(at);
    view.sizes.push_back(nodes[t]);
    at += nodes[t];
  }
  view.splitStart.push_back(0);
  for (int v = 0; v < mdim; ++v) view.splitStart.push_back(view.splitStart.back() + splitCount[v]);
  return view;
}

PackedView PackedForest::view() const {
  return PackedView::of({variable.data(), variableWidth}, {value.data(), valueWidth}, splits.data(),
                        nodes.data(), static_cast<int>(nodes.size()), splitCount.data(),
                        static_cast<int>(splitCount.size()));
}

PackedForest packForest(const ForestView &trees, int mdim) {
  const int ntree = trees.count();
  std::vector<std::vector<std::uint64_t>> tables(mdim);
  std::uint32_t largestClass = 0;
  std::size_t nodeCount = 0;
  for (int t = 0; t < ntree; ++t) {
    checkCreationOrder(trees, t);
    const TreeSlot slot = trees.slot(t);
    for (int k = 0; k < trees.size(t); ++k) {
      if (slot.nodestatus[k] == forest::kTerminalNode) {
        largestClass = std::max(largestClass, static_cast<std::uint32_t>(slot.nodeclass[k]));
      } else {
        tables.at(slot.bestvar[k] - 1).push_back(orderKey(slot.xbestsplit[k]));
      }
    }
    nodeCount += trees.size(t);
  }
  PackedForest packed;
  std::uint32_t largestPosition = 0;
  for (std::vector<std::uint64_t> &table : tables) {
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    if (!table.empty()) {
      largestPosition = std::max(largestPosition, static_cast<std::uint32_t>(table.size() - 1));
    }
    packed.splitCount.push_back(static_cast<std::int32_t>(table.size()));
    for (std::uint64_t key : table) packed.splits.push_back(valueOfKey(key));
  }
  packed.variableWidth = codeWidth(static_cast<std::uint32_t>(mdim));
  packed.valueWidth = codeWidth(std::max(largestPosition, largestClass));
  packed.variable.resize(nodeCount * packed.variableWidth);
  packed.value.resize(nodeCount * packed.valueWidth);
  std::size_t i = 0;
  for (int t = 0; t < ntree; ++t) {
    const TreeSlot slot = trees.slot(t);
    packed.nodes.push_back(trees.size(t));
    for (int k = 0; k < trees.size(t); ++k, ++i) {
      if (slot.nodestatus[k] == forest::kTerminalNode) {
        storeCode(packed.variable, packed.variableWidth, i, 0);
        storeCode(packed.value, packed.valueWidth, i,
                  static_cast<std::uint32_t>(slot.nodeclass[k]));
        continue;
      }
      const std::vector<std::uint64_t> &table = tables[slot.bestvar[k] - 1];
      const auto position =
          std::lower_bound(table.begin(), table.end(), orderKey(slot.xbestsplit[k])) -
          table.begin();
      storeCode(packed.variable, packed.variableWidth, i,
                static_cast<std::uint32_t>(slot.bestvar[k]));
      storeCode(packed.value, packed.valueWidth, i, static_cast<std::uint32_t>(position));
    }
  }
  return packed;
}

}  // namespace scalable
