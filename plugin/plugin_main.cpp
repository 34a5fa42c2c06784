// The five functions the simulator calls. Each catches everything: nothing
// thrown inside the plug-in may reach the simulator.
#include <exception>
#include <string>

#include "plugin/log_pump.h"
#include "plugin/startup.h"
#include "xplm/xplm.h"

namespace {

void ReportEscaped(const char* where, const char* what) {
  std::string line = where;
  line += " failed: ";
  line += what;
  LogLine(line.c_str());
}

}  // namespace

extern "C" {

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
  try {
    return PluginStart(outName, outSignature, outDescription);
  } catch (const std::exception& e) {
    ReportEscaped("Start-up", e.what());
  } catch (...) {
    ReportEscaped("Start-up", "unknown error");
  }
  return 1;  // the simulator always sees success; stop cleans up what started
}

PLUGIN_API void XPluginStop(void) {
  try {
    PluginStop();
  } catch (const std::exception& e) {
    ReportEscaped("Stop", e.what());
  } catch (...) {
    ReportEscaped("Stop", "unknown error");
  }
}

PLUGIN_API int XPluginEnable(void) { return 1; }

PLUGIN_API void XPluginDisable(void) {}

PLUGIN_API void XPluginReceiveMessage(XPLMPluginID, int, void*) {}

}  // extern "C"
