/*
 * Gives configuration saves their default file environment, backed by the platform's output files,
 * and a helper that copies a file into a newly created one. PlatformEnv creates PlatformFile
 * objects, which pass each append, sync, close and permission copy to a platform::OutputFile.
 * CopyIntoNewFile works through whatever environment it is handed, so a test environment sees the
 * same calls a real save makes.
 */
#include "templatelib/store/file_env.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/output_file.h"

namespace store {
namespace {

class PlatformFile final : public WritableFile {
 public:
  explicit PlatformFile(platform::OutputFile file) : file_(std::move(file)) {}
  bool Append(const char* data, size_t size) override { return file_.Write(data, size); }
  bool Sync() override { return file_.Sync(); }
  bool Close() override { return file_.Close(); }
  bool CopyPermissionsFrom(const std::string& path) override { return file_.CopyPermissionsFrom(path); }

 private:
  platform::OutputFile file_;
};

class PlatformEnv final : public FileEnv {
 public:
  std::unique_ptr<WritableFile> NewFile(const std::string& path) override {
    platform::OutputFile file;
    if (!platform::CreateNewFile(path, file)) return nullptr;
    // With nothrow, a failed allocation yields null, which callers handle like a failed create.
    return std::unique_ptr<WritableFile>(new (std::nothrow) PlatformFile(std::move(file)));
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return platform::ReplaceFileAtomically(from, to);
  }
  bool RemoveFile(const std::string& path) override { return platform::RemoveFile(path); }
};

}  // namespace

FileEnv* FileEnv::Default() {
  // A function-local static, built on the first call and shared by every caller.
  static PlatformEnv env;
  return &env;
}

bool CopyIntoNewFile(FileEnv& env, const std::string& from, const std::string& to, bool sync,
                     const std::string& permissionsOf) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  std::unique_ptr<WritableFile> out = env.NewFile(to);
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n > 0 && !out->Append(buffer.data(), n)) {
      ok = false;
      break;
    }
    // A short read means end of file or an error; ferror tells them apart, so a read error fails
    // the copy.
    if (n < buffer.size()) {
      if (std::ferror(in)) ok = false;
      break;
    }
  }
  std::fclose(in);
  if (ok && !permissionsOf.empty()) ok = out->CopyPermissionsFrom(permissionsOf);
  if (ok && sync) ok = out->Sync();
  // Close is attempted even after a failure, and a failed close fails the copy.
  if (!out->Close()) ok = false;
  // A failed copy removes the partial file it created.
  if (!ok) env.RemoveFile(to);
  return ok;
}

}  // namespace store
