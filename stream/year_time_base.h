// The base of a stream's time stamps: nanoseconds from local midnight at the
// start of January 1 of the current year to now. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/clock.h"

inline constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// ((((day of year * 24 + hour) * 60 + minute) * 60 + second) * 1000 +
// milliseconds) * 1,000,000 for a broken-down local time.
int64_t YearTimeBaseFrom(const platform::LocalCalendar& calendar, int milliseconds);

// The base for the current local time.
int64_t YearTimeBase();
