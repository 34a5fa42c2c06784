// The five functions the simulator calls. Each is noexcept and catches
// everything: nothing thrown inside the plug-in may reach the simulator.
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "plugin/startup.h"
#include "status/caught_exception.h"
#include "xplm/xplm.h"

namespace {

// Reports what escaped a step as a status line and puts it into the log at
// once: after a failed stop nothing may drain the queue any more.
void ReportEscaped(const char* where) noexcept {
  ReportCaughtException(StatusMessageQueue(), where);
  try {
    FlushStatusMessagesToLog();
  } catch (...) {
    // The line stays queued, or is lost with the log that cannot be written.
  }
}

}  // namespace

extern "C" {

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) noexcept {
  try {
    return PluginStart(outName, outSignature, outDescription);
  } catch (...) {
    ReportEscaped("Start-up");
  }
  return 1;  // the simulator always sees success; stop cleans up what started
}

PLUGIN_API void XPluginStop(void) noexcept {
  try {
    PluginStop();
  } catch (...) {
    ReportEscaped("Stop");
  }
}

// Enabling and disabling change nothing: sampling and streaming go on from
// start to stop whether or not the simulator counts the plug-in as enabled.
PLUGIN_API int XPluginEnable(void) noexcept { return 1; }

PLUGIN_API void XPluginDisable(void) noexcept {}

// No message of the simulator or of other plug-ins concerns the plug-in.
PLUGIN_API void XPluginReceiveMessage(XPLMPluginID, int, void*) noexcept {}

}  // extern "C"
