// Working memory of the engine: a zero-filled array released by its
// destructor, so that no return path (and no host error unwinding through
// the engine) leaks it. On the host's thread it comes from the host
// allocator; on the parallel trainer's worker threads, which must not call
// the host, from the C allocator. A large array that workers fill may come
// from the C allocator on any thread (fromSystem): its pages are then
// zeroed by the system when a worker first touches them, in parallel and
// where the worker can stop, instead of all at once on the host's thread.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "host.h"

namespace engine {

// Set once by each worker thread of the parallel engine's runner.
inline thread_local bool onWorkerThread = false;

}  // namespace engine

template <typename T>
class ScratchArray {
 public:
  // `count` elements, all zero; no memory (a null pointer) for a count of 0.
  explicit ScratchArray(std::size_t count, bool fromSystem = false)
      : fromHost_(!engine::onWorkerThread && !fromSystem),
        data_(count > 0 ? allocate(count) : nullptr) {}
  ~ScratchArray() {
    if (data_ == nullptr) return;
    if (fromHost_) {
      host::release(data_);
    } else {
      std::free(data_);
    }
  }
  ScratchArray(const ScratchArray &) = delete;
  ScratchArray &operator=(const ScratchArray &) = delete;

  T *get() const { return data_; }
  T &operator[](std::ptrdiff_t i) const { return data_[i]; }

 private:
  T *allocate(std::size_t count) const {
    if (fromHost_) return static_cast<T *>(host::allocZeroed(count, sizeof(T)));
    void *memory = std::calloc(count, sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T *>(memory);
  }

  bool fromHost_;
  T *data_;
};
