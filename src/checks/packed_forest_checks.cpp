// Checks of a packed forest struct (see packed_forest_checks.h). Node
// numbers in messages are 1-based, within their tree.
#include "packed_forest_checks.h"

#include <cstddef>

#include "argument_checks.h"
#include "forest_checks.h"
#include "forest_layout.h"

namespace checks {

namespace {

constexpr const char *kPackedFields[] = {"nodes", "variable", "value", "splits", "splitcount"};
constexpr std::size_t kPackedFieldCount = sizeof(kPackedFields) / sizeof(kPackedFields[0]);

scalable::NodeCodes readCodes(const ArgumentSite &site, const ArrayView &view, std::size_t nodes) {
  int width = 0;
  switch (view.hostClass) {
    case HostClass::kUInt8:
      width = 1;
      break;
    case HostClass::kUInt16:
      width = 2;
      break;
    case HostClass::kUInt32:
      width = 4;
      break;
    default:
      break;
  }
  if (width == 0 || view.complex || view.sparse) {
    refuse(site, reason::kWrongClass, "must be a real, full uint8, uint16 or uint32 array");
  }
  requireElementCount(site, view, nodes, "one per node of every tree");
  return {view.data, width};
}

}  // namespace

bool isPackedForest(const StructView &forest) { return forest && forest->count("variable") != 0; }

scalable::PackedView viewPackedForest(const StructView &forestView, int position, const char *name,
                                      int mdim, int nclass, const std::int32_t *cat) {
  const FieldViews &forest =
      requireFields(forestView, kPackedFields, kPackedFieldCount, name, position);
  FieldSites sites(name, position);
  const ArgumentSite nodesSite = sites("nodes");
  const ArrayView &nodes = forest.at("nodes");
  requireInt32Array(nodesSite, nodes);
  if (nodes.numel() < 1 || nodes.numel() > static_cast<std::size_t>(kInt32Max)) {
    refuse(nodesSite, reason::kWrongSize, "must hold one node count per tree");
  }
  const int ntree = static_cast<int>(nodes.numel());
  std::size_t nodeCount = 0;
  for (int t = 0; t < ntree; ++t) {
    const std::int32_t size = nodes.int32s()[t];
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
    if (splitCount.int32s()[v] < 0) {
      refuse(countSite, reason::kBadForest, "gives variable %d a negative table size", v + 1);
    }
    tableTotal += static_cast<std::size_t>(splitCount.int32s()[v]);
  }
  const ArgumentSite splitsSite = sites("splits");
  requireDoubleArray(splitsSite, forest.at("splits"));
  requireElementCount(splitsSite, forest.at("splits"), tableTotal, "the sum of splitcount");
  const ArgumentSite variableSite = sites("variable");
  const ArgumentSite valueSite = sites("value");
  const scalable::NodeCodes variable = readCodes(variableSite, forest.at("variable"), nodeCount);
  const scalable::NodeCodes value = readCodes(valueSite, forest.at("value"), nodeCount);
  scalable::PackedView view =
      scalable::PackedView::of(variable, value, forest.at("splits").doubles(), nodes.int32s(),
                               ntree, splitCount.int32s(), mdim);

  for (int v = 0; v < mdim; ++v) {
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
  for (int t = 0; t < ntree; ++t) {
    int splitNodes = 0;
    for (int k = 0; k < view.sizes[t]; ++k) {
      const std::int64_t at = view.start[t] + k;
      const std::uint32_t v = variable.at(at);
      const std::uint32_t code = value.at(at);
      if (v == 0) {
        if (code > static_cast<std::uint32_t>(nclass)) {
          refuse(valueSite, reason::kBadForest,
                 "gives leaf %d of tree %d the class %u; classes are 1..%d (0: no vote)", k + 1,
                 t + 1, code, nclass);
        }
        continue;
      }
      if (v > static_cast<std::uint32_t>(mdim)) {
        refuse(variableSite, reason::kBadForest,
               "gives node %d of tree %d the split variable %u; variables are 1..%d", k + 1, t + 1,
               v, mdim);
      }
      if (code >= static_cast<std::uint32_t>(splitCount.int32s()[v - 1])) {
        refuse(valueSite, reason::kBadForest,
               "gives node %d of tree %d the split value %u of variable %u, whose table holds %d",
               k + 1, t + 1, code, v, static_cast<int>(splitCount.int32s()[v - 1]));
      }
      // The j-th split's daughters are nodes 2j + 2 and 2j + 3: numbered
      // above the split, so every descent ends.
      if (2 * splitNodes + 2 <= k + 1) {
        refuse(variableSite, reason::kBadForest,
               "makes node %d of tree %d its split number %d, whose daughters %d and %d would "
               "not lie below it",
               k + 1, t + 1, splitNodes + 1, 2 * splitNodes + 2, 2 * splitNodes + 3);
      }
      ++splitNodes;
    }
    if (2 * splitNodes + 1 != view.sizes[t]) {
      refuse(variableSite, reason::kBadForest, "gives tree %d %d splits; a tree of %d nodes has %d",
             t + 1, splitNodes, view.sizes[t], (view.sizes[t] - 1) / 2);
    }
  }
  return view;
}

}  // namespace checks
