// Moves posted status lines into the simulator's log. Worker threads only
// post; the lines reach XPLMDebugString on the simulator's thread, from a
// flight-loop callback of its own that runs about once a second, so the
// per-frame sampling callback never does this work.
#pragma once

// "BREV Tarvik Plugin: " — every line in the simulator's log starts with it.
extern const char kLogPrefix[];

// Registers / unregisters the once-a-second drain (simulator thread only).
void StartLogPump();
void StopLogPump();

// Writes every queued status line to the simulator's log now (simulator
// thread only). Returns the number of lines written. A line whose writing
// throws is lost (and freed); the exception goes on to the caller.
int FlushStatusMessagesToLog();

// Writes one line to the simulator's log with the prefix (simulator thread
// only). Allocates nothing: a line is cut at the status queue's bound.
void LogLine(const char* text);

// The drain's flight-loop callback: catches everything, reporting a failure
// with one status line (once for a run of failing calls).
float LogPumpCallback(float elapsedSinceLastCall, float elapsedSinceLastFlightLoop, int counter,
                      void* refcon) noexcept;
