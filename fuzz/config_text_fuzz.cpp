// Fuzz target of the configuration text reader: any bytes as a plain
// configuration file. A file that loads completely is saved, and the saved
// text must load into the same tree (the written layout reads back
// exactly); one whose reading stopped early must refuse to be saved.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/debug_output.h"
#include "platform/environment.h"
#include "platform/host_info.h"
#include "templatelib/core/table_store.h"
#include "templatelib/store/config_source.h"
#include "platform/output_file.h"

namespace {

struct Setup {
  std::string input, output;
  Setup() {
    // One folder per process: fuzzers running side by side must not rewrite
    // each other's input and output between a save and its reread.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tarvik-config-fuzz-" + std::to_string(platform::ProcessId()));
    std::filesystem::create_directories(folder);
    input = (folder / "in.brevConfig").string();
    output = (folder / "out.brevConfig").string();
    platform::SetEnvironment("TMPDIR", folder.string().c_str());
    platform::SetDebugOutputSink([](std::string_view) {});  // the reader's diagnostics are expected here
  }
};

// The real file system without the flushes to disk, which would dominate.
class NoSyncEnv final : public platform::FileEnv {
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

void Dump(const tAttribute<char>* a, std::string& out) {
  out += a->name.c_str();
  out += '=';
  out += a->value.c_str();
  if (a->ChildCount() == 0) return;
  out += '{';
  tAttribute<char>::ChildIterator it(a->children);
  while (const tAttribute<char>* child = it.Next()) {
    Dump(child, out);
    out += ',';
  }
  out += '}';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  std::FILE* file = std::fopen(setup.input.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  {
    static NoSyncEnv env;
    tConfigSource<char> source;
    source.SetFileEnv(&env);
    const tAttribute<char>* root = source.LoadAttributesFromFile(setup.input.c_str());
    // A load that stopped before the end of the file must refuse to be saved.
    if (root != nullptr && source.LoadStoppedEarly()) {
      if (source.SaveAttributesToFile(setup.output.c_str()) != kE_FAIL) std::abort();
    } else if (root != nullptr) {
      std::string first;
      Dump(root, first);
      if (source.SaveAttributesToFile(setup.output.c_str()) != kS_OK) std::abort();
      tConfigSource<char> again;
      const tAttribute<char>* reread = again.LoadAttributesFromFile(setup.output.c_str());
      if (reread == nullptr) std::abort();
      std::string second;
      Dump(reread, second);
      if (first != second) std::abort();
    }
  }
  // Destroy the discarded trees now instead of letting the background
  // thread fall behind.
  ShutdownAttributePool();
  return 0;
}
