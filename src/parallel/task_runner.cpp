// The engine's runner (see task_runner.h): worker threads, first-failure
// capture and the calling thread's interrupt polling.
#include "task_runner.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <vector>

#include "interrupt.h"
#include "scratch.h"

namespace parallel {

namespace {

// Marks the calling thread as a worker: its scratch comes from the C
// allocator, and the host's asynchronous signals (the user's Ctrl-C among
// them) go to the host's own thread, never to this one.
void becomeWorker() {
  engine::onWorkerThread = true;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

TaskRunner::TaskRunner(int threads) : threads_(std::max(1, threads)) {}

void TaskRunner::requestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.request();
  }
  changed_.notify_all();
}

void TaskRunner::fail(std::exception_ptr failure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
    stop_.request();
  }
  changed_.notify_all();
}

void TaskRunner::run(int items, const std::function<void(int)> &body,
                     const std::function<bool(std::unique_lock<std::mutex> &)> &callerTurn) {
  stop_.clear();
  failure_ = nullptr;
  finished_ = 0;
  started_ = std::max(1, std::min(threads_, items));
  bool interrupted = false;
  std::vector<std::thread> workers;
  try {
    for (int w = 0; w < started_; ++w) {
      workers.emplace_back([this, &body, w] {
        becomeWorker();
        try {
          body(w);
        } catch (const engine::WorkAbandoned &) {
          // The run is stopping; whatever the item had done is dropped.
        } catch (...) {
          fail(std::current_exception());
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          ++finished_;
        }
        changed_.notify_all();
      });
    }
    for (bool done = false; !done;) {
      if (!stop_.requested() && engine::interruptRequested()) {
        interrupted = true;
        requestStop();
      }
      std::unique_lock<std::mutex> lock(mutex_);
      done = callerTurn(lock);
    }
  } catch (...) {
    // Starting a thread or consuming a result failed on this thread.
    fail(std::current_exception());
  }
  for (std::thread &worker : workers) worker.join();
  if (failure_) {
    std::exception_ptr failure = std::move(failure_);
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
  if (interrupted) throw engine::Interrupted();
}

}  // namespace parallel
