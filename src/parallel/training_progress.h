// Progress of a whole forest's training for a user waiting on it: at every
// tenth of the forest, once the training is expected to run longer than a
// given time, a line with the trees done, the time elapsed and the time
// left. It is told of each tree on the calling (host) thread as the trees
// are added in order, and prints through the host there.
#pragma once

#include <chrono>

namespace parallel {

class TrainingProgress {
 public:
  // afterSeconds < 0: never prints.
  TrainingProgress(int ntree, double afterSeconds);

  // `treesDone` trees of the forest have been added.
  void treeAdded(int treesDone);

 private:
  int ntree_;
  double afterSeconds_;
  int step_;
  bool printing_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace parallel
