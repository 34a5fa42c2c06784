/*
 * Drains the status queue into the simulator's log from a flight-loop callback that reschedules
 * itself every second. Each line gets the prefix and a newline in a stack buffer before being
 * written.
 */
#include "plugin/log_pump.h"

#include <cstdio>

#include "plugin/shell_state.h"
#include "status/caught_exception.h"
#include "xplm/xplm.h"

const char kLogPrefix[] = "BREV Tarvik Plugin: ";

namespace {

constexpr float kPumpIntervalSeconds = 1.0f;
// A status line (at most 9,999 characters), the prefix, the line end.
constexpr size_t kLogLineBytes = 10000 + sizeof kLogPrefix + 1;

tRepeatedFailureGate pumpFailures;

}  // namespace

float LogPumpCallback(float, float, int, void*) noexcept {
  try {
    FlushStatusMessagesToLog();
    pumpFailures.Succeeded();
  } catch (...) {
    pumpFailures.Failed(StatusMessageQueue(), "Log pump");
  }
  return kPumpIntervalSeconds;
}

void LogLine(const char* text) {
  char line[kLogLineBytes];
  // snprintf cuts text that would overflow the buffer, so an over-long line loses its end,
  // including the newline.
  std::snprintf(line, sizeof line, "%s%s\n", kLogPrefix, text);
  XPLMDebugString(line);
}

int FlushStatusMessagesToLog() { return StatusMessageQueue().Drain(LogLine); }

// The first drain comes one second after registration; StopLogPump must name the same callback and
// refcon to unregister it.
void StartLogPump() { XPLMRegisterFlightLoopCallback(LogPumpCallback, kPumpIntervalSeconds, nullptr); }

void StopLogPump() { XPLMUnregisterFlightLoopCallback(LogPumpCallback, nullptr); }
