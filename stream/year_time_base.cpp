#include "stream/year_time_base.h"

int64_t YearTimeBaseFrom(const platform::LocalCalendar& calendar, int milliseconds) {
  int64_t seconds = ((static_cast<int64_t>(calendar.dayOfYear) * 24 + calendar.hour) * 60 + calendar.minute) * 60 +
                    calendar.second;
  return (seconds * 1000 + milliseconds) * kNanosecondsPerMillisecond;
}

int64_t YearTimeBase() {
  // The calendar second and the milliseconds come from two readings. When
  // the milliseconds wrap between the readings before and after the
  // calendar reading, a new second began meanwhile and the pair could be a
  // second off: read again.
  platform::LocalCalendar calendar{};
  int milliseconds = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int before = platform::SystemTimeMilliseconds();
    calendar = platform::LocalTimeNow();
    milliseconds = platform::SystemTimeMilliseconds();
    if (milliseconds >= before) break;
  }
  return YearTimeBaseFrom(calendar, milliseconds);
}
