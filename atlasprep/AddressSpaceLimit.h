// A cap on the address space of the process that reads or writes an image
// (RLIMIT_AS), so that a hostile header cannot make a reader take the
// machine's memory: the reader gets what the image needs plus a margin, and
// an allocation beyond that fails inside the process instead.
#pragma once

#include <cstdint>

namespace atlasprep {

// Address space a process may map beyond what it maps when the cap is set
// and what its work needs: libraries a reader loads on demand, allocator
// slack (kAddressSpaceMargin), and for each hardware thread, as ITK starts
// one thread per core, a stack and a malloc arena (kThreadAddressSpace).
constexpr std::uint64_t kAddressSpaceMargin = std::uint64_t{1} << 30;
constexpr std::uint64_t kThreadAddressSpace = std::uint64_t{72} << 20;

// kAddressSpaceMargin plus kThreadAddressSpace per hardware thread.
std::uint64_t addressSpaceMargin();

// True in builds with AddressSanitizer or ThreadSanitizer, whose runtimes
// reserve terabytes of address space up front; no cap is set there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// The address space this process maps now, in bytes (0 when unknown).
std::uint64_t mappedBytes();

// Sets the soft address-space limit of this process to what it maps now
// plus neededBytes plus addressSpaceMargin() (never above the hard limit);
// a later call may raise it again. Returns the limit set, 0 when none is
// (a sanitizer build, or the limit cannot be set).
std::uint64_t limitAddressSpace(std::uint64_t neededBytes);

}  // namespace atlasprep
