// The five functions the simulator calls. Each is noexcept and catches
// everything: nothing thrown inside the plug-in may reach the simulator.
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "plugin/startup.h"
#include "status/caught_exception.h"
#include "xplm/xplm.h"

#ifdef TARVIK_STATIC_CXX_RUNTIME
// Frees the emergency pool that the C++ runtime reserves for throwing
// exceptions when memory is short. Defined by the runtime, declared by no
// header.
namespace __gnu_cxx {
void __freeres();
}
#endif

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

#ifdef TARVIK_STATIC_CXX_RUNTIME
// The C++ runtime is linked into this library, so each load of the library
// brings its own copy, and that copy's start-up reserves an emergency pool
// for exceptions (some 70 kB) that nothing ever frees: every reload would
// leak it. This object is constructed before every other static object of
// the library, so its destructor runs after theirs, when the library is
// being unloaded and none of its code runs again; only then is the pool
// handed back. (Freeing it in XPluginStop would leave a dangling pool to a
// plug-in that the simulator starts again without unloading it.)
struct RuntimeReservesRelease {
  ~RuntimeReservesRelease() { __gnu_cxx::__freeres(); }
};
__attribute__((init_priority(101))) RuntimeReservesRelease runtimeReservesRelease;
#endif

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
