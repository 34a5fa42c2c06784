// The current local time as the C library's ctime text:
// "Www Mmm dd hh:mm:ss yyyy\n" (day of the month padded with a blank), in
// English whatever the locale. Thread-safe (uses the reentrant local-time
// conversion of each system).
#pragma once

#include <string>

namespace platform {

std::string CTimeText();

}  // namespace platform
