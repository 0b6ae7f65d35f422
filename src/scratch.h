// Working memory of the engine: a zero-filled array taken from the host
// allocator and released by its destructor, so that no return path (and no
// host error unwinding through the engine) leaks it.
#pragma once

#include <cstddef>

#include "host.h"

template <typename T>
class ScratchArray {
 public:
  // `count` elements, all zero; no memory (a null pointer) for a count of 0.
  explicit ScratchArray(std::size_t count)
      : data_(count > 0 ? static_cast<T *>(host::allocZeroed(count, sizeof(T))) : nullptr) {}
  ~ScratchArray() {
    if (data_ != nullptr) host::release(data_);
  }
  ScratchArray(const ScratchArray &) = delete;
  ScratchArray &operator=(const ScratchArray &) = delete;

  T *get() const { return data_; }
  T &operator[](std::ptrdiff_t i) const { return data_[i]; }

 private:
  T *data_;
};
