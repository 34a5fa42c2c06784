/*
 * Owns the process-wide sample store and the hook. It builds and releases the store for
 * VariableTable and takes one sample per flight-loop call.
 */
#include "stream/sampling.h"

#include "catalogue/variable_table.h"
#include "plugin/entry_guard.h"
#include "plugin/shell_state.h"

namespace {

AfterSampleHook afterSample = nullptr;
tSampleStore store;
tRepeatedFailureGate flightLoopFailures;

}  // namespace

tSampleStore& SampleStore() { return store; }

HResult PrepareSampling() { return SampleStore().Build(VariableTable.Entries(), VariableTable.Count()); }

void ReleaseSampling() { SampleStore().Release(); }

void SetAfterSampleHook(AfterSampleHook hook) { afterSample = hook; }

float FlightLoopCallback(float, float, int, void*) noexcept {
  try {
    // When Sample throws, the hook and Succeeded are skipped for that frame.
    SampleStore().Sample();
    if (afterSample != nullptr) afterSample();
    flightLoopFailures.Succeeded();
  } catch (...) {
    flightLoopFailures.Failed(StatusMessageQueue(), "Flight loop callback");
  }
  return -1.0f;
}
