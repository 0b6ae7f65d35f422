// Host interface for native programs (tests, benchmarks): memory from the C
// allocator, console text to standard output, no redraw to ask for, and an
// interrupt request that a test sets.
#include "host_native.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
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

void print(const char *format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
}

void drawnow() {}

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
