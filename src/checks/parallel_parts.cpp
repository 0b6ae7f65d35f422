// Reading the parts of a forest (see parallel_parts.h).
#include "parallel_parts.h"

#include <algorithm>
#include <string>
#include <utility>

#include "argument_checks.h"
#include "parallel_forest.h"

namespace checks {

namespace {

// Converts the cell array of parts into ForestPart values sorted by first tree, and writes a
// part's origin in the layout that is read back here. For each part, readParts separates the
// flattened forest fields from the part's own, checks the field set, decodes the origin, and then
// copies trees and tallies. The training plan supplies the dimensions the trees are checked
// against and the switches that decide which tallies are kept. Refusals travel as exceptions and
// are returned as values at the end.
constexpr const char *kModule = kParallelModule;

constexpr const char *kPartFields[] = {"firstTree",  "origin",       "forest", "gini",
                                       "importance", "importanceSq", "impmat", "prox",
                                       "oobpair",    "proxts",       "inbag"};

// Appends the high half, then the low half. The word 0x00000001FFFFFFFF becomes 1 and -1, since
// each half keeps its bits and not its unsigned value.
void splitWord(std::uint64_t word, std::vector<std::int32_t> &into) {
  into.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32)));
  into.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(word)));
}

std::uint64_t joinWord(const std::int32_t *halves) {
  // Each half passes through uint32 before widening. Without that, a low half of -1 would be
  // sign-extended to 64 one bits and overwrite the high half.
  return (std::uint64_t{static_cast<std::uint32_t>(halves[0])} << 32) |
         static_cast<std::uint32_t>(halves[1]);
}

}  // namespace

std::vector<std::int32_t> originOf(const parallel::ForestPart &part) {
  // Entries 0 and 1 hold the seed, 2 the forest size, 3 and 4 the data digest, 5 and 6 the options
  // digest. readParts uses the same offsets, so both must change together.
  std::vector<std::int32_t> origin;
  splitWord(part.seed, origin);
  origin.push_back(part.ntree);
  splitWord(part.dataDigest, origin);
  splitWord(part.optionsDigest, origin);
  return origin;
}

std::optional<ArgumentError> readParts(const PartsView &parts, const ParallelTraining &plan,
                                       std::vector<parallel::ForestPart> &out) {
  try {
    const parallel::TrainingProblem &p = plan.problem;
    if (!parts) {
      refuseCall(kModule, reason::kWrongClass, "argument %d (parts) must be a cell array of parts",
                 kPositionParts);
    }
    if (parts->empty()) {
      refuseCall(kModule, reason::kBadValue, "argument %d (parts) holds no part", kPositionParts);
    }
    // Parts gather in a local vector, so a refusal halfway through leaves the caller's `out`
    // untouched.
    std::vector<parallel::ForestPart> read;
    for (std::size_t index = 0; index < parts->size(); ++index) {
      const std::string name = "parts{" + std::to_string(index + 1) + "}";
      const StructView &part = (*parts)[index];
      if (!part) {
        refuseCall(kModule, reason::kWrongClass, "argument %d (%s) must be a 1 x 1 struct",
                   kPositionParts, name.c_str());
      }
      // The forest is a nested struct: its fields come as "forest.<field>".
      FieldViews own, forest;
      for (const auto &entry : *part) {
        if (entry.first.rfind("forest.", 0) == 0) {
          // The prefix is 7 characters long, so "forest.treemap" is stored as "treemap", the name
          // viewForest looks up.
          forest[entry.first.substr(7)] = entry.second;
        } else {
          own[entry.first] = entry.second;
        }
      }
      // Flattening leaves no entry called "forest", yet the field list demands one. This empty
      // view satisfies it; the nested fields are checked by readForest.
      own["forest"] = ArrayView{};
      requireFields(StructView(own), kPartFields, sizeof(kPartFields) / sizeof(kPartFields[0]),
                    name.c_str(), kPositionParts);
      FieldSites sites(name.c_str(), kPositionParts);
      // The struct counts trees from 1 and the engine from 0, so a stored 1 becomes 0.
      const int firstTree = readAtLeast(sites("firstTree"), own.at("firstTree"), 1) - 1;
      const std::string forestName = name + ".forest";
      parallel::ForestPart result;
      requireInt32Array(sites("origin"), own.at("origin"));
      requireElementCount(sites("origin"), own.at("origin"), kOriginLength,
                          "[seed (2), ntree, data digest (2), options digest (2)]");
      const std::int32_t *origin = own.at("origin").int32s();
      result.seed = joinWord(origin);
      result.ntree = origin[2];
      result.dataDigest = joinWord(origin + 3);
      result.optionsDigest = joinWord(origin + 5);
      result.trees = readForest(StructView(forest), kPositionParts, forestName.c_str(), p.mdim,
                                plan.classCount, p.cat, firstTree);
      // Both helpers check the element class before reading through the typed pointer, then copy,
      // so the part owns its tallies.
      auto doubles = [&](const char *field, std::vector<double> &into) {
        requireDoubleArray(sites(field), own.at(field));
        const ArrayView &view = own.at(field);
        into.assign(view.doubles(), view.doubles() + view.numel());
      };
      auto ints = [&](const char *field, std::vector<int> &into) {
        requireInt32Array(sites(field), own.at(field));
        const ArrayView &view = own.at(field);
        into.assign(view.int32s(), view.int32s() + view.numel());
      };
      doubles("gini", result.gini);
      doubles("importance", result.importance);
      doubles("importanceSq", result.importanceSq);
      ints("oobpair", result.oobpair);
      // Results of a feature that is off are sylvafit's placeholders, which
      // hold no tallies.
      std::vector<double> unread;
      std::vector<int> unreadInts;
      // A field whose feature is off must still be present and of the right class, but its
      // contents land in a scratch vector and the part's own member stays empty.
      doubles("impmat", p.localImportance ? result.impmat : unread);
      doubles("prox", p.proximity ? result.prox : unread);
      doubles("proxts", p.proximity && p.xts != nullptr ? result.proxts : unread);
      ints("inbag", p.keepInbag ? result.inbag : unreadInts);
      read.push_back(std::move(result));
    }
    // The cell array may list parts in any order; sorting puts the one starting at tree 0 before
    // the one starting at tree 50.
    std::sort(read.begin(), read.end(),
              [](const parallel::ForestPart &a, const parallel::ForestPart &b) {
                return a.trees.firstTree < b.trees.firstTree;
              });
    out = std::move(read);
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace checks
