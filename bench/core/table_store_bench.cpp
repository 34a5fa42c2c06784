// Benchmarks of the table store's per-row work, each next to a baseline
// measured in the same run:
//   - where-clause evaluation over 100,000 rows of a 10-column table, one
//     term and three terms (items = rows, so the rate is rows per second);
//   - an equality on the primary key through the hash index against a full
//     scan of the same 100,000 rows;
//   - sorting 100,000 result rows as text and numerically against std::sort
//     of the same keys, both in each iteration (the counter
//     sort_vs_std_sort is the ratio).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "templatelib/core/attribute.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/query_context.h"
#include "templatelib/core/query_string.h"

namespace {

constexpr int kRows = 100000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}
constexpr const char* kColumns = "Key|Name|Size|Weight|Group|Kind|Unit|Min|Max|Note";
constexpr const char* kTypes = "String|String|Int|Float|String|list(Y,N)|String|Float|Float|String";

// One tree with table T of kRows rows, indexed by Key, built once.
struct Table {
  Table() {
    root = tAttribute<char>::CreateChild(nullptr, "Root", "VersionFivePointZero");
    ctx.AttachTree(root, nullptr);
    ctx.CreateTable("T", kColumns, kTypes);
    std::mt19937 rng(1);
    char value[256];
    for (int i = 0; i < kRows; ++i) {
      std::snprintf(value, sizeof value, "key%06d|name%d|%d|%d.%d|group%d|%c|unit|0|%d|note text %d", i,
                    static_cast<int>(rng() % 1000), static_cast<int>(rng() % 100), static_cast<int>(rng() % 50),
                    static_cast<int>(rng() % 10), static_cast<int>(rng() % 20), (rng() & 1) ? 'Y' : 'N',
                    static_cast<int>(rng() % 500), i);
      char key[32];
      std::snprintf(key, sizeof key, "K%d", i);
      tAttribute<char>::CreateChild(ctx.table.contents, key, value)->state = kStateUnchanged;
    }
    auto* index = new tHash();
    index->keyColumnList.Assign("Key");
    index->Setup(kRows / 4 < 1024 ? 1024 : kRows / 4);
    tString field;
    tAttribute<char>::ChildIterator it(ctx.table.contents->children);
    while (tAttribute<char>* row = it.Next()) {
      GetField(row->value.c_str(), 0, '|', field);
      index->Add(field.c_str(), row, true, nullptr);
    }
    ctx.table.contents->SetIndex(index, kIndexKeyNone);
  }
  ~Table() { delete root; }

  // Rows matching `where`, by scan or through the index.
  int Run(const char* where, bool use_index) {
    ctx.whereClause.Assign(where);
    ctx.PrepareWhere();
    bool indexed = false;
    if (use_index) {
      tString key;
      if (ctx.GetPrimaryKeyValueInWhereEquation(key) == kS_OK) {
        ctx.table.contents->index->FindFirst(key.c_str());
        indexed = true;
      }
    }
    if (!indexed) ctx.ResetRowWalk();
    int n = 0;
    while (ctx.NextMatchingRow(false, indexed) != nullptr) ++n;
    return n;
  }

  tAttribute<char>* root = nullptr;
  tQueryContext ctx;
};

Table& SharedTable() {
  static Table* table = new Table();
  return *table;
}

void BM_WhereOneTerm(benchmark::State& state) {
  Table& t = SharedTable();
  for (auto _ : state) benchmark::DoNotOptimize(t.Run("Size > 50", false));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WhereOneTerm)->Unit(benchmark::kMillisecond);

void BM_WhereThreeTerms(benchmark::State& state) {
  Table& t = SharedTable();
  for (auto _ : state) benchmark::DoNotOptimize(t.Run("Size > 50 && (Weight < 25.5 || Group = 'group7')", false));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_WhereThreeTerms)->Unit(benchmark::kMillisecond);

void BM_KeyEqualityFullScan(benchmark::State& state) {
  Table& t = SharedTable();
  for (auto _ : state) {
    int n = t.Run("Key = 'key054321'", false);
    if (n != 1) state.SkipWithError("scan found the wrong rows");
  }
}
BENCHMARK(BM_KeyEqualityFullScan)->Unit(benchmark::kMicrosecond);

void BM_KeyEqualityIndexProbe(benchmark::State& state) {
  Table& t = SharedTable();
  for (auto _ : state) {
    int n = t.Run("Key = 'key054321'", true);
    if (n != 1) state.SkipWithError("probe found the wrong rows");
  }
}
BENCHMARK(BM_KeyEqualityIndexProbe)->Unit(benchmark::kMicrosecond);

// --- Sorting ---

std::vector<std::string> ResultLines() {
  std::mt19937 rng(2);
  std::vector<std::string> lines;
  lines.reserve(kRows);
  char line[96];
  for (int i = 0; i < kRows; ++i) {
    std::snprintf(line, sizeof line, "K%d|Param%08u_%c|%d.%03d", i, static_cast<unsigned>(rng()),
                  static_cast<char>('a' + rng() % 26), static_cast<int>(rng() % 200000) - 100000,
                  static_cast<int>(rng() % 1000));
    lines.emplace_back(line);
  }
  return lines;
}

void FillList(tResultList& list, const std::vector<std::string>& lines) {
  list.Clear();
  for (const auto& l : lines) list.AddTextRow(l.c_str());
}

// Each iteration sorts the result list (keys found, compared, the list
// relinked in the new order: what a select's "order by" pays) and, in the
// same iteration, the baseline: std::sort of the same keys. The counter
// sort_vs_std_sort is the ratio of the two (goal: within 1.3x).
// `prepare(lines)` runs untimed before each pair; `stdSort(lines)` is the
// baseline.
template <class Prepare, class StdSort>
void SortAgainstStdSort(benchmark::State& state, int32_t column, bool numeric, Prepare prepare, StdSort stdSort) {
  auto lines = ResultLines();
  tResultList list;
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    FillList(list, lines);
    prepare(lines);
    auto t0 = Clock::now();
    SortResults(list, column, numeric);
    auto t1 = Clock::now();
    stdSort(lines);
    auto t2 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    ours += Seconds(t0, t1);
    baseline += Seconds(t1, t2);
  }
  state.counters["std_sort_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
  state.counters["sort_vs_std_sort"] = ours / baseline;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SortTextAgainstStdSort(benchmark::State& state) {
  std::vector<const char*> keys(kRows);
  SortAgainstStdSort(
      state, 1, false,
      [&](const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) keys[i] = std::strchr(lines[i].c_str(), '|') + 1;
      },
      [&](const std::vector<std::string>&) {
        // Baseline: std::sort of pointers to the same keys (case-insensitive,
        // the key ending at '|'), as the sort sees them.
        std::sort(keys.begin(), keys.end(), [](const char* a, const char* b) {
          for (;; ++a, ++b) {
            unsigned ca = static_cast<unsigned char>(*a == '|' ? 0 : *a);
            unsigned cb = static_cast<unsigned char>(*b == '|' ? 0 : *b);
            if (ca >= 'a' && ca <= 'z') ca -= 32;
            if (cb >= 'a' && cb <= 'z') cb -= 32;
            if (ca != cb) return ca < cb;
            if (ca == 0) return false;
          }
        });
        benchmark::DoNotOptimize(keys.data());
      });
}
BENCHMARK(BM_SortTextAgainstStdSort)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SortNumericAgainstStdSort(benchmark::State& state) {
  std::vector<std::pair<double, const std::string*>> keys(kRows);
  SortAgainstStdSort(
      state, 2, true, [](const std::vector<std::string>&) {},
      [&](const std::vector<std::string>& lines) {
        // Baseline: std::sort of the same keys, read with atof once each.
        for (size_t i = 0; i < lines.size(); ++i) {
          keys[i] = {std::atof(std::strrchr(lines[i].c_str(), '|') + 1), &lines[i]};
        }
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(keys.data());
      });
}
BENCHMARK(BM_SortNumericAgainstStdSort)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
