// The engine's runner: every item runs exactly once on any thread count,
// ordered results reach the calling thread in item order, the first failure
// of a worker or of the calling thread is rethrown after every worker has
// stopped, and the user's interrupt, polled while the workers run, stops
// workers that check the stop request inside their items.
#include "task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host_native.h"
#include "interrupt.h"

namespace {

using parallel::TaskRunner;

// Spins until the run is asked to stop (a long item that checks it).
void waitForStop(const TaskRunner &runner) {
  while (!runner.stop().requested()) std::this_thread::yield();
}

TEST(TaskRunner, EveryItemRunsOnceAndOrderedResultsComeInItemOrder) {
  constexpr int kItems = 500;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    TaskRunner runner(threads);
    std::vector<std::atomic<int>> runs(kItems);
    std::atomic<int> badWorker{0};
    runner.forEachItem(kItems, [&](int item, int worker) {
      ++runs[item];
      if (worker < 0 || worker >= threads) ++badWorker;
    });
    for (int item = 0; item < kItems; ++item) ASSERT_EQ(runs[item].load(), 1) << item;
    EXPECT_EQ(badWorker.load(), 0);

    std::vector<long> consumed;
    runner.inItemOrder<long>(
        kItems, [](int item, int) { return static_cast<long>(item) * item; },
        [&](long &square) { consumed.push_back(square); });
    ASSERT_EQ(consumed.size(), static_cast<std::size_t>(kItems));
    for (int item = 0; item < kItems; ++item) ASSERT_EQ(consumed[item], long{item} * item);
  }
}

TEST(TaskRunner, TheFirstFailureIsRethrownOnceEveryWorkerHasStopped) {
  TaskRunner runner(3);
  std::atomic<int> running{0};
  auto failAtItem = [&](int item, int failing) {
    ++running;
    if (item == failing) {
      --running;
      throw std::runtime_error("item " + std::to_string(item));
    }
    waitForStop(runner);
    --running;
  };
  try {
    runner.forEachItem(50, [&](int item, int) { failAtItem(item, 2); });
    FAIL() << "the failure was not rethrown";
  } catch (const std::runtime_error &failure) {
    EXPECT_EQ(std::string(failure.what()), "item 2");
  }
  EXPECT_EQ(running.load(), 0);

  // A failure on the calling thread (consuming) stops the workers as well.
  try {
    runner.inItemOrder<int>(
        50,
        [&](int item, int) {
          if (item > 0) waitForStop(runner);
          return item;
        },
        [](int &) { throw std::runtime_error("consumer"); });
    FAIL() << "the consumer's failure was not rethrown";
  } catch (const std::runtime_error &failure) {
    EXPECT_EQ(std::string(failure.what()), "consumer");
  }

  // The runner serves the next run as a new one.
  std::atomic<int> done{0};
  runner.forEachItem(10, [&](int, int) { ++done; });
  EXPECT_EQ(done.load(), 10);
}

TEST(TaskRunner, AnInterruptWhileWorkersRunStopsThemInsideTheirItems) {
  TaskRunner runner(2);
  // The first poll comes as the workers start, later ones while they run.
  host::requestInterruptAtPoll(3);
  EXPECT_THROW(runner.forEachItem(4, [&](int, int) { waitForStop(runner); }), engine::Interrupted);
  host::requestInterruptAtPoll(3);
  EXPECT_THROW(runner.inItemOrder<int>(
                   8,
                   [&](int item, int) {
                     waitForStop(runner);
                     return item;
                   },
                   [](int &) {}),
               engine::Interrupted);
  host::requestInterrupt(false);
  std::atomic<int> done{0};
  runner.forEachItem(4, [&](int, int) { ++done; });
  EXPECT_EQ(done.load(), 4);
}

}  // namespace
