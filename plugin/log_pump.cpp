#include "plugin/log_pump.h"

#include <string>

#include "plugin/status_queue.h"
#include "xplm/xplm.h"

const char kLogPrefix[] = "BREV Tarvik Plugin: ";

namespace {

constexpr float kPumpIntervalSeconds = 1.0f;

float LogPumpCallback(float, float, int, void*) {
  FlushStatusMessagesToLog();
  return kPumpIntervalSeconds;
}

}  // namespace

void LogLine(const char* text) {
  std::string line = kLogPrefix;
  line += text;
  line += '\n';
  XPLMDebugString(line.c_str());
}

int FlushStatusMessagesToLog() {
  return DrainStatusMessages([](const char* text) { LogLine(text); });
}

void StartLogPump() { XPLMRegisterFlightLoopCallback(LogPumpCallback, kPumpIntervalSeconds, nullptr); }

void StopLogPump() { XPLMUnregisterFlightLoopCallback(LogPumpCallback, nullptr); }
