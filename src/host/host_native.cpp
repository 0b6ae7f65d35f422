// Host interface for native programs (tests, benchmarks): memory from the C
// allocator and an interrupt request that a test sets; the console is
// stdout_console.cpp.
#include "host_native.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "host.h"

namespace host {

void *allocZeroed(std::size_t count, std::size_t size) {
  void *memory = std::calloc(count, size);
  if (memory == nullptr && count > 0 && size > 0) throw std::bad_alloc();
  return memory;
}

void release(void *memory) { std::free(memory); }

namespace {
std::atomic<bool> interruptFlag{false};
std::atomic<int> pollsBeforeInterrupt{0};  // 0: none pending
}  // namespace

bool interruptRequested() {
  if (pollsBeforeInterrupt.load() > 0 && --pollsBeforeInterrupt == 0) interruptFlag.store(true);
  return interruptFlag.load();
}

void requestInterrupt(bool requested) {
  pollsBeforeInterrupt.store(0);
  interruptFlag.store(requested);
}

void requestInterruptAtPoll(int polls) { pollsBeforeInterrupt.store(polls); }

}  // namespace host
