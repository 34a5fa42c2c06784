#include "platform/output_file.h"

#include <cstdio>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/system_random.h"

namespace platform {
namespace {

class PlatformFile final : public WritableFile {
 public:
  explicit PlatformFile(OutputFile file) : file_(std::move(file)) {}
  bool Append(const char* data, size_t size) override { return file_.Write(data, size); }
  bool Sync() override { return file_.Sync(); }
  bool Close() override { return file_.Close(); }
  bool CopyPermissionsFrom(const std::string& path) override { return file_.CopyPermissionsFrom(path); }

 private:
  OutputFile file_;
};

class PlatformEnv final : public FileEnv {
 public:
  std::unique_ptr<WritableFile> NewFile(const std::string& path) override {
    OutputFile file;
    if (!CreateNewFile(path, file)) return nullptr;
    return std::unique_ptr<WritableFile>(new (std::nothrow) PlatformFile(std::move(file)));
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return ReplaceFileAtomically(from, to);
  }
  bool RemoveFile(const std::string& path) override { return platform::RemoveFile(path); }
};

// Attempts at a unique name before giving up: each name is random, so a
// second collision means someone is guessing along, not bad luck.
constexpr int kFreeNameAttempts = 8;

// 16 hex digits from the system's random source, so that nobody can
// predict the name and place something there first; empty when the system
// gives no random bytes.
std::string RandomSuffix() {
  unsigned char bytes[8];
  if (!SystemRandomBytes(bytes, sizeof bytes)) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0f]);
  }
  return text;
}

}  // namespace

FileEnv* FileEnv::Default() {
  static PlatformEnv env;
  return &env;
}

std::unique_ptr<WritableFile> NewFileAtFreeName(FileEnv& env, const std::string& wanted, std::string& used,
                                                NameSubstitutions* substitutions) {
  used = wanted;
  std::unique_ptr<WritableFile> file = env.NewFile(wanted);
  if (file != nullptr) return file;
  // Nothing at the name: the folder refuses files (missing, read-only, full);
  // another name there would fare no better.
  if (!NameIsTaken(wanted)) return nullptr;
  for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
    const std::string suffix = RandomSuffix();
    // A name that can be guessed is no way out of a name someone holds.
    if (suffix.empty()) return nullptr;
    const std::string candidate = wanted + "-" + suffix;
    file = env.NewFile(candidate);
    if (file != nullptr) {
      used = candidate;
      if (substitutions != nullptr) substitutions->push_back({wanted, candidate});
      return file;
    }
    if (!NameIsTaken(candidate)) return nullptr;
  }
  return nullptr;
}

std::string ReplacementPathOf(const std::string& target) { return target + ".tarvik-save"; }

bool WriteFileReplacing(FileEnv& env, const std::string& target, const ContentWriter& write,
                        NameSubstitutions* substitutions) {
  if (target.empty()) return false;
  std::string next;
  NameSubstitutions found;
  std::unique_ptr<WritableFile> file = NewFileAtFreeName(env, ReplacementPathOf(target), next, &found);
  if (file == nullptr) return false;
  bool ok = write(*file);
  if (ok) ok = file->CopyPermissionsFrom(target) && file->Sync();
  if (!file->Close()) ok = false;
  if (ok) ok = env.ReplaceFile(next, target);
  if (!ok) {
    env.RemoveFile(next);
    return false;
  }
  if (substitutions != nullptr) substitutions->insert(substitutions->end(), found.begin(), found.end());
  return true;
}

ContentWriter TextWriter(const std::string& text) {
  return [&text](WritableFile& file) { return file.Append(text.data(), text.size()); };
}

ContentWriter CopyWriter(const std::string& from, int64_t maxBytes) {
  return [&from, maxBytes](WritableFile& file) {
    ReadRefusal why = ReadRefusal::kNone;
    std::FILE* in = OpenRegularFile(from, maxBytes, why);
    if (in == nullptr) return false;
    std::vector<char> buffer(1 << 16);
    int64_t total = 0;
    bool ok = true;
    for (;;) {
      const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
      total += static_cast<int64_t>(n);
      if (total > maxBytes || (n > 0 && !file.Append(buffer.data(), n))) {
        ok = false;
        break;
      }
      if (n < buffer.size()) {
        if (std::ferror(in)) ok = false;
        break;
      }
    }
    std::fclose(in);
    return ok;
  };
}

}  // namespace platform
