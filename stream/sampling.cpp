#include "stream/sampling.h"

#include "catalogue/variable_table.h"

namespace {

AfterSampleHook afterSample = nullptr;
tSampleStore store;

}  // namespace

tSampleStore& SampleStore() { return store; }

HResult PrepareSampling() { return SampleStore().Build(VariableTable, VariableCount); }

void ReleaseSampling() { SampleStore().Release(); }

void SetAfterSampleHook(AfterSampleHook hook) { afterSample = hook; }

float FlightLoopCallback(float, float, int, void*) {
  SampleStore().Sample();
  if (afterSample != nullptr) afterSample();
  return -1.0f;
}
