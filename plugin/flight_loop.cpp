/*
 * Per-frame callback that samples every streamed variable and, while the debug window exists,
 * formats its lines; one gate reports each failing run once.
 */
#include "plugin/flight_loop.h"

#include "plugin/debug_window.h"
#include "plugin/shell_state.h"
#include "status/caught_exception.h"

namespace {

tRepeatedFailureGate g_flightLoopFailures;

}  // namespace

float FlightLoopCallback(float, float, int, void*) noexcept {
  try {
    SampleStore().Sample();
    if (DebugWindowShown == 1) FormatDebugLines();
    g_flightLoopFailures.Succeeded();
  } catch (...) {
    g_flightLoopFailures.Failed(StatusMessageQueue(), "Flight loop callback");
  }
  return -1.0f;
}
