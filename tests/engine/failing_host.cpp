// Host interface with allocation counting and failure injection (see
// failing_host.h); the console is src/host/stdout_console.cpp.
#include "failing_host.h"

#include <cstdlib>
#include <new>

#include "host.h"

namespace {
long failAt = 0;
long made = 0;
long live = 0;
}  // namespace

namespace failing_host {

void failAllocation(long n) {
  failAt = n;
  made = 0;
}

long allocationsMade() { return made; }

long liveAllocations() { return live; }

}  // namespace failing_host

namespace host {

void *allocZeroed(std::size_t count, std::size_t size) {
  if (++made == failAt) throw std::bad_alloc();
  void *memory = std::calloc(count, size);
  if (memory == nullptr) throw std::bad_alloc();
  ++live;
  return memory;
}

void release(void *memory) {
  if (memory != nullptr) --live;
  std::free(memory);
}

bool interruptRequested() { return false; }

}  // namespace host
