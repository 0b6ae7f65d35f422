// The command of a sylvaparallel call (see parallel_command.h).
#include "parallel_command.h"

#include "argument_checks.h"
#include "parallel_fields.h"

namespace checks {

namespace {

// Looks the command text up in one table of argument and result counts and writes the matching
// enum value to the caller. Each refusal is thrown as an ArgumentError and caught in the same
// function, so callers get it as a return value and see no exception. A new command needs a table
// row and also a mention in the separate list that the messages print.
struct CommandRule {
  const char *name;
  ParallelCommand command;
  int arguments;
  int results;
};

constexpr CommandRule kCommands[] = {
    {"train", ParallelCommand::kTrain, 4, 1},     {"merge", ParallelCommand::kMerge, 5, 1},
    {"predict", ParallelCommand::kPredict, 4, 5}, {"pack", ParallelCommand::kPack, 3, 1},
    {"unpack", ParallelCommand::kUnpack, 3, 1},   {"memory", ParallelCommand::kMemory, 1, 1}};

constexpr const char *kCommandList =
    "\"train\", \"merge\", \"predict\", \"pack\", \"unpack\" or \"memory\"";

}  // namespace

std::optional<ArgumentError> checkParallelCall(const std::optional<std::string> &command, int nrhs,
                                               int nlhs, ParallelCommand &out) {
  try {
    if (nrhs < 1 || !command) {
      refuseCall(kParallelModule, reason::kBadValue, "argument 1 must be the command %s",
                 kCommandList);
    }
    for (const CommandRule &rule : kCommands) {
      if (*command != rule.name) continue;
      // The count includes the command itself, so "train" with x, y and options makes 4.
      if (nrhs != rule.arguments) {
        refuseCall(kParallelModule, reason::kArgumentCount, "%s takes %d arguments, not %d",
                   rule.name, rule.arguments, nrhs);
      }
      // Only an upper bound: "predict" may be asked for fewer than its 5 results.
      if (nlhs > rule.results) {
        refuseCall(kParallelModule, reason::kResultCount, "%s returns at most %d result%s, not %d",
                   rule.name, rule.results, rule.results == 1 ? "" : "s", nlhs);
      }
      out = rule.command;
      return std::nullopt;
    }
    refuseCall(kParallelModule, reason::kBadValue, "unknown command \"%s\"; it is %s",
               command->c_str(), kCommandList);
  } catch (const ArgumentError &error) {
    return error;
  }
}

}  // namespace checks
