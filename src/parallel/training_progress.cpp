#include "training_progress.h"

#include <algorithm>

#include "host.h"

namespace parallel {

namespace {
constexpr int kLinesPerForest = 10;
}  // namespace

TrainingProgress::TrainingProgress(int ntree, double afterSeconds)
    : ntree_(ntree),
      afterSeconds_(afterSeconds),
      step_(std::max(1, (ntree + kLinesPerForest - 1) / kLinesPerForest)),
      start_(std::chrono::steady_clock::now()) {}

void TrainingProgress::treeAdded(int treesDone) {
  if (afterSeconds_ < 0 || (treesDone % step_ != 0 && treesDone != ntree_)) return;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double left = elapsed / treesDone * (ntree_ - treesDone);
  // Decided at the first tenth that is over the bound, so a training that
  // speeds up keeps printing once it started.
  if (!printing_ && elapsed + left <= afterSeconds_) return;
  printing_ = true;
  host::print("  %6d of %d trees  %8.1f s elapsed, about %.1f s left\n", treesDone, ntree_, elapsed,
              left);
  host::drawnow();
}

}  // namespace parallel
