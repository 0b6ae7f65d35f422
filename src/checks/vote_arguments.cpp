// Argument checking and result sizing of the prediction module (see
// vote_arguments.h).
#include "vote_arguments.h"

#include <cstdint>

#include "argument_checks.h"
#include "forest_checks.h"

namespace checks {

namespace {

// Checks the arguments of a prediction call and works out the shapes of its results.
// checkVoteArguments first compares the argument and result counts, then reads the scalars, the
// cases and the forest arrays into a local VotePlan. Each step uses sizes that the one before it
// stored, and values are examined only after class and size have passed. The plan reaches the
// caller only when the results can be allocated as well; a refusal is thrown as an ArgumentError
// and returned.
constexpr const char *kModule = kVoteModule;

// Listed in the order of VoteArgument, whose values index this table through kArguments; a name
// out of place would make an error point at the wrong argument.
constexpr const char *kArgumentNames[kVoteArgumentCount] = {
    "X",        "nrnodes",    "ntree",     "xbestsplit", "pid",       "cutoff",
    "treemap",  "nodestatus", "nodeclass", "bestvar",    "ndbigtree", "nclass",
    "keepPred", "proximity",  "nodes",     "cat",        "maxcat"};

constexpr const char *kResultNames[kVoteResultCount] = {"jet", "jts", "countts", "proxMat",
                                                        "nodexts"};

constexpr ModuleArguments kArguments{kModule, kArgumentNames};

ArgumentSite site(VoteArgument argument) { return kArguments.site(argument); }

// The scalar arguments, in the order they are read.
constexpr PlanCount<VotePlan> kCounts[] = {
    {kVoteNrnodes, CountReading::kScalar, &VotePlan::nrnodes},
    {kVoteNtree, CountReading::kScalar, &VotePlan::ntree},
    {kVoteNclass, CountReading::kScalar, &VotePlan::nclass},
    {kVoteKeepPred, CountReading::kScalar, &VotePlan::keepPred},
    {kVoteProximity, CountReading::kScalar, &VotePlan::proximity},
    {kVoteNodes, CountReading::kScalar, &VotePlan::nodes},
    {kVoteMaxcat, CountReading::kScalar, &VotePlan::maxcat},
};

// ntree may be 0: the per-node arrays must then be empty and no case receives a vote. nrnodes and
// nclass must be positive.
void readScalars(const ArrayView *args, VotePlan &p) {
  readPlanCounts(kArguments, args, kCounts, p);
  requireAtLeast(site(kVoteNrnodes), p.nrnodes, 1, "it must be at least 1");
  requireAtLeast(site(kVoteNtree), p.ntree, 0, "it cannot be negative");
  requireAtLeast(site(kVoteNclass), p.nclass, 1, "at least one class is needed");
}

// X and cat: the cases and the variables they hold.
void checkCases(const ArrayView *args, VotePlan &p) {
  const ArrayView &x = args[kVoteX];
  requireDoubleArray(site(kVoteX), x);
  const auto largestSide = static_cast<std::size_t>(kInt32Max);
  // Both sides are tested before they are narrowed to int, where a larger value would no longer be
  // the true size.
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
  // Uses p.maxcat, so the scalars must have been read before this.
  checkCategoryArguments(site(kVoteCat), args[kVoteCat], x.rows, "one per row of X",
                         site(kVoteMaxcat), p.maxcat);
}

// Takes mdim and the checked cat array from checkCases, and nrnodes, ntree and nclass from
// readScalars.
void checkForestArrays(const ArrayView *args, const VotePlan &p) {
  checkCutoffVector(site(kVoteCutoff), args[kVoteCutoff], p.nclass);
  // Only the class of pid is tested; classForest takes this argument without reading it, so its
  // size has no effect there.
  requireDoubleArray(site(kVotePid), args[kVotePid]);

  // With nrnodes 7 and ntree 10 there are 70 nodes, so the per-node arrays hold 70 elements and
  // treemap, with two children per node, holds 140.
  const std::uint64_t nodes = elementCount(p.nrnodes, p.ntree);
  requireDoubleElements(site(kVoteXbestsplit), args[kVoteXbestsplit], nodes, "nrnodes x ntree");
  requireInt32Elements(site(kVoteTreemap), args[kVoteTreemap], elementCount(2, nodes),
                       "2 x nrnodes x ntree");
  for (VoteArgument perNode : {kVoteNodestatus, kVoteNodeclass, kVoteBestvar}) {
    requireInt32Elements(site(perNode), args[perNode], nodes, "nrnodes x ntree");
  }
  requireInt32Elements(site(kVoteNdbigtree), args[kVoteNdbigtree], p.ntree, "one per tree");

  const ForestShape shape{p.nrnodes, p.ntree, p.nclass, p.mdim, args[kVoteCat].int32s()};
  const ForestSites sites{site(kVoteXbestsplit), site(kVoteTreemap), site(kVoteNodestatus),
                          site(kVoteNodeclass),  site(kVoteBestvar), site(kVoteNdbigtree)};
  // Comes after all the size tests, because it is handed bare pointers whose lengths are known
  // only from the shape.
  checkForest(forestArraysOf(args), shape, sites);
}

}  // namespace

std::optional<ArgumentError> checkVoteArguments(const ArrayView *args, int nrhs, int nlhs,
                                                VotePlan &plan) {
  try {
    // Comes before any other check, because the later steps index args up to kVoteMaxcat without
    // testing the bound again.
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
    // The temporary array of shapes lives until the end of this full expression, so the pointer
    // from data() stays valid throughout the call.
    requireAllocatableResults(kModule, voteResultShapes(p).data(), kResultNames, kVoteResultCount);
    plan = p;
    return std::nullopt;
  } catch (const ArgumentError &error) {
    return error;
  }
}

// The braces fill ForestArrays by position, so this order must follow the order of its members.
ForestArrays forestArraysOf(const ArrayView *args) {
  return {args[kVoteXbestsplit].doubles(), args[kVoteTreemap].int32s(),
          args[kVoteNodestatus].int32s(),  args[kVoteNodeclass].int32s(),
          args[kVoteBestvar].int32s(),     args[kVoteNdbigtree].int32s()};
}

// Per-tree results shrink to one column when their switch is off: 50 cases and 100 trees give a 50
// x 1 jts instead of 50 x 100. classForest then writes each tree over the previous one in that
// column, which is why it cannot be dropped.
VoteShapes voteResultShapes(const VotePlan &p) {
  const std::uint64_t ntest = p.ntest;
  const std::uint64_t perTree = p.ntree;
  VoteShapes s;
  s[kResJet] = ResultShape{true, ntest, 1, 0.0};
  s[kResJts] = ResultShape{true, ntest, p.keepPred != 0 ? perTree : 1, 0.0};
  s[kResCountts] = ResultShape{false, static_cast<std::uint64_t>(p.nclass), ntest, 0.0};
  // The 1 x 1 placeholder suffices because classForest touches proxMat only when the proximity
  // switch is set.
  s[kResProxMat] =
      p.proximity != 0 ? ResultShape{false, ntest, ntest, 0.0} : ResultShape{false, 1, 1, 1.0};
  s[kResNodexts] = ResultShape{true, ntest, p.nodes != 0 ? perTree : 1, 0.0};
  return s;
}

}  // namespace checks
