// The mapped size comes from /proc/self/statm (its first field, in pages),
// read with plain system calls: the caller may be a child forked from a
// process with threads, where little else is safe.
#include "AddressSpaceLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace atlasprep {

std::uint64_t mappedBytes() {
  const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128];
  const ssize_t length = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  const std::uint64_t pages = std::strtoull(text, nullptr, 10);
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::uint64_t addressSpaceMargin() {
  return kAddressSpaceMargin +
         kThreadAddressSpace * std::max(1u, std::thread::hardware_concurrency());
}

std::uint64_t limitAddressSpace(std::uint64_t neededBytes) {
  if (kSanitizedBuild) return 0;
  const std::uint64_t mapped = mappedBytes();
  rlimit limit;
  if (mapped == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return 0;
  std::uint64_t cap = 0;
  if (__builtin_add_overflow(mapped, neededBytes, &cap) ||
      __builtin_add_overflow(cap, addressSpaceMargin(), &cap)) {
    cap = RLIM_INFINITY;
  }
  if (limit.rlim_max != RLIM_INFINITY && cap > limit.rlim_max) cap = limit.rlim_max;
  limit.rlim_cur = cap;
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 0;
  return cap == RLIM_INFINITY ? 0 : cap;
}

}  // namespace atlasprep
