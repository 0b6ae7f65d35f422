// Checks of a packed forest struct (see packed_forest_checks.h). Node
// numbers in messages are 1-based, within their tree.
#include "packed_forest_checks.h"

#include <array>
#include <cstddef>

#include "argument_checks.h"
#include "forest_checks.h"
#include "forest_layout.h"

namespace checks {

namespace {

// Checks a forest whose trees lie end to end in shared arrays and turns it into a PackedView.
// viewPackedForest first settles the node counts and table sizes, since these give the lengths the
// other fields must have. It then builds the view, compares the code streams with the lengths the
// view works out, checks the category sets and has checkTree walk each tree. That order matters:
// each step reads arrays by index and relies on the lengths and ranges confirmed before it.
constexpr const char *kPackedFields[] = {"nodes",  "variable", "code8",     "code16",
                                         "code32", "splits",   "splitcount"};
constexpr std::size_t kPackedFieldCount = sizeof(kPackedFields) / sizeof(kPackedFields[0]);
// Index s stands for elements of 1 << s bytes, so 0, 1 and 2 mean 1, 2 and 4 bytes. The names and
// the classes below have to keep this order.
constexpr const char *kStreamFields[parallel::kCodeStreams] = {"code8", "code16", "code32"};
constexpr HostClass kStreamClasses[parallel::kCodeStreams] = {HostClass::kUInt8, HostClass::kUInt16,
                                                              HostClass::kUInt32};

// The array may have any of the three widths; a width still 0 after the loop means that no class
// matched. The element count is confirmed before the first value is read.
parallel::NodeCodes readVariables(const ArgumentSite &site, const ArrayView &view,
                                  std::size_t nodes, int mdim) {
  int width = 0;
  for (int s = 0; s < parallel::kCodeStreams; ++s) {
    if (view.hostClass == kStreamClasses[s]) width = 1 << s;
  }
  if (width == 0 || view.complex || view.sparse) {
    refuse(site, reason::kWrongClass, "must be a real, full uint8, uint16 or uint32 array");
  }
  requireElementCount(site, view, nodes, "one per node of every tree");
  const parallel::NodeCodes codes{view.data, width};
  for (std::size_t i = 0; i < nodes; ++i) {
    // The comparison is unsigned, so a uint32 value beyond the int range stays large and is
    // refused. Zero passes, as it marks a leaf.
    if (codes.at(i) > static_cast<std::uint32_t>(mdim)) {
      refuse(site, reason::kBadForest,
             "holds the split variable %u at node %zu; variables are 1..%d", codes.at(i), i + 1,
             mdim);
    }
  }
  return codes;
}

// Only class and storage are checked here. The length has to wait until the view exists, because
// it depends on which width each node's code takes.
const void *readStream(const ArgumentSite &site, const ArrayView &view, int stream) {
  if (view.hostClass != kStreamClasses[stream] || view.complex || view.sparse) {
    refuse(site, reason::kWrongClass, "must be a real, full uint%d array", 8 << stream);
  }
  return view.data;
}

// Walks tree t's nodes as a descent would read them: a leaf's class must be
// one of 0..nclass, a split's code a position in its variable's table, and
// the j-th split's daughters (nodes 2j + 2 and 2j + 3) must lie below it.
void checkTree(const parallel::PackedView &view, int t, int nclass, FieldSites &sites) {
  // A private copy of the tree's starting position in each stream. Every node takes the next code
  // of its own stream, so a node's code can be found only by passing all nodes before it. If
  // leaves use code8 and variable 3 uses code16, the nodes 3, 0, 0 take one code16 entry and two
  // code8 entries.
  std::array<std::int64_t, parallel::kCodeStreams> next = view.codeStart[t];
  int splitNodes = 0;
  for (int k = 0; k < view.sizes[t]; ++k) {
    const std::uint32_t v = view.variable.at(view.start[t] + k);
    const int stream = v == 0 ? view.leafStream : view.splitStream[v - 1];
    const std::uint32_t code = view.codes.at(stream, next[stream]++);
    if (v == 0) {
      if (code > static_cast<std::uint32_t>(nclass)) {
        refuse(sites(kStreamFields[stream]), reason::kBadForest,
               "gives leaf %d of tree %d the class %u; classes are 1..%d (0: no vote)", k + 1,
               t + 1, code, nclass);
      }
      continue;
    }
    // Codes count from 0 within the variable's own table, so a table of 4 values allows 0..3, and
    // a variable with an empty table cannot be split on.
    const std::int64_t tableSize = view.splitStart[v] - view.splitStart[v - 1];
    if (code >= tableSize) {
      refuse(sites(kStreamFields[stream]), reason::kBadForest,
             "gives node %d of tree %d the split value %u of variable %u, whose table holds %lld",
             k + 1, t + 1, code, v, static_cast<long long>(tableSize));
    }
    // Keeps every descent moving forward, so that it ends. In the order split, leaf, leaf, split,
    // the last is node 4 with one split before it; its first daughter would be 2 * 1 + 2 = 4, the
    // node itself, and the tree is refused.
    if (2 * splitNodes + 2 <= k + 1) {
      refuse(sites("variable"), reason::kBadForest,
             "makes node %d of tree %d its split number %d, whose daughters %d and %d would "
             "not lie below it",
             k + 1, t + 1, splitNodes + 1, 2 * splitNodes + 2, 2 * splitNodes + 3);
    }
    ++splitNodes;
  }
  // Daughter numbers follow from the split count alone, so this equality also keeps the last
  // split's daughters inside the tree: 5 nodes need 2 splits, and the second has daughters 4 and
  // 5.
  if (2 * splitNodes + 1 != view.sizes[t]) {
    refuse(sites("variable"), reason::kBadForest,
           "gives tree %d %d splits; a tree of %d nodes has %d", t + 1, splitNodes, view.sizes[t],
           (view.sizes[t] - 1) / 2);
  }
}

}  // namespace

// The presence of this one field decides; viewPackedForest asks for the others. An empty view
// gives false before the pointer is followed.
bool isPackedForest(const StructView &forest) { return forest && forest->count("variable") != 0; }

// cat has to hold mdim entries that were checked beforehand, as it is indexed here without a test
// of its own.
parallel::PackedView viewPackedForest(const StructView &forestView, int position, const char *name,
                                      int mdim, int nclass, const std::int32_t *cat) {
  const FieldViews &forest =
      requireFields(forestView, kPackedFields, kPackedFieldCount, name, position);
  FieldSites sites(name, position);
  const ArgumentSite nodesSite = sites("nodes");
  const ArrayView &nodes = forest.at("nodes");
  requireInt32Array(nodesSite, nodes);
  // The upper limit lets the tree count fit an int.
  if (nodes.numel() < 1 || nodes.numel() > static_cast<std::size_t>(kInt32Max)) {
    refuse(nodesSite, reason::kWrongSize, "must hold one node count per tree");
  }
  const int ntree = static_cast<int>(nodes.numel());
  std::size_t nodeCount = 0;
  for (int t = 0; t < ntree; ++t) {
    const std::int32_t size = nodes.int32s()[t];
    // Each split adds two nodes to a tree that starts with one, so an even count cannot occur. The
    // total is kept in size_t, as many trees together may pass the int32 range.
    if (size < 1 || size % 2 == 0) {
      refuse(nodesSite, reason::kBadForest,
             "gives tree %d %d nodes; a tree has an odd number of nodes", t + 1,
             static_cast<int>(size));
    }
    nodeCount += static_cast<std::size_t>(size);
  }
  const ArgumentSite countSite = sites("splitcount");
  const ArrayView &splitCount = forest.at("splitcount");
  requireInt32Array(countSite, splitCount);
  requireElementCount(countSite, splitCount, static_cast<std::size_t>(mdim),
                      "one table size per variable");
  std::size_t tableTotal = 0;
  for (int v = 0; v < mdim; ++v) {
    // Tested before the cast below, where -1 would wrap to a huge table size.
    if (splitCount.int32s()[v] < 0) {
      refuse(countSite, reason::kBadForest, "gives variable %d a negative table size", v + 1);
    }
    tableTotal += static_cast<std::size_t>(splitCount.int32s()[v]);
  }
  const ArgumentSite splitsSite = sites("splits");
  requireDoubleArray(splitsSite, forest.at("splits"));
  // Table sizes of 3, 0 and 2 need exactly 5 split values.
  requireElementCount(splitsSite, forest.at("splits"), tableTotal, "the sum of splitcount");
  const parallel::NodeCodes variable =
      readVariables(sites("variable"), forest.at("variable"), nodeCount, mdim);
  const void *streams[parallel::kCodeStreams];
  for (int s = 0; s < parallel::kCodeStreams; ++s) {
    streams[s] = readStream(sites(kStreamFields[s]), forest.at(kStreamFields[s]), s);
  }
  const parallel::CodeStreams codes{static_cast<const std::uint8_t *>(streams[0]),
                                    static_cast<const std::uint16_t *>(streams[1]),
                                    static_cast<const std::uint32_t *>(streams[2])};
  parallel::PackedView view =
      parallel::PackedView::of(variable, codes, forest.at("splits").doubles(), nodes.int32s(),
                               ntree, splitCount.int32s(), mdim, nclass);
  // Has to come before checkTree, which advances through the streams without comparing its
  // position with their length.
  for (int s = 0; s < parallel::kCodeStreams; ++s) {
    requireElementCount(sites(kStreamFields[s]), forest.at(kStreamFields[s]),
                        static_cast<std::size_t>(view.streamLength(s)),
                        "one code per node whose table or classes take its width");
  }
  for (int v = 0; v < mdim; ++v) {
    // A numeric variable's split values are not restricted here. With 3 categories the value 5
    // (bits 0 and 2) is a valid set, while 8 sets bit 3 and is refused. Checking the tables covers
    // every node, since nodes hold only positions in them.
    if (cat[v] <= 1) continue;
    for (std::int64_t i = view.splitStart[v]; i < view.splitStart[v + 1]; ++i) {
      if (categorySetFault(view.splits[i], cat[v]) != CategorySetFault::kNone) {
        refuse(splitsSite, reason::kBadForest,
               "holds %.17g in the table of variable %d, which is no category set of its %d "
               "categories",
               view.splits[i], v + 1, static_cast<int>(cat[v]));
      }
    }
  }
  for (int t = 0; t < ntree; ++t) checkTree(view, t, nclass, sites);
  return view;
}

}  // namespace checks
