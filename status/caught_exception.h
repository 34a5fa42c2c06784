// Keeping exceptions inside the plug-in. Every function whose address goes
// to the simulator (exports, flight loops, hot key, window callbacks) or to a
// thread is noexcept and wraps its body in a try block whose handlers report
// what they caught as one status line: an exception that escaped would end
// the simulator.
//
// Thread-safety: any thread, as far as the sink allows. Neither function
// throws.
#pragma once

#include <atomic>

#include "status/status_sink.h"

// Posts one status line for the exception being handled:
// "Error - <where> failed: <what>". REQUIRES: called inside a catch handler.
void ReportCaughtException(tStatusSink& status, const char* where) noexcept;

// For callbacks that run every frame: reports the first failure of a run of
// failures only, so that a callback that fails every frame does not flood
// the log. A call that succeeds ends the run.
class tRepeatedFailureGate {
 public:
  void Succeeded() noexcept { failing_.store(false, std::memory_order_relaxed); }
  // REQUIRES: called inside a catch handler.
  void Failed(tStatusSink& status, const char* where) noexcept {
    if (!failing_.exchange(true, std::memory_order_relaxed)) ReportCaughtException(status, where);
  }

 private:
  std::atomic<bool> failing_{false};
};
