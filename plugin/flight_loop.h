// The flight loop: once per simulator frame the simulator calls
// FlightLoopCallback, which reads every streamed variable into the shell's
// sample store and then, while the debug window is shown, formats its lines.
//
// Thread-safety: the simulator thread only. The callback allocates nothing
// and makes no system call beyond the simulator calls (one per variable).
#pragma once

// The XPLM flight-loop callback: samples, formats the debug window's lines
// when it is shown, returns -1.0 (call again next frame). All arguments are
// ignored. An exception from the simulator calls or the formatting is caught
// and reported with one status line (once for a run of failing frames).
float FlightLoopCallback(float elapsedSinceLastCall, float elapsedSinceLastFlightLoop, int counter,
                         void* refcon) noexcept;
