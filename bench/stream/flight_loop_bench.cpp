// The flight-loop callback against a bare loop of the same simulator calls,
// both against the test stand-in of the simulator interface, for 12, 1,000
// and 10,000 variables. The callback's extra work (choosing a free snapshot,
// publishing it) must stay small next to the simulator calls themselves.
//
// Run: bench/stream/stream_bench --benchmark_filter=FlightLoop
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "plugin/flight_loop.h"
#include "plugin/shell_state.h"
#include "tests/support/fake_xplm.h"

namespace {

// A table of `count` variables, mostly floats like the default file, with
// some ints and doubles and one float array per hundred.
void LoadTable(int count) {
  fakexplm::Reset();
  std::string text = "header\n";
  for (int i = 0; i < count; ++i) {
    std::string name = "bench/v" + std::to_string(i);
    fakexplm::DataRef& ref = fakexplm::Fake().datarefs[name];
    if (i % 100 == 99) {
      ref.types = xplmType_FloatArray;
      ref.floats.assign(8, 1.0f);
    } else if (i % 10 == 3) {
      ref.types = xplmType_Int;
    } else if (i % 10 == 7) {
      ref.types = xplmType_Double;
    } else {
      ref.types = xplmType_Float;
    }
    text += name + ", G, S, s, l, u\n";
  }
  BuildVariableTable(text, VariableTable);
  SampleStore().Build(VariableTable.Entries(), VariableTable.Count());
}

void Unload() {
  SampleStore().Release();
  VariableTable.Release();
}

void BM_FlightLoopCallback(benchmark::State& state) {
  LoadTable(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FlightLoopCallback(0.02f, 0.02f, 1, nullptr));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Unload();
}

// The same simulator calls in a plain loop over the table, each result
// stored in a plain value field: the least any sampler can do.
void BM_BareSimulatorCalls(benchmark::State& state) {
  LoadTable(static_cast<int>(state.range(0)));
  struct Values {
    int i;
    float f;
    double d;
    std::vector<float> array;
  };
  std::vector<Values> values(static_cast<size_t>(VariableTable.Count()));
  for (int32_t k = 0; k < VariableTable.Count(); ++k) values[k].array.resize(static_cast<size_t>(VariableTable[k].ElementCount));
  for (auto _ : state) {
    for (int32_t k = 0; k < VariableTable.Count(); ++k) {
      const VariableEntry& e = VariableTable[k];
      switch (e.TypeCode) {
        case kTypeInt:
          values[k].i = XPLMGetDatai(e.DataRef);
          break;
        case kTypeFloat:
          values[k].f = XPLMGetDataf(e.DataRef);
          break;
        case kTypeDouble:
          values[k].d = XPLMGetDatad(e.DataRef);
          break;
        case kTypeBlob:
          XPLMGetDatavf(e.DataRef, values[k].array.data(), 0, e.ElementCount);
          break;
        default:
          break;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  Unload();
}

BENCHMARK(BM_BareSimulatorCalls)->Arg(12)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FlightLoopCallback)->Arg(12)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
