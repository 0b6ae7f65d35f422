// Available memory from /proc/meminfo (see available_memory.h).
#include "available_memory.h"

#include <fstream>
#include <sstream>

namespace checks {

namespace {

// Parses the text of /proc/meminfo and adds free swap to available memory, giving bytes, or
// kUnknownMemory when the file or its MemAvailable line cannot be read.
constexpr std::uint64_t kBytesPerKb = 1024;

// The value of the line "<name>: <value> kB", if there is one.
bool readKb(const std::string &meminfo, const std::string &name, std::uint64_t &kb) {
  std::istringstream lines(meminfo);
  std::string line;
  // The colon keeps a name from matching a longer one that begins with it.
  const std::string key = name + ":";
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream value(line.substr(key.size()));
    std::string unit;
    return static_cast<bool>(value >> kb >> unit) && unit == "kB";
  }
  return false;
}

}  // namespace

std::uint64_t availableMemoryFrom(const std::string &meminfo) {
  std::uint64_t availableKb = 0;
  if (!readKb(meminfo, "MemAvailable", availableKb)) return kUnknownMemory;
  std::uint64_t swapKb = 0;
  // A failed read may already have written to swapKb, so it is set back to 0; missing swap only
  // lowers the total.
  if (!readKb(meminfo, "SwapFree", swapKb)) swapKb = 0;
  if (availableKb > kUnknownMemory / kBytesPerKb - swapKb) return kUnknownMemory;
  return (availableKb + swapKb) * kBytesPerKb;
}

std::uint64_t availableMemory() {
  std::ifstream file("/proc/meminfo");
  if (!file) return kUnknownMemory;
  std::ostringstream text;
  text << file.rdbuf();
  return availableMemoryFrom(text.str());
}

}  // namespace checks
