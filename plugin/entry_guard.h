// Keeping exceptions inside the plug-in. Every function whose address goes
// to the simulator (exports, flight loops, hot key, window callbacks) or to a
// thread is noexcept and wraps its body in a try block whose handlers call
// ReportCaughtException: an exception that escaped would end the simulator.
//
// Thread-safety: any thread. Neither function throws or waits on anything
// but the status queue's lock.
#pragma once

#include <atomic>
#include <exception>

#include "plugin/status_queue.h"

// Posts one status line for the exception being handled:
// "Error - <where> failed: <what>". REQUIRES: called inside a catch handler.
inline void ReportCaughtException(const char* where) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      PostStatusMessage("Error - %s failed: %s", where, e.what());
    } catch (...) {
      PostStatusMessage("Error - %s failed: unknown exception", where);
    }
  } catch (...) {
    // Not even the status line could be posted; nothing is left to try.
  }
}

// For callbacks that run every frame: reports the first failure of a run of
// failures only, so that a callback that fails every frame does not flood
// the log. A call that succeeds ends the run.
class tRepeatedFailureGate {
 public:
  void Succeeded() noexcept { failing_.store(false, std::memory_order_relaxed); }
  // REQUIRES: called inside a catch handler.
  void Failed(const char* where) noexcept {
    if (!failing_.exchange(true, std::memory_order_relaxed)) ReportCaughtException(where);
  }

 private:
  std::atomic<bool> failing_{false};
};
