// What every tree of a parallel training call shares and none writes: the
// settings of the stages, the labels (with the synthetic class when
// unsupervised), the class weights, cutoffs, strata and the presorted
// table, presorted on the runner's threads.
#pragma once

#include <memory>
#include <vector>

#include "forest_builder.h"
#include "task_runner.h"
#include "tree_stages.h"

namespace parallel {

// The stages' settings of a training problem.
stages::Settings settingsFor(const TrainingProblem &p);

struct CallInputs {
  stages::Settings s;
  int threads;                  // of the call's runner
  std::vector<int> cl;          // nsample (the synthetic class added when unsupervised)
  std::vector<double> classwt;  // nclass: weight of one case of each class
  std::vector<double> cutoff;   // nclass
  std::unique_ptr<stages::StrataLists> strata;
  // Null when each tree presorts its own data (unsupervised) or when no tree
  // is grown (presort false).
  std::unique_ptr<stages::PresortedTables> tables;

  CallInputs(const TrainingProblem &p, bool presort, parallel::TaskRunner &runner);
};

// Presorts the rows of every variable into `tables` on the runner's threads
// (rows of different variables are disjoint): in shares of at least
// kMinPresortShare variables, or, when there are fewer variables than that,
// up to one share a variable (such a presort sorts with the quicksort
// either way, see presortRows).
void presortInParallel(stages::PresortedTables &tables, const stages::Settings &s, const double *x,
                       const int *cat, parallel::TaskRunner &runner);

// Presorting hands each thread at least this many variables, enough for the
// presort's radix sort (see presortRows).
constexpr int kMinPresortShare = 32;

}  // namespace parallel
