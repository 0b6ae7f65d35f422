// A request to end a long computation early. The thread that runs the
// computation sets it (on a worker's failure or the user's interrupt); the
// workers read it at coarse steps of their long loops (a block of variables,
// a node, a tree, a block of cases) and give up the item they hold, which
// the runner then drops. A computation without one (a null pointer) runs to
// its end.
#pragma once

#include <atomic>
#include <exception>

namespace engine {

// Thrown by a worker that gives up its item because the run is stopping.
class WorkAbandoned : public std::exception {
 public:
  const char *what() const noexcept override { return "work abandoned: the run is stopping"; }
};

class StopRequest {
 public:
  bool requested() const noexcept { return flag_.load(std::memory_order_relaxed); }
  void request() noexcept { flag_.store(true, std::memory_order_relaxed); }
  void clear() noexcept { flag_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> flag_{false};
};

// Throws WorkAbandoned when `stop` (may be null) is requested.
inline void abandonIfStopping(const StopRequest *stop) {
  if (stop != nullptr && stop->requested()) throw WorkAbandoned();
}

}  // namespace engine
