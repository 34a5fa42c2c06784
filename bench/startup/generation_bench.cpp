// The configuration step of a second start, in one process: the file that a
// first start made for 10,000 variables (the mix of startup.sh: per ten
// variables one float array of 8 elements, one int array of 4, one
// byte-data variable, three floats, two doubles and two ints) generated
// again, against a load and a save of that same file in the same iteration
// (goal: within 3x). startup.sh measures the same inside the simulator;
// this one leaves out the simulator and the process start, so a profiler
// sees the step alone.
//
// Run: build with -DTARVIK_BUILD_BENCH=ON, then bench/startup/generation_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "catalogue/variable_table.h"
#include "configgen/generate_configuration.h"
#include "platform/environment.h"
#include "platform/output_file.h"
#include "status/status_sink.h"
#include "templatelib/core/table_store.h"
#include "templatelib/store/config_source.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

class QuietSink final : public tStatusSink {
 public:
  void Post(const char*) override {}
};

tVariableTable MakeTable(int32_t n) {
  std::unique_ptr<VariableEntry[]> entries(new VariableEntry[static_cast<size_t>(n)]);
  char text[96];
  for (int32_t i = 0; i < n; ++i) {
    VariableEntry& e = entries[static_cast<size_t>(i)];
    const int32_t k = i % 10;
    std::snprintf(text, sizeof text, "bench/g%d/v%d", static_cast<int>(i / 100), static_cast<int>(i));
    e.XPlaneVariableName.Assign(text);
    e.ParameterName.Assign(std::strrchr(text, '/') + 1);
    std::snprintf(text, sizeof text, "Group %d", static_cast<int>(i / 100));
    e.Group.Assign(text);
    std::snprintf(text, sizeof text, "Sub %d", static_cast<int>(k));
    e.SubGroup.Assign(text);
    std::snprintf(text, sizeof text, "v%d", static_cast<int>(i));
    e.ShortName.Assign(text);
    std::snprintf(text, sizeof text, "variable number %d", static_cast<int>(i));
    e.LongName.Assign(text);
    e.Units.Assign("units");
    if (k == 0) {
      e.TypeCode = kTypeBlob, e.ArrayKind = kArrayFloat, e.ElementCount = 8, e.DataSize = 32;
    } else if (k == 1) {
      e.TypeCode = kTypeBlob, e.ArrayKind = kArrayInt, e.ElementCount = 4, e.DataSize = 16;
    } else if (k == 2) {
      e.TypeCode = kTypeBlob, e.ArrayKind = kArrayBytes, e.DataSize = 16;
    } else if (k <= 5) {
      e.TypeCode = kTypeFloat;
    } else if (k <= 7) {
      e.TypeCode = kTypeDouble;
    } else {
      e.TypeCode = kTypeInt;
    }
  }
  return tVariableTable(std::move(entries), n);
}

void BM_SecondStartAgainstLoadAndSave(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  // Found once: the saves point the temporary folder at it.
  static const std::string folder = (std::filesystem::temp_directory_path() / "tarvik-generation-bench").string();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  // Temporary files of the saves go beside the data.
  platform::SetEnvironment("TMPDIR", folder.c_str());
  platform::SetEnvironment("TMP", folder.c_str());
  const std::string path = platform::JoinPath(folder, "XPlaneBrevConfig.brevConfig");
  const tVariableTable table = MakeTable(n);
  QuietSink status;
  configgen::GenerationReport report;
  if (configgen::GenerateConfigurationFile(path, table.Entries(), table.Count(), status, &report) != kS_OK ||
      !report.created) {
    state.SkipWithError("the first start did not make the file");
    return;
  }
  double generation = 0, loadAndSave = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const HResult generated =
        configgen::GenerateConfigurationFile(path, table.Entries(), table.Count(), status, &report);
    const auto t1 = Clock::now();
    {
      tConfigSource<char> source;
      if (source.LoadAttributesFromFile(path.c_str()) == nullptr || source.SaveAttributesToFile(path.c_str()) != kS_OK) {
        state.SkipWithError("load or save failed");
      }
    }
    const auto t2 = Clock::now();
    if (generated != kS_OK) state.SkipWithError("the second start failed");
    state.SetIterationTime(Seconds(t0, t1));
    generation += Seconds(t0, t1);
    loadAndSave += Seconds(t1, t2);
    state.PauseTiming();
    ShutdownAttributePool();  // trees are destroyed now, not during the next step
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(report.parameterRows);
  state.counters["load_save_ms"] = 1000.0 * loadAndSave / static_cast<double>(state.iterations());
  state.counters["ratio"] = loadAndSave > 0 ? generation / loadAndSave : 0;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_SecondStartAgainstLoadAndSave)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
