// Argument checking and result sizing of the prediction module (see
// vote_arguments.h).
#include "vote_arguments.h"

#include <cstdint>

#include "argument_checks.h"
#include "forest_checks.h"

namespace checks {

namespace {

constexpr const char *kModule = kVoteModule;

constexpr const char *kArgumentNames[kVoteArgumentCount] = {
    "X",        "nrnodes",    "ntree",     "xbestsplit", "pid",       "cutoff",
    "treemap",  "nodestatus", "nodeclass", "bestvar",    "ndbigtree", "nclass",
    "keepPred", "proximity",  "nodes",     "cat",        "maxcat"};

constexpr const char *kResultNames[kVoteResultCount] = {"jet", "jts", "countts", "proxMat",
                                                        "nodexts"};

ArgumentSite site(VoteArgument argument) {
  return {kModule, static_cast<int>(argument) + 1, kArgumentNames[argument]};
}

void readScalars(const ArrayView *args, VotePlan &p) {
  p.nrnodes = readScalarCount(site(kVoteNrnodes), args[kVoteNrnodes]);
  p.ntree = readScalarCount(site(kVoteNtree), args[kVoteNtree]);
  p.nclass = readScalarCount(site(kVoteNclass), args[kVoteNclass]);
  p.keepPred = readScalarCount(site(kVoteKeepPred), args[kVoteKeepPred]);
  p.proximity = readScalarCount(site(kVoteProximity), args[kVoteProximity]);
  p.nodes = readScalarCount(site(kVoteNodes), args[kVoteNodes]);
  p.maxcat = readScalarCount(site(kVoteMaxcat), args[kVoteMaxcat]);
  if (p.nrnodes < 1) {
    refuse(site(kVoteNrnodes), reason::kBadValue, "is %d; it must be at least 1", p.nrnodes);
  }
  if (p.ntree < 0) {
    refuse(site(kVoteNtree), reason::kBadValue, "is %d; it cannot be negative", p.ntree);
  }
  if (p.nclass < 1) {
    refuse(site(kVoteNclass), reason::kBadValue, "is %d; at least one class is needed", p.nclass);
  }
}

// X and cat: the cases and the variables they hold.
void checkCases(const ArrayView *args, VotePlan &p) {
  const ArrayView &x = args[kVoteX];
  requireDoubleArray(site(kVoteX), x);
  const auto largestSide = static_cast<std::size_t>(kInt32Max);
  if (x.rows > largestSide || x.cols > largestSide) {
    refuse(site(kVoteX), reason::kTooLarge, "is %zu x %zu; both sides must fit the int32 range",
           x.rows, x.cols);
  }
  // Prediction reads a value of every case at every node it passes, leaves
  // included: cases without variables cannot be classified.
  if (x.rows == 0 && x.cols > 0) {
    refuse(site(kVoteX), reason::kWrongSize,
           "is 0 x %zu; every case needs at least one variable (row)", x.cols);
  }
  p.mdim = static_cast<int>(x.rows);
  p.ntest = static_cast<int>(x.cols);
  const ArrayView &cat = args[kVoteCat];
  requireInt32Array(site(kVoteCat), cat);
  requireElementCount(site(kVoteCat), cat, x.rows, "one per row of X");
  const int largestCat = checkCategoryCounts(site(kVoteCat), cat);
  checkMaxcat(site(kVoteMaxcat), p.maxcat, largestCat);
}

void checkForestArrays(const ArrayView *args, const VotePlan &p) {
  const ArrayView &cutoff = args[kVoteCutoff];
  requireDoubleArray(site(kVoteCutoff), cutoff);
  requireElementCount(site(kVoteCutoff), cutoff, p.nclass, "one per class");
  checkCutoffs(site(kVoteCutoff), cutoff);
  requireDoubleArray(site(kVotePid), args[kVotePid]);

  const std::uint64_t nodes = elementCount(p.nrnodes, p.ntree);
  requireDoubleArray(site(kVoteXbestsplit), args[kVoteXbestsplit]);
  requireElementCount(site(kVoteXbestsplit), args[kVoteXbestsplit], nodes, "nrnodes x ntree");
  requireInt32Array(site(kVoteTreemap), args[kVoteTreemap]);
  requireElementCount(site(kVoteTreemap), args[kVoteTreemap], elementCount(2, nodes),
                      "2 x nrnodes x ntree");
  for (VoteArgument perNode : {kVoteNodestatus, kVoteNodeclass, kVoteBestvar}) {
    requireInt32Array(site(perNode), args[perNode]);
    requireElementCount(site(perNode), args[perNode], nodes, "nrnodes x ntree");
  }
  requireInt32Array(site(kVoteNdbigtree), args[kVoteNdbigtree]);
  requireElementCount(site(kVoteNdbigtree), args[kVoteNdbigtree], p.ntree, "one per tree");

  const ForestShape shape{p.nrnodes, p.ntree, p.nclass, p.mdim, args[kVoteCat].int32s()};
  const ForestSites sites{site(kVoteXbestsplit), site(kVoteTreemap), site(kVoteNodestatus),
                          site(kVoteNodeclass),  site(kVoteBestvar), site(kVoteNdbigtree)};
  checkForest(forestArraysOf(args), shape, sites);
}

}  // namespace

std::optional<ArgumentError> checkVoteArguments(const ArrayView *args, int nrhs, int nlhs,
                                                VotePlan &plan) {
  try {
    if (nrhs != kVoteArgumentCount) {
      refuseCall(kModule, reason::kArgumentCount, "takes %d arguments, not %d", kVoteArgumentCount,
                 nrhs);
    }
    if (nlhs > kVoteResultCount) {
      refuseCall(kModule, reason::kResultCount, "returns at most %d results, not %d",
                 kVoteResultCount, nlhs);
    }
    VotePlan p;
    readScalars(args, p);
    checkCases(args, p);
    checkForestArrays(args, p);
    // Categorical values must be category codes; numeric ones may be NaN
    // (sent right) or infinite.
    checkCaseValues(site(kVoteX), args[kVoteX], args[kVoteX].cols, args[kVoteCat].int32s(), false);
    requireAllocatableResults(kModule, voteResultShapes(p).data(), kResultNames, kVoteResultCount);
    plan = p;
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

ForestArrays forestArraysOf(const ArrayView *args) {
  return {args[kVoteXbestsplit].doubles(), args[kVoteTreemap].int32s(),
          args[kVoteNodestatus].int32s(),  args[kVoteNodeclass].int32s(),
          args[kVoteBestvar].int32s(),     args[kVoteNdbigtree].int32s()};
}

VoteShapes voteResultShapes(const VotePlan &p) {
  const std::uint64_t ntest = p.ntest;
  const std::uint64_t perTree = p.ntree;
  VoteShapes s;
  s[kResJet] = ResultShape{true, ntest, 1, 0.0};
  s[kResJts] = ResultShape{true, ntest, p.keepPred != 0 ? perTree : 1, 0.0};
  s[kResCountts] = ResultShape{false, static_cast<std::uint64_t>(p.nclass), ntest, 0.0};
  s[kResProxMat] =
      p.proximity != 0 ? ResultShape{false, ntest, ntest, 0.0} : ResultShape{false, 1, 1, 1.0};
  s[kResNodexts] = ResultShape{true, ntest, p.nodes != 0 ? perTree : 1, 0.0};
  return s;
}

}  // namespace checks
