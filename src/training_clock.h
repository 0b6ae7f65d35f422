// The calendar clock the training driver reads for its seed and for the
// per-tree time stamp. It is the platform's `time` unless a native program
// (a test) installs another one to obtain a known seed.
#pragma once

#include <ctime>

namespace engine {

using CalendarClock = std::time_t (*)(std::time_t *);

extern CalendarClock trainingClock;

}  // namespace engine
