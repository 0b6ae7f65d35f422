// The one meaning of "available memory" in the modules and the package:
// the bytes a call may still take before the machine starts taking memory
// back from other processes or the kernel's out-of-memory killer ends
// Octave, read as MemAvailable (free memory plus the page cache and slabs
// the kernel can reclaim) plus SwapFree of /proc/meminfo. sylvafit and
// sylvaparallel read it once per call and refuse upfront ("<module>:tooLarge")
// a call whose arrays together would need more; forest_train reads the same
// figure through sylvaparallel ("memory") to refuse a training whose trees
// would not fit. Nothing else reads /proc/meminfo.
#pragma once

#include <cstdint>
#include <string>

namespace checks {

// No figure could be read: no call is refused for want of memory.
constexpr std::uint64_t kUnknownMemory = UINT64_MAX;

// Bytes available according to the text of /proc/meminfo (MemAvailable plus
// SwapFree, given there in kB; no SwapFree line counts as no swap);
// kUnknownMemory without a readable MemAvailable line.
std::uint64_t availableMemoryFrom(const std::string &meminfo);

// The same for this machine, now.
std::uint64_t availableMemory();

}  // namespace checks
