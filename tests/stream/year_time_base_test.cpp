#include "stream/year_time_base.h"

#include <gtest/gtest.h>

namespace {

TEST(YearTimeBaseTest, CountsNanosecondsFromTheStartOfTheYear) {
  struct Case {
    platform::LocalCalendar calendar;
    int milliseconds;
    int64_t expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 2026}, 0, 0},
      {{0, 0, 0, 1, 2026}, 500, 1500000000LL},
      {{0, 0, 0, 4, 2026}, 294, 4294000000LL},  // just below 2^32: the high word is still 0
      {{0, 1, 1, 1, 2026}, 1, 3661001000000LL},
      {{364, 23, 59, 59, 2026}, 999, (365LL * 86400 - 1) * 1000000000LL + 999000000LL},
      {{365, 12, 0, 0, 2028}, 0, (365LL * 86400 + 12 * 3600) * 1000000000LL},  // leap year's last day
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YearTimeBaseFrom(c.calendar, c.milliseconds), c.expected);
  }
}

TEST(YearTimeBaseTest, NowAgreesWithTheLocalCalendar) {
  platform::LocalCalendar calendar = platform::LocalTimeNow();
  int64_t now = YearTimeBase();
  int64_t fromCalendar = YearTimeBaseFrom(calendar, 0);
  // Within a couple of seconds, unless the year turned over between the two.
  if (calendar.dayOfYear != 0 || now >= fromCalendar) {
    EXPECT_LE(std::abs(now - fromCalendar), 3000000000LL);
  }
}

}  // namespace
