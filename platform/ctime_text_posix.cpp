/*
 * Supplies LocalTimeParts through the reentrant localtime_r; it returns false when conversion
 * fails.
 */
#include <ctime>
#include <time.h>

namespace platform {

bool LocalTimeParts(std::tm& out) {
  time_t now = time(nullptr);
  return localtime_r(&now, &out) != nullptr;
}

}  // namespace platform
