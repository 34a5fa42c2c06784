/*
 * Implements the clocks with POSIX calls: CLOCK_MONOTONIC in nanoseconds for the counter,
 * CLOCK_REALTIME for milliseconds, localtime_r for the calendar and nanosleep for sleeping.
 */
#include "platform/clock.h"

#include <ctime>
#include <sys/time.h>
#include <time.h>

namespace platform {

int64_t HighResCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t HighResFrequency() { return 1000000000LL; }

int SystemTimeMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int>(ts.tv_nsec / 1000000);
}

LocalCalendar LocalTimeNow() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return LocalCalendar{local.tm_yday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900};
}

void SleepMilliseconds(unsigned ms) {
  // 1500 ms gives 1 s and 500000000 ns. nanosleep writes the time left into ts, so an interrupted
  // sleep resumes with only the remainder.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
