// The parallel trainer's three calls (see forest_builder.h): each checks the
// problem, prepares the call's shared inputs and runs its trees on one
// runner: the workers add each tree's votes by ranges of cases, the calling
// thread the rest of its record in tree order.
#include "forest_builder.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "call_inputs.h"
#include "forest_assembler.h"
#include "task_runner.h"
#include "training_progress.h"
#include "tree_stages.h"
#include "tree_worker.h"

namespace parallel {

namespace {

// Throws before anything is allocated or any thread starts, so all three calls run it first. A
// problem without variables (mdim 0) is accepted, but then mtry must be exactly 1, because the
// upper bound is max(mdim, 1).
void checkProblem(const TrainingProblem &p) {
  if (p.ntree < 1 || p.mdim < 0 || p.nsample < 1 || p.nodesize < 1 || p.mtry < 1 ||
      p.mtry > std::max(p.mdim, 1) || p.sampsize.empty()) {
    throw std::invalid_argument("forest engine: inconsistent training problem");
  }
}

using Workers = std::vector<std::unique_ptr<TreeWorker>>;

// One grower for each thread that the runner starts for `trees` trees.
Workers makeWorkers(const TrainingProblem &p, const CallInputs &shared, bool growing,
                    const parallel::TaskRunner &runner, int trees) {
  Workers workers;
  // The vector index is the worker number that the runner passes to the callbacks. With 8 threads
  // and 3 trees only 3 growers are built.
  for (int i = 0; i < std::min(runner.threads(), trees); ++i) {
    workers.push_back(std::make_unique<TreeWorker>(p, shared, growing, runner.stop()));
  }
  return workers;
}

// Adds up the workers' casewise counts cell by cell. The first non-empty array sets the size, so
// the result stays empty when the workers hold no counts.
std::vector<double> sumCasewise(const Workers &workers) {
  std::vector<double> total;
  for (const auto &worker : workers) {
    const std::vector<double> &counts = worker->impmat();
    if (total.empty()) total.assign(counts.size(), 0.0);
    for (std::size_t k = 0; k < counts.size(); ++k) total[k] += counts[k];
  }
  return total;
}

// Parts that together hold trees 0..ntree-1 once each, in tree order, each
// shaped as the problem's options make a part.
void checkParts(const TrainingProblem &problem, const stages::Settings &s,
                const std::vector<ForestPart> &parts) {
  const ProblemDigests digests = problemDigests(problem);
  for (const ForestPart &part : parts) {
    // The message counts trees from 1 and includes both ends: firstTree 10 with 5 trees reads
    // "11-15".
    const std::string which = "the part with trees " + std::to_string(part.trees.firstTree + 1) +
                              "-" + std::to_string(part.trees.firstTree + part.trees.count());
    // Seed, forest size and digests are compared for every part before the tree ranges, so a part
    // of another forest is reported as such and not as a gap or an overlap.
    if (part.seed != problem.seed) {
      throw std::invalid_argument(which + " has seed " + std::to_string(part.seed) +
                                  ", this call seed " + std::to_string(problem.seed));
    }
    if (part.ntree != problem.ntree) {
      throw std::invalid_argument(which + " belongs to a forest of " + std::to_string(part.ntree) +
                                  " trees, this call to one of " + std::to_string(problem.ntree));
    }
    if (part.dataDigest != digests.data) {
      throw std::invalid_argument(which + " was trained on other data than this call's");
    }
    if (part.optionsDigest != digests.options) {
      throw std::invalid_argument(which + " was trained with other options than this call's");
    }
  }
  // Number of the next tree not yet covered, 0-based. Parts must come in ascending order, since
  // nothing here sorts them. After a part with trees 0-3 it is 4: a next part starting at 3 gives
  // "tree 4 comes twice", one starting at 5 gives "tree 5 is in no part".
  int expected = 0;
  for (const ForestPart &part : parts) {
    if (part.trees.firstTree != expected) {
      throw std::invalid_argument(
          part.trees.firstTree < expected
              ? "parts overlap: tree " + std::to_string(part.trees.firstTree + 1) + " comes twice"
              : "tree " + std::to_string(expected + 1) + " is in no part");
    }
    expected += part.trees.count();
  }
  // Catches trees missing at the end, which the loop cannot see, and an empty list of parts, since
  // ntree is at least 1.
  if (expected != problem.ntree) {
    throw std::invalid_argument("the parts hold " + std::to_string(expected) + " trees, not " +
                                std::to_string(problem.ntree));
  }
  // The cast comes first so that the product is formed in size_t and not in int.
  const std::size_t impCells = static_cast<std::size_t>(s.mdim) * (s.nclass + 1);
  for (const ForestPart &part : parts) {
    const std::size_t count = static_cast<std::size_t>(part.trees.count());
    // gini, importance and inbag hold one block per tree and scale with count; impmat and the
    // proximity arrays have one size per part, however many trees it holds. An array whose option
    // is off must be empty.
    const bool fits =
        part.gini.size() == count * s.mdim &&
        part.importance.size() == (s.imp ? count * impCells : 0) &&
        part.importanceSq.size() == part.importance.size() &&
        part.impmat.size() == (s.localImp ? static_cast<std::size_t>(s.cells()) : 0) &&
        part.prox.size() == (s.iprox ? static_cast<std::size_t>(s.near) * s.near : 0) &&
        part.oobpair.size() == (s.oobprox ? part.prox.size() : 0) &&
        part.proxts.size() == (s.iprox && s.testdat
                                   ? static_cast<std::size_t>(s.ntest) * (s.ntest + s.nsample0)
                                   : 0) &&
        part.inbag.size() == (s.keepInbag ? count * s.nsample0 : 0);
    if (!fits) {
      throw std::invalid_argument("the part with trees " +
                                  std::to_string(part.trees.firstTree + 1) +
                                  " onwards was trained with other data or options");
    }
  }
}

}  // namespace

ForestResult trainForest(const TrainingProblem &problem, const PaddedForestArrays &padded) {
  checkProblem(problem);
  parallel::TaskRunner runner(problem.threads);
  const CallInputs shared(problem, true, runner);
  WholeForestAssembler assembler(problem, shared);
  // The header appears only when the trace interval is reached within the forest: trace 100 prints
  // it for 500 trees, not for 50.
  if (shared.s.trace <= shared.s.ntree) stages::printProgressHeader(shared.s);
  parallel::TrainingProgress progress(problem.ntree, problem.progressAfterSeconds);
  const Workers workers = makeWorkers(problem, shared, true, runner, problem.ntree);
  // The first callback runs on the worker threads, in whatever order trees finish; the second
  // receives the records one at a time in tree order.
  runner.inItemOrder<TreeRecord>(
      problem.ntree,
      [&](int t, int worker) {
        TreeRecord r = workers[worker]->grow(t);
        assembler.tallyVotes(r);
        return r;
      },
      [&](TreeRecord &r) {
        assembler.addTree(r);
        // Records arrive in tree order, so the 0-based tree number plus 1 is also the count of
        // trees added so far.
        progress.treeAdded(r.tree + 1);
      });
  // Each worker sums over the trees it happened to grow, so these totals are read only after the
  // run has ended.
  for (const auto &worker : workers) assembler.addCasewise(worker->impmat());
  return assembler.finish(padded);
}

ForestPart trainPart(const TrainingProblem &problem) {
  checkProblem(problem);
  // lastTree is inclusive: firstTree 10 and lastTree 14 make 5 trees.
  if (problem.firstTree < 0 || problem.lastTree < problem.firstTree ||
      problem.lastTree >= problem.ntree) {
    throw std::invalid_argument("forest engine: tree range outside the forest");
  }
  const int trees = problem.lastTree - problem.firstTree + 1;
  parallel::TaskRunner runner(problem.threads);
  const CallInputs shared(problem, true, runner);
  PartAssembler assembler(shared, problem.firstTree, trees);
  const Workers workers = makeWorkers(problem, shared, true, runner, trees);
  // Items count from 0 within the part, while grow takes the tree's number in the whole forest. No
  // votes are tallied here; mergeParts gets them by replaying the trees.
  runner.inItemOrder<TreeRecord>(
      trees, [&](int i, int worker) { return workers[worker]->grow(problem.firstTree + i); },
      [&](TreeRecord &r) { assembler.addTree(r); });
  ForestPart part = assembler.takePart(sumCasewise(workers));
  const ProblemDigests digests = problemDigests(problem);
  // These four stamps are what checkParts compares with the merging call's problem.
  part.seed = problem.seed;
  part.ntree = problem.ntree;
  part.dataDigest = digests.data;
  part.optionsDigest = digests.options;
  return part;
}

ForestResult mergeParts(const TrainingProblem &problem, const std::vector<ForestPart> &parts,
                        const PaddedForestArrays &padded) {
  checkProblem(problem);
  parallel::TaskRunner runner(problem.threads);
  const CallInputs shared(problem, false, runner);
  // Runs before any part is added, so the assembler only meets parts whose array sizes fit this
  // problem.
  checkParts(problem, shared.s, parts);
  WholeForestAssembler assembler(problem, shared);
  for (const ForestPart &part : parts) assembler.addPart(part);
  // The parts must all be added by now, because the replay below reads its trees from here.
  const CompactTrees &trees = assembler.partTrees();
  const Workers workers = makeWorkers(problem, shared, false, runner, problem.ntree);
  // Replays the stored trees instead of growing them, and only for their votes, so no ordered step
  // follows and each record is dropped after its tally.
  runner.forEachItem(problem.ntree, [&](int t, int worker) {
    TreeRecord r = workers[worker]->replay(t, trees.slot(t), trees.size(t));
    assembler.tallyVotes(r);
  });
  return assembler.finish(padded);
}

}  // namespace parallel
