/*
 * Test helpers: a per-fixture temporary folder, binary whole-file reads and writes, and datarefs
 * published in the fake simulator.
 */
#include "tests/catalogue/test_support.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "platform/host_info.h"

namespace test_support {

WorkingFolderFixture::WorkingFolderFixture() {
  static std::atomic<int> counter{0};
  // The process id plus a shared atomic counter keeps names distinct across processes and
  // fixtures, even on several threads.
  folder_ = platform::TempFolder() + "tarvik-test-" + std::to_string(platform::ProcessId()) + "-" +
            std::to_string(counter++);
  // Clears anything left at the name by an earlier process with the same id.
  std::filesystem::remove_all(folder_);
  platform::MakeDirectory(folder_);
}

WorkingFolderFixture::~WorkingFolderFixture() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(folder_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

void WriteFile(const std::string& path, const std::string& content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

fakexplm::DataRef& AddDataRef(const std::string& name, int types) {
  fakexplm::DataRef& ref = fakexplm::Fake().datarefs[name];
  // A name added twice starts over from a default DataRef instead of keeping earlier values.
  ref = fakexplm::DataRef{};
  ref.types = types;
  return ref;
}

int TotalValueReads() {
  int reads = 0;
  for (const auto& [name, ref] : fakexplm::Fake().datarefs) reads += ref.reads;
  return reads;
}

}  // namespace test_support
