// Clocks: the high-resolution counter, system time with milliseconds and the
// local calendar. Thread-safe; no allocation.
#pragma once

#include <cstdint>

namespace platform {

// Current value of the high-resolution counter (QueryPerformanceCounter on
// Windows, CLOCK_MONOTONIC in nanoseconds elsewhere).
int64_t HighResCounter();

// Ticks per second of HighResCounter(); never changes while the process runs.
// May be 0 if the system cannot tell (callers then use their own fallback).
int64_t HighResFrequency();

// Milliseconds (0..999) of the current system time.
int SystemTimeMilliseconds();

// The current calendar time broken down as local time.
struct LocalCalendar {
  int dayOfYear;  // 0 for January 1
  int hour;
  int minute;
  int second;
  int year;       // e.g. 2026
};
LocalCalendar LocalTimeNow();

// Sleeps for about `ms` milliseconds (at least 1 ms granularity on every system).
void SleepMilliseconds(unsigned ms);

}  // namespace platform
