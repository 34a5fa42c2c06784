// The statement engine against SQLite on the same table of 100,000 rows and
// 10 columns, both in memory, both driven by statement text:
//
//   Scan        select with an equality on a non-key column (100 rows match)
//   KeyLookup   select with an equality on the key, after "sort table ... on"
//               (SQLite: an index on that column)
//   Update10k   10,000 updates by key, then Commit (SQLite: one transaction)
//   Delete10pc  delete 10% of the rows by a non-key column, then Commit
//
// After the runs, one line per pair gives the ratio ours / SQLite of the
// real and the CPU time per iteration (the medians with
// --benchmark_repetitions=N). On a busy machine the CPU times are the
// steadier figure.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "templatelib/core/table_store.h"
#include "templatelib/query/sql_query_engine.h"
#include "templatelib/store/config_source.h"

namespace {

constexpr int kRows = 100000;
constexpr int kGroups = 1000;  // C1 takes 1000 values: 100 rows each
constexpr int kUpdates = 10000;

// Column values of row i, in column order C0..C9.
// printf-style into a std::string (short texts only).
std::string Text(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::vector<std::string> RowFields(int i) {
  char weight[32];
  std::snprintf(weight, sizeof weight, "%.2f", i * 0.25);
  return {Text("k%d", i), Text("g%d", i % kGroups), Text("%d", i % 10), Text("%d", i % 97), Text("%d", i),
          Text("name%d", i), weight, Text("text%d", i % 13), Text("%d", i * 3), "PropertyBag"};
}

const std::filesystem::path& TableFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "tarvik-query-bench.brevConfig";
    std::ofstream out(p, std::ios::binary);
    out << "Root VersionFivePointZero\r\n{\r\n   Table Big\r\n   {\r\n"
        << "      TableDefinition C0|C1|C2|C3|C4|C5|C6|C7|C8|C9\r\n"
        << "      TableType String|String|Int|Int|Int|String|Float|String|Int|String\r\n"
        << "      TableContents \r\n      {\r\n";
    for (int i = 0; i < kRows; ++i) {
      out << "         K" << i << ' ';
      std::vector<std::string> f = RowFields(i);
      for (size_t c = 0; c < f.size(); ++c) out << (c ? "|" : "") << f[c];
      out << "\r\n";
    }
    out << "      }\r\n   }\r\n}\r\n";
    return p;
  }();
  return path;
}

// Our side: a loaded source with an engine, optionally indexed on C0.
struct Ours {
  tConfigSource<char> source;
  tSqlQueryEngine engine;
  explicit Ours(bool indexed) {
    if (source.LoadAttributesFromFile(TableFile().string().c_str()) == nullptr) std::abort();
    engine.SetConfigSource(&source);
    if (indexed && engine.ExecuteQuery("sort table Big on C0") != kS_OK) std::abort();
  }
  HResult Run(const char* statement) { return engine.ExecuteQuery(statement); }
};

// SQLite's side: the same table in an in-memory database.
struct Lite {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;  // result rows, joined by '|', as ours
  std::string line;
  explicit Lite(bool indexed) {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
    Exec(
        "create table big(rk text, c0 text, c1 text, c2 integer, c3 integer, c4 integer, c5 text, c6 real, c7 text, "
        "c8 integer, c9 text)");
    Exec("begin");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into big values (?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < kRows; ++i) {
      std::vector<std::string> f = RowFields(i);
      std::string key = Text("K%d", i);
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      for (int c = 0; c < 10; ++c) {
        bool number = c == 2 || c == 3 || c == 4 || c == 6 || c == 8;
        if (number) {
          sqlite3_bind_double(insert, c + 2, std::atof(f[static_cast<size_t>(c)].c_str()));
        } else {
          sqlite3_bind_text(insert, c + 2, f[static_cast<size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
        }
      }
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("commit");
    if (indexed) Exec("create index big_c0 on big(c0)");
  }
  ~Lite() { sqlite3_close(db); }
  void Exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  // Runs a select from its text and keeps the rows as text, as ours does.
  void Select(const char* sql) {
    rows.clear();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) std::abort();
    int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      line.clear();
      for (int c = 0; c < columns; ++c) {
        if (c) line.push_back('|');
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (text != nullptr) line.append(reinterpret_cast<const char*>(text));
      }
      rows.push_back(line);
    }
    sqlite3_finalize(stmt);
  }
};

void Quiet() {
  static bool once = [] {
    platform::SetDebugOutputSink([](std::string_view) {});
    return true;
  }();
  (void)once;
}

// --- Scan: equality on a non-key column ---

void BM_Scan_Ours(benchmark::State& state) {
  Quiet();
  Ours ours(false);
  char sql[128];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(sql, sizeof sql, "select * from Big where C1 = 'g%d'", (i++ * 37) % kGroups);
    if (ours.Run(sql) != kS_OK) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(ours.engine.OwnResults().Count());
  }
}
void BM_Scan_SQLite(benchmark::State& state) {
  Lite lite(false);
  char sql[128];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(sql, sizeof sql, "select * from big where c1 = 'g%d'", (i++ * 37) % kGroups);
    lite.Select(sql);
    benchmark::DoNotOptimize(lite.rows.size());
  }
}

// --- Key lookup through the index ---

void BM_KeyLookup_Ours(benchmark::State& state) {
  Quiet();
  Ours ours(true);
  char sql[128];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(sql, sizeof sql, "select * from Big where C0 = 'k%d'", (i++ * 7919) % kRows);
    if (ours.Run(sql) != kS_OK) state.SkipWithError("select failed");
  }
}
void BM_KeyLookup_SQLite(benchmark::State& state) {
  Lite lite(true);
  char sql[128];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(sql, sizeof sql, "select * from big where c0 = 'k%d'", (i++ * 7919) % kRows);
    lite.Select(sql);
    if (lite.rows.size() != 1) state.SkipWithError("select failed");
  }
}

// --- 10,000 updates by key, then commit ---

void BM_Update10k_Ours(benchmark::State& state) {
  Quiet();
  Ours ours(true);
  char sql[160];
  int round = 0;
  for (auto _ : state) {
    for (int u = 0; u < kUpdates; ++u) {
      std::snprintf(sql, sizeof sql, "update Big set C5 = 'r%d', C8 = %d where C0 = 'k%d'", round, u,
                    (u * 7919) % kRows);
      if (ours.Run(sql) != kS_OK) state.SkipWithError("update failed");
    }
    if (ours.engine.Commit() != kS_OK) state.SkipWithError("commit failed");
    ++round;
  }
}
void BM_Update10k_SQLite(benchmark::State& state) {
  Lite lite(true);
  char sql[160];
  int round = 0;
  for (auto _ : state) {
    lite.Exec("begin");
    for (int u = 0; u < kUpdates; ++u) {
      std::snprintf(sql, sizeof sql, "update big set c5 = 'r%d', c8 = %d where c0 = 'k%d'", round, u,
                    (u * 7919) % kRows);
      lite.Exec(sql);
    }
    lite.Exec("commit");
    ++round;
  }
}

// --- Delete 10% of the rows, then commit (a fresh table each time) ---

void BM_Delete10pc_Ours(benchmark::State& state) {
  Quiet();
  for (auto _ : state) {
    state.PauseTiming();
    auto ours = std::make_unique<Ours>(false);
    state.ResumeTiming();
    if (ours->Run("delete * from Big where C2 = 3") != kS_OK) state.SkipWithError("delete failed");
    if (ours->engine.Commit() != kS_OK) state.SkipWithError("commit failed");
    state.PauseTiming();
    ours.reset();
    ShutdownTableStore();  // the discarded tree is destroyed now, not during the next timed run
    state.ResumeTiming();
  }
}
void BM_Delete10pc_SQLite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto lite = std::make_unique<Lite>(false);
    state.ResumeTiming();
    lite->Exec("begin");
    lite->Exec("delete from big where c2 = 3");
    lite->Exec("commit");
    state.PauseTiming();
    lite.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Scan_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLookup_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyLookup_SQLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update10k_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Update10k_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Delete10pc_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Delete10pc_SQLite)->Unit(benchmark::kMillisecond)->Iterations(5);

// Remembers each run's real time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median stands for the benchmark.
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type == Run::RT_Iteration && run.iterations > 0) || median) {
        times_[run.run_name.str()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() {
    std::printf("\nours / SQLite per iteration (goal <= 1.0)   real time   CPU time\n");
    for (const char* pair : {"Scan", "KeyLookup", "Update10k", "Delete10pc"}) {
      std::string base = "BM_";
      base.append(pair);
      Times ours = FindTime(base + "_Ours");
      Times lite = FindTime(base + "_SQLite");
      if (ours.real > 0 && lite.real > 0 && lite.cpu > 0) {
        std::printf("  %-12s %30.2f %10.2f\n", pair, ours.real / lite.real, ours.cpu / lite.cpu);
      }
    }
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  Times FindTime(const std::string& prefix) {
    for (const auto& [name, time] : times_) {
      if (name.rfind(prefix, 0) == 0) return time;
    }
    return {};
  }
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  ShutdownTableStore();
  std::error_code ec;
  std::filesystem::remove(TableFile(), ec);
  return 0;
}
