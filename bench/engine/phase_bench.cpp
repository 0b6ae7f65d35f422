// Where the scalable path's time goes, phase by phase, at several thread
// counts: the phases of a training call (shared inputs with the presort,
// the growers' setup, the trees grown on the runner with the calling
// thread's assembly beside them, the finish with its join of the trees,
// timed again alone), then a prediction of the test cases (result arrays
// allocated, blocks classified on the runner). From the one-thread figures
// it projects the speed-up on more cores by Amdahl's law: the growing and
// the join are parallel, the rest serial.
//
// The training call is run as trainForest runs it (the same units, in the
// same order) with a clock between its steps, and its forest is checked
// against trainForest's own.
//
//   phase_bench <dataset stem> [--split FILE] [--ntree N] [--mtry M]
//               [--threads 1,2] [--runs R] [--seed S] [--project 8,32,64]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "call_inputs.h"
#include "forest_assembler.h"
#include "forest_builder.h"
#include "forest_harness.h"
#include "forest_predictor.h"
#include "task_runner.h"
#include "tree_worker.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench::secondsSince;

// Seconds of each phase of one training call and one prediction.
struct Phases {
  double inputs = 0;             // serial: labels, weights, strata, presort (on the runner)
  double growers = 0;            // serial: the growers' workspaces
  double growing = 0;            // parallel: trees on the runner, records added beside them
  double assembly = 0;           // of growing, the calling thread's time adding records
  double finish = 0;             // casewise sums, joined trees, finished sums
  double join = 0;               // of finish, joining the trees (parallel)
  double predictAllocation = 0;  // serial: result arrays
  double predictBlocks = 0;      // parallel: blocks of cases down every tree
};

parallel::ForestResult trainInPhases(const parallel::TrainingProblem &p, Phases &phases) {
  Clock::time_point start = Clock::now();
  parallel::TaskRunner runner(p.threads);
  const parallel::CallInputs shared(p, true, runner);
  parallel::WholeForestAssembler assembler(p, shared);
  phases.inputs = secondsSince(start);

  start = Clock::now();
  std::vector<std::unique_ptr<parallel::TreeWorker>> workers;
  for (int i = 0; i < std::min(runner.threads(), p.ntree); ++i) {
    workers.push_back(std::make_unique<parallel::TreeWorker>(p, shared, true, runner.stop()));
  }
  phases.growers = secondsSince(start);

  start = Clock::now();
  double assembly = 0.0;
  runner.inItemOrder<parallel::TreeRecord>(
      p.ntree,
      [&](int t, int worker) {
        parallel::TreeRecord r = workers[worker]->grow(t);
        assembler.tallyVotes(r);
        return r;
      },
      [&](parallel::TreeRecord &r) {
        const Clock::time_point added = Clock::now();
        assembler.addTree(r);
        assembly += secondsSince(added);
      });
  phases.growing = secondsSince(start);
  phases.assembly = assembly;

  start = Clock::now();
  for (const auto &worker : workers) assembler.addCasewise(worker->impmat());
  parallel::ForestResult result = assembler.finish();
  workers.clear();
  phases.finish = secondsSince(start);

  // The join of finish again, alone: the trees one piece each, as the
  // growers hand them over.
  std::vector<parallel::GrownTree> pieces;
  for (int t = 0; t < result.trees.count(); ++t) {
    pieces.emplace_back(result.trees.slot(t), result.trees.size(t));
  }
  start = Clock::now();
  const parallel::CompactTrees joined = parallel::joinTrees(pieces, 0, p.threads);
  phases.join = secondsSince(start);
  return result;
}

void predictInPhases(const parallel::ForestResult &forest, const harness::Dataset &cases,
                     const parallel::TrainingProblem &p, Phases &phases) {
  const parallel::ForestView view = forest.trees.view();
  Clock::time_point start = Clock::now();
  parallel::Prediction prediction;
  prediction.votes.assign(static_cast<std::size_t>(p.nclass) * cases.ncase, 0.0);
  prediction.decided.assign(cases.ncase, 0);
  phases.predictAllocation = secondsSince(start);
  start = Clock::now();
  parallel::predictInto(view, cases.x.data(), p.mdim, cases.ncase, p.cat, p.maxcat, p.nclass,
                        p.cutoff, {prediction.votes.data(), prediction.decided.data()}, p.threads);
  phases.predictBlocks = secondsSince(start);
}

bool sameForest(const parallel::ForestResult &a, const parallel::ForestResult &b) {
  return a.trees.start == b.trees.start && a.trees.nodestatus == b.trees.nodestatus &&
         a.trees.bestvar == b.trees.bestvar && a.trees.treemap == b.trees.treemap &&
         a.trees.nodeclass == b.trees.nodeclass && a.trees.xbestsplit == b.trees.xbestsplit &&
         a.errtr == b.errtr && a.counttr == b.counttr;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int usage() {
  std::fprintf(stderr,
               "usage: phase_bench <dataset stem> [--split FILE] [--ntree N] [--mtry M]\n"
               "                   [--threads 1,2] [--runs R] [--seed S] [--project 8,32,64]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string splitFile;
  int ntree = 500, mtry = 0, runs = 3;
  std::uint64_t seed = 20261216;
  std::vector<int> threadCounts{1, 2}, projected{8, 32, 64};
  const std::string wrong = bench::Options()
                                .value("--split", splitFile)
                                .value("--ntree", ntree)
                                .value("--mtry", mtry)
                                .list("--threads", threadCounts)
                                .value("--runs", runs)
                                .value("--seed", seed)
                                .list("--project", projected)
                                .parse(argc, argv, 2);
  if (!wrong.empty()) return usage();
  const harness::Dataset all = harness::loadDataset(argv[1]);
  harness::Dataset train = all, test = all;
  if (!splitFile.empty()) harness::splitCases(all, harness::readRowList(splitFile), train, test);

  const std::vector<double> cutoff(all.nclass, 1.0 / all.nclass);
  parallel::TrainingProblem p = harness::scalableProblem(train, all.nclass, cutoff);
  p.ntree = ntree;
  if (mtry > 0) p.mtry = mtry;
  p.seed = seed;

  std::printf("%d training cases, %d test cases, %d variables, %d classes, %d trees, mtry %d\n",
              train.ncase, test.ncase, p.mdim, p.nclass, ntree, p.mtry);
  std::printf("medians of %d runs, seconds\n", runs);
  std::printf(
      "threads  inputs  growers  growing  (assembly)  finish  (join)  | predict: arrays  blocks  | "
      "train total  predict total\n");
  std::vector<Phases> oneThread;
  for (int threads : threadCounts) {
    p.threads = threads;
    std::vector<Phases> measured;
    for (int run = 0; run < runs; ++run) {
      Phases phases;
      const parallel::ForestResult forest = trainInPhases(p, phases);
      if (run == 0 && !sameForest(forest, parallel::trainForest(p))) {
        std::fprintf(stderr, "phase_bench: the phased call grew another forest than trainForest\n");
        return 1;
      }
      predictInPhases(forest, test, p, phases);
      measured.push_back(phases);
    }
    auto med = [&](double Phases::*phase) {
      std::vector<double> values;
      for (const Phases &m : measured) values.push_back(m.*phase);
      return median(values);
    };
    Phases m;
    for (double Phases::*phase :
         {&Phases::inputs, &Phases::growers, &Phases::growing, &Phases::assembly, &Phases::finish,
          &Phases::join, &Phases::predictAllocation, &Phases::predictBlocks}) {
      m.*phase = med(phase);
    }
    std::printf(
        "%7d  %6.3f  %7.3f  %7.3f  (%8.3f)  %6.3f  (%.3f)  |          %6.3f  %6.3f  |  %10.3f  "
        "%13.3f\n",
        threads, m.inputs, m.growers, m.growing, m.assembly, m.finish, m.join, m.predictAllocation,
        m.predictBlocks, m.inputs + m.growers + m.growing + m.finish,
        m.predictAllocation + m.predictBlocks);
    if (threads == 1) oneThread.push_back(m);
  }
  if (oneThread.empty()) return 0;
  // Amdahl from the one-thread run: serial phases stay, parallel ones divide
  // by the cores; the growing phase cannot end before the calling thread has
  // added every record, so it takes at least the assembly time.
  const Phases &m = oneThread.front();
  const double join = std::min(m.join, m.finish);
  const double trainSerial = m.inputs + m.growers + m.finish - join;
  const double trainParallel = m.growing + join;
  const double predictSerial = m.predictAllocation;
  const double predictParallel = m.predictBlocks;
  std::printf("\ntraining: serial %.3f s (%.1f %%), parallel %.3f s, of it assembly %.3f s\n",
              trainSerial, 100.0 * trainSerial / (trainSerial + trainParallel), trainParallel,
              m.assembly);
  std::printf("prediction: serial %.4f s (%.1f %%), parallel %.4f s\n", predictSerial,
              100.0 * predictSerial / (predictSerial + predictParallel), predictParallel);
  std::printf("cores  train speed-up  predict speed-up\n");
  for (int cores : projected) {
    const double train = trainSerial + std::max(m.growing / cores, m.assembly) + join / cores;
    const double predict = predictSerial + predictParallel / cores;
    std::printf("%5d  %13.2f  %16.2f\n", cores, (trainSerial + trainParallel) / train,
                (predictSerial + predictParallel) / predict);
  }
  return 0;
}
