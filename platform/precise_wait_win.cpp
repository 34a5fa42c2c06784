/*
 * Implements PreciseWaiter on Windows. The constructor uses a high-resolution waitable timer when
 * the system creates one; otherwise it raises the timer period to 1 ms and widens the spin margin
 * from 1 ms to 2 ms. WaitUntil sleeps until that margin before the deadline, then yields with
 * SwitchToThread until the counter reaches it. The destructor undoes whichever setup succeeded.
 */
#include "platform/precise_wait.h"

#include <windows.h>
#include <timeapi.h>

#include "platform/clock.h"

namespace platform {

namespace {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
// The high-resolution timer wakes within about half a millisecond; Sleep
// with a 1 ms period may be up to about two milliseconds late.
constexpr int64_t kTimerMarginMicroseconds = 1000;
constexpr int64_t kSleepMarginMicroseconds = 2000;
}  // namespace

PreciseWaiter::PreciseWaiter() {
  frequency_ = HighResFrequency();
  // Keeps the divisions in SleepTicks away from a zero or negative frequency.
  if (frequency_ <= 0) frequency_ = 1;
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (timer != nullptr) {
    timer_ = timer;
    marginTicks_ = kTimerMarginMicroseconds * frequency_ / 1000000;
  } else {
    raisedPeriod_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    // Example: with a 10 MHz counter, 2000 µs gives 20000 ticks.
    marginTicks_ = kSleepMarginMicroseconds * frequency_ / 1000000;
  }
}

PreciseWaiter::~PreciseWaiter() {
  if (timer_ != nullptr) CloseHandle(static_cast<HANDLE>(timer_));
  if (raisedPeriod_) timeEndPeriod(1);
}

const char* PreciseWaiter::Method() const {
  return timer_ != nullptr ? "high-resolution timer" : (raisedPeriod_ ? "1 ms timer period" : "sleep");
}

void PreciseWaiter::SleepTicks(int64_t ticks) {
  // Due time in 100 ns units; negative means relative.
  int64_t hundredNs = ticks * 10000000LL / frequency_;
  if (hundredNs <= 0) return;
  if (timer_ != nullptr) {
    LARGE_INTEGER due;
    due.QuadPart = -hundredNs;
    if (SetWaitableTimer(static_cast<HANDLE>(timer_), &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(static_cast<HANDLE>(timer_), INFINITE);
      return;
    }
  }
  // Reached when there is no timer or SetWaitableTimer fails. The wait is truncated to whole
  // milliseconds, so anything under 1 ms does not sleep at all and the spin covers it.
  DWORD ms = static_cast<DWORD>(hundredNs / 10000);
  if (ms > 0) Sleep(ms);
}

void PreciseWaiter::WaitUntil(int64_t deadline) {
  int64_t remaining = deadline - HighResCounter();
  if (remaining > marginTicks_) SleepTicks(remaining - marginTicks_);
  while (HighResCounter() < deadline) SwitchToThread();
}

}  // namespace platform
