/*
 * Implements PreciseWaiter on POSIX: WaitUntil sleeps with clock_nanosleep to an absolute
 * monotonic time until a 200 µs margin before the deadline, then yields in a loop until the
 * counter reaches it.
 */
#include "platform/precise_wait.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

#include "platform/clock.h"

namespace platform {

namespace {
constexpr int64_t kMarginNanoseconds = 200000;  // typical wake-up lateness is well below this
}

PreciseWaiter::PreciseWaiter() {
  frequency_ = HighResFrequency();
  // With counter ticks in nanoseconds (frequency 1000000000), the margin comes out as 200000
  // ticks.
  marginTicks_ = kMarginNanoseconds * frequency_ / 1000000000LL;
}

PreciseWaiter::~PreciseWaiter() = default;

const char* PreciseWaiter::Method() const { return "monotonic sleep"; }

void PreciseWaiter::SleepTicks(int64_t ticks) {
  // HighResCounter is CLOCK_MONOTONIC in nanoseconds: sleep to an absolute time.
  int64_t until = HighResCounter() + ticks;
  // Example: 5300000000 ns becomes 5 s and 300000000 ns; after an interruption the sleep resumes
  // toward the same absolute time.
  timespec ts{static_cast<time_t>(until / 1000000000LL), static_cast<long>(until % 1000000000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void PreciseWaiter::WaitUntil(int64_t deadline) {
  int64_t remaining = deadline - HighResCounter();
  if (remaining > marginTicks_) SleepTicks(remaining - marginTicks_);
  while (HighResCounter() < deadline) sched_yield();
}

}  // namespace platform
