// Packing and decoding of prediction-only forests (see packed_forest.h).
#include "packed_forest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace parallel {

using forest::TreeSlot;

namespace {

// A double's bits turned into a key whose unsigned order is the values'
// order (negative zero before zero): equal keys are equal bits.
std::uint64_t orderKey(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  // Setting the top bit lifts non-negative values above all negative ones; inverting a negative
  // value's bits reverses their order, as a larger magnitude must sort lower. So -2.0 gives
  // 0x3FFFFFFFFFFFFFFF, -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives 0xBFF0000000000000.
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
    // decodeTree computes daughters from the count of splits alone, so any other numbering would
    // be lost in packing. In a tree whose nodes 1 and 3 split, they must have the daughters 2, 3
    // and 4, 5.
    if (left != 2 * splits + 2 || right != 2 * splits + 3) {
      refuseTree(t, k + 1,
                 "has the daughters " + std::to_string(left) + " and " + std::to_string(right) +
                     ", not the next two nodes created (" + std::to_string(2 * splits + 2) +
                     " and " + std::to_string(2 * splits + 3) + ")");
    }
    ++splits;
  }
  // The root plus two daughters a split must account for all nodes: 2 splits need 5. A tree
  // without nodes fails too, as 0 splits still need 1.
  if (2 * splits + 1 != size) {
    refuseTree(t, size,
               "ends the tree, but its " + std::to_string(splits) + " splits have " +
                   std::to_string(2 * splits) + " daughters");
  }
}

// Writes code i of `width` bytes into raw bytes, narrowed to its type.
void storeVariable(std::vector<std::uint8_t> &codes, int width, std::size_t i, std::uint32_t v) {
  unsigned char *at = codes.data() + i * width;
  // Narrowing before the copy makes the bytes right on any byte order; the first bytes of v itself
  // would be the high ones on a big-endian machine.
  if (width == 1) {
    const auto narrow = static_cast<std::uint8_t>(v);
    std::memcpy(at, &narrow, sizeof narrow);
  } else if (width == 2) {
    const auto middle = static_cast<std::uint16_t>(v);
    std::memcpy(at, &middle, sizeof middle);
  } else {
    std::memcpy(at, &v, sizeof v);
  }
}

// The stream each variable's split codes go to: by the size of its table.
std::vector<int> splitStreams(const std::int32_t *splitCount, int mdim) {
  std::vector<int> streams;
  for (int v = 0; v < mdim; ++v) {
    // Codes are positions from 0, so 256 distinct values still fit one byte and 257 need two. A
    // variable never split on gets 0, as -1 would wrap to the largest unsigned value.
    const std::uint32_t largest = splitCount[v] > 0 ? splitCount[v] - 1 : 0;
    streams.push_back(streamOfWidth(codeWidth(largest)));
  }
  return streams;
}

}  // namespace

int codeWidth(std::uint32_t largest) {
  if (largest <= std::numeric_limits<std::uint8_t>::max()) return 1;
  if (largest <= std::numeric_limits<std::uint16_t>::max()) return 2;
  return 4;
}

int streamOfWidth(int width) { return width == 1 ? 0 : width == 2 ? 1 : 2; }

void PackedView::decodeTree(int t, const TreeSlot &slot) const {
  const std::int64_t first = start[t];
  // A working copy of the tree's starting positions. Each node takes exactly one code and moves
  // that code's stream on by one, so nodes can only be decoded in order from the first.
  std::array<std::int64_t, kCodeStreams> next = codeStart[t];
  int splitsSeen = 0;
  for (int k = 0; k < sizes[t]; ++k) {
    const std::uint32_t v = variable.at(first + k);
    int *daughters = slot.treemap + 2 * static_cast<std::ptrdiff_t>(k);
    if (v == 0) {
      slot.nodestatus[k] = forest::kTerminalNode;
      slot.bestvar[k] = 0;
      daughters[0] = daughters[1] = 0;
      slot.nodeclass[k] = static_cast<int>(codes.at(leafStream, next[leafStream]++));
      slot.xbestsplit[k] = 0.0;
      continue;
    }
    const int stream = splitStream[v - 1];
    slot.nodestatus[k] = forest::kInternalNode;
    slot.bestvar[k] = static_cast<int>(v);
    daughters[0] = 2 * splitsSeen + 2;
    daughters[1] = 2 * splitsSeen + 3;
    slot.nodeclass[k] = 0;
    slot.xbestsplit[k] = splits[splitStart[v - 1] + codes.at(stream, next[stream]++)];
    ++splitsSeen;
  }
}

PackedView PackedView::of(NodeCodes variable, CodeStreams codes, const double *splits,
                          const std::int32_t *nodes, int ntree, const std::int32_t *splitCount,
                          int mdim, int nclass) {
  PackedView view;
  view.variable = variable;
  view.codes = codes;
  view.splits = splits;
  view.splitStream = splitStreams(splitCount, mdim);
  // Classes count from 1, so the width must hold nclass itself: 255 classes take one byte, 256
  // take two. packForest must choose by the same rule, or leaf codes would be read from the wrong
  // stream.
  view.leafStream = streamOfWidth(codeWidth(static_cast<std::uint32_t>(nclass)));
  view.splitStart.push_back(0);
  // Running sums: table sizes 3, 0 and 2 give the starts 0, 3, 3 and 5.
  for (int v = 0; v < mdim; ++v) view.splitStart.push_back(view.splitStart.back() + splitCount[v]);
  std::int64_t at = 0;
  std::array<std::int64_t, kCodeStreams> next{};
  for (int t = 0; t < ntree; ++t) {
    view.start.push_back(at);
    view.sizes.push_back(nodes[t]);
    // Stored before the tree's nodes are counted, so it is where its codes begin; the entry added
    // after the loop holds the stream totals that streamLength reads.
    view.codeStart.push_back(next);
    for (int k = 0; k < nodes[t]; ++k, ++at) {
      const std::uint32_t v = variable.at(at);
      ++next[v == 0 ? view.leafStream : view.splitStream[v - 1]];
    }
  }
  view.codeStart.push_back(next);
  return view;
}

// The view holds pointers into this forest's vectors, so it must not outlive them or be used after
// they grow.
PackedView PackedForest::view() const {
  return PackedView::of({variable.data(), variableWidth},
                        {narrow.data(), middle.data(), wide.data()}, splits.data(), nodes.data(),
                        static_cast<int>(nodes.size()), splitCount.data(),
                        static_cast<int>(splitCount.size()), nclass);
}

// Works in two passes: the first checks the trees and gathers each variable's split values, the
// second writes the codes. A code's stream and position depend on the finished tables, so no code
// can be stored earlier.
PackedForest packForest(const ForestView &trees, int mdim, int nclass) {
  const int ntree = trees.count();
  std::vector<std::vector<std::uint64_t>> tables(mdim);
  std::size_t nodeCount = 0;
  for (int t = 0; t < ntree; ++t) {
    checkCreationOrder(trees, t);
    const TreeSlot slot = trees.slot(t);
    for (int k = 0; k < trees.size(t); ++k) {
      if (slot.nodestatus[k] != forest::kTerminalNode) {
        // at() throws std::out_of_range for a variable outside 1..mdim, so the second pass can
        // index the tables unchecked.
        tables.at(slot.bestvar[k] - 1).push_back(orderKey(slot.xbestsplit[k]));
      }
    }
    nodeCount += trees.size(t);
  }
  PackedForest packed;
  packed.nclass = nclass;
  for (std::vector<std::uint64_t> &table : tables) {
    // Comparing keys instead of doubles keeps -0.0 and 0.0 as two entries, which the bit-for-bit
    // decoding needs.
    std::sort(table.begin(), table.end());
    table.erase(std::unique(table.begin(), table.end()), table.end());
    packed.splitCount.push_back(static_cast<std::int32_t>(table.size()));
    for (std::uint64_t key : table) packed.splits.push_back(valueOfKey(key));
  }
  const std::vector<int> streams = splitStreams(packed.splitCount.data(), mdim);
  const int leafStream = streamOfWidth(codeWidth(static_cast<std::uint32_t>(nclass)));
  packed.variableWidth = codeWidth(static_cast<std::uint32_t>(mdim));
  packed.variable.resize(nodeCount * packed.variableWidth);
  auto store = [&packed](int stream, std::uint32_t code) {
    switch (stream) {
      case 0:
        return packed.narrow.push_back(static_cast<std::uint8_t>(code));
      case 1:
        return packed.middle.push_back(static_cast<std::uint16_t>(code));
      default:
        return packed.wide.push_back(code);
    }
  };
  std::size_t i = 0;
  for (int t = 0; t < ntree; ++t) {
    const TreeSlot slot = trees.slot(t);
    packed.nodes.push_back(trees.size(t));
    for (int k = 0; k < trees.size(t); ++k, ++i) {
      const bool leaf = slot.nodestatus[k] == forest::kTerminalNode;
      const std::uint32_t v = leaf ? 0 : static_cast<std::uint32_t>(slot.bestvar[k]);
      storeVariable(packed.variable, packed.variableWidth, i, v);
      if (leaf) {
        store(leafStream, static_cast<std::uint32_t>(slot.nodeclass[k]));
        continue;
      }
      const std::vector<std::uint64_t> &table = tables[v - 1];
      // Every split value was entered in the first pass, so the search finds its exact key: 2.0 in
      // a table of 1.5, 2.0 and 7.25 gets code 1.
      const auto position =
          std::lower_bound(table.begin(), table.end(), orderKey(slot.xbestsplit[k])) -
          table.begin();
      store(streams[v - 1], static_cast<std::uint32_t>(position));
    }
  }
  return packed;
}

}  // namespace parallel
