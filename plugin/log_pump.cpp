#include "plugin/log_pump.h"

#include <cstdio>
#include <memory>

#include "plugin/entry_guard.h"
#include "plugin/status_queue.h"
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
    pumpFailures.Failed("Log pump");
  }
  return kPumpIntervalSeconds;
}

void LogLine(const char* text) {
  char line[kLogLineBytes];
  std::snprintf(line, sizeof line, "%s%s\n", kLogPrefix, text);
  XPLMDebugString(line);
}

int FlushStatusMessagesToLog() {
  tObjectQueue<char>& queue = StatusMessageQueue();
  int written = 0;
  // One consumer: when Count() says a line is there, Pop does not block.
  while (queue.Count() > 0) {
    std::unique_ptr<char[]> text(queue.Pop());
    if (text == nullptr) break;
    LogLine(text.get());
    ++written;
  }
  return written;
}

void StartLogPump() { XPLMRegisterFlightLoopCallback(LogPumpCallback, kPumpIntervalSeconds, nullptr); }

void StopLogPump() { XPLMUnregisterFlightLoopCallback(LogPumpCallback, nullptr); }
