// A configuration of 100,000 rows (tens of MB) loaded and saved, each
// iteration timed against the plain file operation over the same bytes in
// the same run:
//   load: LoadAttributesFromFile against a std::getline pass over the file
//         (goal: within 2x); tree_vs_file is the memory the loaded tree
//         takes (bytes in use on the heap after the load less before)
//         against the file's size (goal: within 1.5x);
//   save: SaveAttributesToFile (temporary file, new file beside the target
//         flushed to disk, rename) against one fwrite of the saved bytes.
//         Argument 0 runs it without the flushes to disk (goal: within
//         1.5x of the fwrite). A save writes the text twice (the temporary
//         file it leaves in the temporary folder and the new file that
//         replaces the target), so save_vs_two_fwrites compares it with
//         two fwrites of the same bytes as well.
//
// With TARVIK_BENCH_CONFIG set to a configuration file, BM_LoadAndSaveFile
// loads and saves a copy of it as the plug-in's start-up does (the real
// file system, flushes included): the baseline of bench/startup/startup.sh.
//
// Run: build with -DTARVIK_BUILD_BENCH=ON, then bench/store/store_bench.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "templatelib/core/table_store.h"
#include "templatelib/store/config_source.h"

namespace {

constexpr int kRows = 100000;
constexpr int kFieldsPerRow = 70;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Fixture {
  std::string folder;
  std::string file;  // the configuration in the written layout
  std::string target;
  std::string copy;  // target of the fwrite baseline
  size_t bytes = 0;

  Fixture() {
    folder = (std::filesystem::temp_directory_path() / "tarvik-store-bench").string();
    std::filesystem::create_directories(folder);
    file = platform::JoinPath(folder, "large.brevConfig");
    target = platform::JoinPath(folder, "saved.brevConfig");
    copy = platform::JoinPath(folder, "fwrite.brevConfig");
    std::string text = "Root VersionFivePointZero\r\n{\r\n";
    const int tables = 10;
    for (int t = 0; t < tables; ++t) {
      text += "   Table Parameters";
      text += std::to_string(t);
      text += "\r\n   {\r\n";
      text += "      TableDefinition ";
      for (int f = 0; f < kFieldsPerRow; ++f) {
        text += f ? "|Column" : "Column";
        text += std::to_string(f);
      }
      text += "\r\n      TableType ";
      for (int f = 0; f < kFieldsPerRow; ++f) text += f ? "|String" : "String";
      text += "\r\n      TableContents \r\n      {\r\n";
      for (int r = 0; r < kRows / tables; ++r) {
        char key[32];
        std::snprintf(key, sizeof key, "H%08X%04X", 0x5A000000 + t * kRows + r, r & 0xFFFF);
        text += "         ";
        text += key;
        text += ' ';
        for (int f = 0; f < kFieldsPerRow; ++f) {
          if (f) text += '|';
          if (f % 5 != 4) {
            text += 'v';
            text += std::to_string((r * 31 + f) % 1000);
          }
        }
        text += "\r\n";
      }
      text += "      }\r\n   }\r\n";
    }
    text += "}\r\n";
    bytes = text.size();
    std::ofstream(file, std::ios::binary) << text;
    // Temporary files of the saves go beside the data.
    platform::SetEnvironment("TMPDIR", folder.c_str());
    platform::SetEnvironment("TMP", folder.c_str());
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

// Bytes in use on the heap (0 when the C library cannot tell).
double HeapBytesInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
#else
  return 0;
#endif
}

void BM_LoadAgainstGetline(benchmark::State& state) {
  Fixture& d = Data();
  double load = 0, baseline = 0, tree = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      std::ifstream in(d.file);
      std::string line;
      size_t lines = 0;
      while (std::getline(in, line)) ++lines;
      benchmark::DoNotOptimize(lines);
    }
    auto t1 = Clock::now();
    auto source = std::make_unique<tConfigSource<char>>();
    const double before = HeapBytesInUse();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(source->LoadAttributesFromFile(d.file.c_str()));
    auto t3 = Clock::now();
    tree = HeapBytesInUse() - before;
    state.SetIterationTime(Seconds(t2, t3));
    load += Seconds(t2, t3);
    baseline += Seconds(t0, t1);
    state.PauseTiming();
    // Destroy the tree now rather than on the background thread during the
    // next iteration.
    source.reset();
    ShutdownAttributePool();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(d.bytes) / 1e6;
  state.counters["getline_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
  state.counters["load_vs_getline"] = load / baseline;
  state.counters["tree_MB"] = tree / 1e6;
  state.counters["tree_vs_file"] = tree / static_cast<double>(d.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.bytes));
}
BENCHMARK(BM_LoadAgainstGetline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The real file system without flushes to disk: shows what the flush of
// the replacement costs on this machine.
class NoFlushEnv final : public platform::FileEnv {
  class File final : public platform::WritableFile {
   public:
    explicit File(std::unique_ptr<platform::WritableFile> real) : real_(std::move(real)) {}
    bool Append(const char* data, size_t size) override { return real_->Append(data, size); }
    bool Sync() override { return true; }
    bool Close() override { return real_->Close(); }
    bool CopyPermissionsFrom(const std::string& path) override { return real_->CopyPermissionsFrom(path); }

   private:
    std::unique_ptr<platform::WritableFile> real_;
  };

 public:
  std::unique_ptr<platform::WritableFile> NewFile(const std::string& path) override {
    auto real = platform::FileEnv::Default()->NewFile(path);
    return real != nullptr ? std::make_unique<File>(std::move(real)) : nullptr;
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return std::rename(from.c_str(), to.c_str()) == 0;
  }
  bool RemoveFile(const std::string& path) override { return platform::FileEnv::Default()->RemoveFile(path); }
};

void BM_SaveAgainstFwrite(benchmark::State& state) {
  Fixture& d = Data();
  tConfigSource<char> source;
  NoFlushEnv noFlush;
  if (state.range(0) == 0) source.SetFileEnv(&noFlush);
  if (source.LoadAttributesFromFile(d.file.c_str()) == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  std::string bytes;
  {
    std::ifstream in(d.file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double save = 0, baseline = 0, two = 0;
  const std::string second = d.copy + ".2";
  auto write = [&](const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  };
  for (auto _ : state) {
    auto t0 = Clock::now();
    write(d.copy);
    auto t1 = Clock::now();
    write(second);
    auto t2 = Clock::now();
    if (source.SaveAttributesToFile(d.target.c_str()) != kS_OK) state.SkipWithError("save failed");
    auto t3 = Clock::now();
    state.SetIterationTime(Seconds(t2, t3));
    save += Seconds(t2, t3);
    baseline += Seconds(t0, t1);
    two += Seconds(t0, t2);
  }
  state.counters["fwrite_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
  state.counters["save_vs_fwrite"] = save / baseline;
  state.counters["save_vs_two_fwrites"] = save / two;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
// Argument 1: the real save (flushed to disk); 0: the same without flushes.
BENCHMARK(BM_SaveAgainstFwrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Load and save of the configuration file named by TARVIK_BENCH_CONFIG (a
// copy of it), as the plug-in's start-up loads and saves its file.
void BM_LoadAndSaveFile(benchmark::State& state, const std::string& given) {
  // Found once: the saves point the temporary folder at it.
  static const std::string folder = (std::filesystem::temp_directory_path() / "tarvik-store-bench-file").string();
  std::filesystem::create_directories(folder);
  platform::SetEnvironment("TMPDIR", folder.c_str());
  platform::SetEnvironment("TMP", folder.c_str());
  const std::string path = platform::JoinPath(folder, "copy.brevConfig");
  std::error_code ec;
  std::filesystem::copy_file(given, path, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    state.SkipWithError("cannot copy the file");
    return;
  }
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      tConfigSource<char> source;
      if (source.LoadAttributesFromFile(path.c_str()) == nullptr || source.SaveAttributesToFile(path.c_str()) != kS_OK) {
        state.SkipWithError("load or save failed");
      }
    }
    auto t1 = Clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    state.PauseTiming();
    ShutdownAttributePool();  // the tree is destroyed now, not during the next load
    state.ResumeTiming();
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(entry.path(), ec);
}

const bool kLoadAndSaveFileRegistered = [] {
  const char* given = std::getenv("TARVIK_BENCH_CONFIG");
  if (given == nullptr || *given == '\0') return false;
  benchmark::RegisterBenchmark("BM_LoadAndSaveFile", BM_LoadAndSaveFile, std::string(given))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(10);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
