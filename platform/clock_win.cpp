/*
 * Implements the clocks with the performance counter, GetSystemTime, localtime_s and Sleep.
 */
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace platform {

int64_t HighResCounter() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

int64_t HighResFrequency() {
  LARGE_INTEGER v;
  // A failing QueryPerformanceFrequency gives 0, the value the header tells callers to expect and
  // handle.
  if (!QueryPerformanceFrequency(&v)) return 0;
  return v.QuadPart;
}

int SystemTimeMilliseconds() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return st.wMilliseconds;
}

LocalCalendar LocalTimeNow() {
  time_t now = time(nullptr);
  tm local{};
  // localtime_s takes its arguments in the opposite order to POSIX localtime_r.
  localtime_s(&local, &now);
  return LocalCalendar{local.tm_yday, local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900};
}

void SleepMilliseconds(unsigned ms) { Sleep(ms); }

}  // namespace platform
