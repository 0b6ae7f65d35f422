// Working memory of the engine: a zero-filled array taken from the host
// allocator and released by its destructor, so that no return path (and no
// host error unwinding through the engine) leaks it.
#pragma once

#include <cstddef>

#include "host.h"

template <typename T>
class ScratchArray {
 public:
  // `count` elements, all zero. A count of 0 still yields a valid pointer.
  explicit ScratchArray(std::size_t count)
      : data_(static_cast<T *>(host::allocZeroed(count > 0 ? count : 1, sizeof(T)))) {}
  ~ScratchArray() { host::release(data_); }
  ScratchArray(const ScratchArray &) = delete;
  ScratchArray &operator=(const ScratchArray &) = delete;

  T *get() const { return data_; }
  T &operator[](std::ptrdiff_t i) const { return data_[i]; }

 private:
  T *data_;
};
