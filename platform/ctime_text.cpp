/*
 * Formats the current local time in ctime's layout from fixed English name tables, so the result
 * does not depend on the locale. The per-system LocalTimeParts supplies the broken-down time; if
 * it fails, the result is an empty string.
 */
#include "platform/ctime_text.h"

#include <cstdio>
#include <ctime>

namespace platform {

// Breaks the current time down as local time; defined per system.
bool LocalTimeParts(std::tm& out);

std::string CTimeText() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  if (!LocalTimeParts(t)) return std::string();
  const char* day = (t.tm_wday >= 0 && t.tm_wday < 7) ? kDays[t.tm_wday] : "???";
  const char* month = (t.tm_mon >= 0 && t.tm_mon < 12) ? kMonths[t.tm_mon] : "???";
  char text[64];
  // %3d pads the day to three columns, so day 5 follows the month as "  5" and day 17 as " 17".
  // %.2d prints 9 as "09".
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", day, month, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec, 1900 + t.tm_year);
  return std::string(text);
}

}  // namespace platform
