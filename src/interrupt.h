// Stopping a long engine call on the user's request (Ctrl-C in the host).
// Polled on the host's thread only: by the exact driver between trees, and
// by the parallel engine's runner while its workers run (it then stops them,
// see parallel/task_runner.h); the module entry points turn Interrupted into
// the host's own interrupt once every working array is released.
#pragma once

#include <exception>

namespace engine {

class Interrupted : public std::exception {
 public:
  const char *what() const noexcept override { return "interrupted by the user"; }
};

// True when the host asks the running call to stop.
bool interruptRequested();

// Throws Interrupted when the host asks the running call to stop.
void stopIfInterrupted();

}  // namespace engine
