// Sampling: the flight-loop callback that reads every streamed variable once
// per simulator frame into the process-wide sample store, and then runs one
// hook of the shell (the debug window's formatting).
//
// Thread-safety: the simulator thread only. The callback allocates nothing
// and makes no system call beyond the simulator calls (one per variable).
#pragma once

#include "stream/sample_store.h"
#include "templatelib/core/status.h"

// The store shared by the flight loop and every stream thread.
tSampleStore& SampleStore();

// Lays out the store for the current VariableTable. Called by StartListener
// (stream/server.h); kE_OUTOFMEMORY when the store cannot be allocated
// (sampling then does nothing and frames carry the header only).
HResult PrepareSampling();
// Frees the store. REQUIRES: the flight loop is unregistered and no stream
// thread runs.
void ReleaseSampling();

// Called after each sample, on the simulator thread; null for none.
using AfterSampleHook = void (*)();
void SetAfterSampleHook(AfterSampleHook hook);

// The XPLM flight-loop callback: samples, runs the hook, returns -1.0 (call
// again next frame). All arguments are ignored. An exception from the
// simulator calls or the hook is caught and reported with one status line
// (once for a run of failing frames).
float FlightLoopCallback(float elapsedSinceLastCall, float elapsedSinceLastFlightLoop, int counter,
                         void* refcon) noexcept;
