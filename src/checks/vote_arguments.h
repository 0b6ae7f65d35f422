// Argument checking and result sizing of the prediction module: the 17
// argument views (cases, the forest arrays of the training module, the
// switches) are checked before the engine runs; the sizes and switches come
// back as a `VotePlan`, with the class and shape of each of the 5 results.
#pragma once

#include <array>
#include <optional>

#include "argument_view.h"
#include "forest_checks.h"

namespace checks {

constexpr const char *kVoteModule = "sylvavote";
constexpr int kVoteArgumentCount = 17;
constexpr int kVoteResultCount = 5;

// 0-based positions of the prediction module's arguments.
enum VoteArgument {
  kVoteX,
  kVoteNrnodes,
  kVoteNtree,
  kVoteXbestsplit,
  kVotePid,
  kVoteCutoff,
  kVoteTreemap,
  kVoteNodestatus,
  kVoteNodeclass,
  kVoteBestvar,
  kVoteNdbigtree,
  kVoteNclass,
  kVoteKeepPred,
  kVoteProximity,
  kVoteNodes,
  kVoteCat,
  kVoteMaxcat,
};

// 0-based positions of the prediction module's results.
enum VoteResult {
  kResJet,
  kResJts,
  kResCountts,
  kResProxMat,
  kResNodexts,
};

struct VotePlan {
  int mdim = 0;   // rows of X
  int ntest = 0;  // columns of X
  int nrnodes = 0;
  int ntree = 0;
  int nclass = 0;
  int maxcat = 1;
  int keepPred = 0;
  int proximity = 0;
  int nodes = 0;
};

using VoteShapes = std::array<ResultShape, kVoteResultCount>;

// Checks the argument count, the number of results asked for, every
// argument and the forest. On success fills `plan`; otherwise returns the
// error to raise. Reads no value of an argument before its class and size
// passed.
std::optional<ArgumentError> checkVoteArguments(const ArrayView *args, int nrhs, int nlhs,
                                                VotePlan &plan);

// The six forest arrays among the 17 arguments (class and size checked).
ForestArrays forestArraysOf(const ArrayView *args);

// The 5 results of a checked call.
VoteShapes voteResultShapes(const VotePlan &plan);

}  // namespace checks
