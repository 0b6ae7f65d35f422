// How much memory the machine can still give a call: MemAvailable plus
// SwapFree of /proc/meminfo. The training modules read it once per call and
// refuse upfront a call whose arrays together would need more, instead of
// zero-filling them until the kernel's out-of-memory killer ends Octave.
#pragma once

#include <cstdint>
#include <string>

namespace modules {

// No figure could be read: no call is refused for want of memory.
constexpr std::uint64_t kUnknownMemory = UINT64_MAX;

// Bytes available according to the text of /proc/meminfo (MemAvailable plus
// SwapFree, given there in kB); kUnknownMemory without a MemAvailable line.
std::uint64_t availableMemoryFrom(const std::string &meminfo);

// The same for this machine, now.
std::uint64_t availableMemory();

}  // namespace modules
