// The one way the engine runs work on several threads: a run starts N
// worker threads that take work items until none is left, while the calling
// (host) thread polls for the user's interrupt, and consumes results where
// the run hands them back in order. The first failure of any thread, or the
// interrupt, stops the run: the runner raises the stop request that the
// workers check inside their long loops, joins every worker and then
// rethrows the failure (or throws engine::Interrupted) on the calling
// thread. Workers never call the host; their scratch comes from the C
// allocator (engine::onWorkerThread) and they take no signals.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "stop_request.h"

namespace parallel {

// The calling thread looks for the user's interrupt this often.
constexpr std::chrono::milliseconds kInterruptPoll{50};
// An ordered run lets workers run at most this many items per worker ahead
// of the oldest item not yet consumed, so that waiting results stay few.
constexpr int kItemsAheadPerWorker = 4;

class TaskRunner {
 public:
  // A runner of `threads` workers (at least one).
  explicit TaskRunner(int threads);

  int threads() const { return threads_; }
  // The stop request of the current run, for the workers' long loops.
  const engine::StopRequest &stop() const { return stop_; }

  // Calls task(item, worker) once for every item 0..items-1 on up to
  // threads() workers (worker 0, 1, ...), each taking the next item when it
  // is done with one.
  template <typename Task>
  void forEachItem(int items, Task task);

  // Calls produce(item, worker), which returns a Record, on the workers and
  // consume(record) on the calling thread in increasing item order.
  template <typename Record, typename Produce, typename Consume>
  void inItemOrder(int items, Produce produce, Consume consume);

 private:
  // Starts min(threads, items) workers (at least one) on body(worker) and
  // gives the calling thread turns: each polls for the interrupt, then calls
  // callerTurn(lock), which waits on `changed_` (at most kInterruptPoll) and
  // returns true when the run needs nothing more from the calling thread.
  // Then joins the workers and rethrows the first failure or throws
  // engine::Interrupted.
  void run(int items, const std::function<void(int)> &body,
           const std::function<bool(std::unique_lock<std::mutex> &)> &callerTurn);
  // Keeps the first failure and stops the run.
  void fail(std::exception_ptr failure);
  void requestStop();

  int threads_;
  engine::StopRequest stop_;
  std::mutex mutex_;  // guards failure_, finished_ and the state of ordered runs
  std::condition_variable changed_;
  std::exception_ptr failure_;
  int started_ = 0;   // workers of the current run
  int finished_ = 0;  // of them, those that have returned
};

template <typename Task>
void TaskRunner::forEachItem(int items, Task task) {
  std::atomic<int> next{0};
  run(
      items,
      [&](int worker) {
        for (int item = next++; item < items && !stop_.requested(); item = next++) {
          task(item, worker);
        }
      },
      [&](std::unique_lock<std::mutex> &lock) {
        changed_.wait_for(lock, kInterruptPoll, [&] { return finished_ == started_; });
        return finished_ == started_;
      });
}

template <typename Record, typename Produce, typename Consume>
void TaskRunner::inItemOrder(int items, Produce produce, Consume consume) {
  std::map<int, Record> ready;  // produced, not yet consumed
  int nextToTake = 0;
  int nextToConsume = 0;
  const int ahead = kItemsAheadPerWorker * threads_;
  run(
      items,
      [&](int worker) {
        for (;;) {
          int item = 0;
          {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] {
              return stop_.requested() || nextToTake >= items || nextToTake < nextToConsume + ahead;
            });
            if (stop_.requested() || nextToTake >= items) return;
            item = nextToTake++;
          }
          Record record = produce(item, worker);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            ready.emplace(item, std::move(record));
          }
          changed_.notify_all();
        }
      },
      [&](std::unique_lock<std::mutex> &lock) {
        if (nextToConsume >= items) return true;
        changed_.wait_for(lock, kInterruptPoll,
                          [&] { return stop_.requested() || ready.count(nextToConsume) != 0; });
        if (stop_.requested()) return true;
        const auto found = ready.find(nextToConsume);
        if (found == ready.end()) return false;
        Record record = std::move(found->second);
        ready.erase(found);
        lock.unlock();
        consume(record);
        lock.lock();
        ++nextToConsume;
        changed_.notify_all();
        return nextToConsume >= items;
      });
}

}  // namespace parallel
