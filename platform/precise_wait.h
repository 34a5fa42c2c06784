// Precise waiting for periodic work: sleeps until a given value of the
// high-resolution counter (platform/clock.h) with a system sleep that ends
// shortly before the deadline, then a very short spin that yields the
// processor, so a thread that wakes every 20 ms keeps no core busy and is
// still on time to a fraction of a millisecond.
//
// On Windows the sleep is a high-resolution waitable timer where the system
// offers one (Windows 10 1803 and later, and Wine); otherwise the timer
// resolution is raised to 1 ms (timeBeginPeriod) for the waiter's lifetime
// and plain Sleep is used. On POSIX it is clock_nanosleep on the monotonic
// clock, to an absolute deadline.
//
// Thread-safety: one waiter belongs to one thread.
#pragma once

#include <cstdint>

namespace platform {

class PreciseWaiter {
 public:
  PreciseWaiter();
  ~PreciseWaiter();
  PreciseWaiter(const PreciseWaiter&) = delete;
  PreciseWaiter& operator=(const PreciseWaiter&) = delete;

  // Returns once HighResCounter() >= deadline (at once when it is already).
  void WaitUntil(int64_t deadline);

  // Counter ticks before the deadline at which the system sleep ends and
  // the spin begins.
  int64_t SpinMarginTicks() const { return marginTicks_; }

  // "high-resolution timer", "1 ms timer period" or "monotonic sleep".
  const char* Method() const;

 private:
  void SleepTicks(int64_t ticks);

  [[maybe_unused]] void* timer_ = nullptr;      // Windows: high-resolution timer handle
  [[maybe_unused]] bool raisedPeriod_ = false;  // Windows: timeBeginPeriod(1) in force
  int64_t frequency_ = 0;
  int64_t marginTicks_ = 0;
};

}  // namespace platform
