// Working memory of the engine: a zero-filled array released by its
// destructor, so that no return path (and no host error unwinding through
// the engine) leaks it. On the host's thread it comes from the host
// allocator; on the parallel trainer's worker threads, which must not call
// the host, from the C allocator. A large array that workers fill may come
// from the C allocator on any thread (fromSystem): its pages are then
// zeroed by the system when a worker first touches them, in parallel and
// where the worker can stop, instead of all at once on the host's thread.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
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

// Working memory sized for what a call turns out to need: starts empty and
// grows on request, keeping its first entries; new entries are zero. It
// takes its memory where a ScratchArray made on the same thread would,
// except that off the host an array of kPagesFromSystem bytes or more is
// mapped straight from the system, and it must grow on a thread of the same
// kind (the host's, or a worker's).
//
// Mapped pages stay unbacked until first touched, so room not yet reached
// costs no memory, and go back to the system when the array grows again.
// From the C allocator they would not: glibc, once it has freed a large
// block, serves blocks up to that size (up to 32 MiB) from its arenas,
// zero-filling them whole and keeping them after release.
template <typename T>
class GrowingScratch {
 public:
  GrowingScratch() : fromHost_(!engine::onWorkerThread) {}
  ~GrowingScratch() { release(data_, size_); }
  GrowingScratch(const GrowingScratch &) = delete;
  GrowingScratch &operator=(const GrowingScratch &) = delete;

  T *get() const { return data_; }
  T &operator[](std::ptrdiff_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }

  // At least `count` entries. Growing keeps the first `keep` entries and
  // makes all others zero; an array as large already stays as it is.
  void growTo(std::size_t count, std::size_t keep) {
    if (count <= size_) return;
    T *larger = allocate(count);
    std::copy(data_, data_ + std::min(keep, size_), larger);
    release(data_, size_);
    data_ = larger;
    size_ = count;
  }

 private:
  static constexpr std::size_t kPagesFromSystem = std::size_t{1} << 20;

  bool mapped(std::size_t count) const {
    return !fromHost_ && count >= kPagesFromSystem / sizeof(T);
  }
  T *allocate(std::size_t count) const {
    if (fromHost_) return static_cast<T *>(host::allocZeroed(count, sizeof(T)));
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void *memory = nullptr;
    if (mapped(count)) {
      memory = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                    -1, 0);
      if (memory == MAP_FAILED) memory = nullptr;
    } else {
      memory = std::calloc(count, sizeof(T));
    }
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T *>(memory);
  }
  void release(T *memory, std::size_t count) const {
    if (memory == nullptr) return;
    if (fromHost_) {
      host::release(memory);
    } else if (mapped(count)) {
      munmap(memory, count * sizeof(T));
    } else {
      std::free(memory);
    }
  }

  bool fromHost_;
  T *data_ = nullptr;
  std::size_t size_ = 0;
};
