// Stopping a long engine call on the user's request (Ctrl-C in the host).
// The drivers poll between trees and between blocks of cases, on the host's
// thread only; the module entry points turn Interrupted into the host's own
// interrupt once every working array is released.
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
