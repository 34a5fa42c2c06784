// Helpers for the configuration store tests: whether a file exists, a compact dump
// of an attribute tree, a temporary folder that the store uses as its
// temporary folder, and a file environment whose operations fail on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/output_file.h"
#include "templatelib/core/attribute.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace storetest {

inline bool Exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// name=value, children in braces separated by commas.
inline void DumpInto(std::ostringstream& out, const tAttribute<char>* a) {
  out << a->name.c_str() << '=' << a->value.c_str();
  if (a->ChildCount() == 0) return;
  out << '{';
  tAttribute<char>::ChildIterator it(a->children);
  bool first = true;
  while (const tAttribute<char>* child = it.Next()) {
    if (!first) out << ',';
    first = false;
    DumpInto(out, child);
  }
  out << '}';
}

inline std::string Dump(const tAttribute<char>* a) {
  if (a == nullptr) return "(null)";
  std::ostringstream out;
  DumpInto(out, a);
  return out.str();
}

// A fresh folder, with a "tmp" folder inside that the store takes as the
// temporary folder while the object lives.
class StoreFolder {
 public:
  StoreFolder() {
    temp_ = dir_.str() + Sep() + "tmp" + Sep();
    std::filesystem::create_directory(dir_.path() / "tmp");
    for (int i = 0; i < 3; ++i) {
      std::string old;
      saved_[i] = platform::GetEnvironment(kNames[i], old) ? std::make_unique<std::string>(old) : nullptr;
      platform::SetEnvironment(kNames[i], temp_.c_str());
    }
  }
  ~StoreFolder() {
    for (int i = 0; i < 3; ++i) platform::SetEnvironment(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  // A path in the folder.
  std::string Path(const std::string& name) const { return dir_.str() + Sep() + name; }
  // The temporary folder, ending in a separator.
  const std::string& Temp() const { return temp_; }

 private:
  static std::string Sep() {
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
  }
  static constexpr const char* kNames[3] = {"TMPDIR", "TMP", "TEMP"};
  testsupport::TempDir dir_;
  std::string temp_;
  std::unique_ptr<std::string> saved_[3];
};

// A file environment over the real one whose operations fail on demand:
// writes after a number of bytes, flushes, closes, renames, or creation of
// files whose path contains a given text.
class ErrorEnv final : public platform::FileEnv {
 public:
  struct Faults {
    long long failWriteAfterBytes = -1;  // -1: never
    bool failSync = false;
    bool failClose = false;
    bool failReplace = false;
    std::string failCreateContaining;  // empty: never
    std::string onlyPathContaining;    // write/sync/close faults only for these files ("" = all)
  };
  explicit ErrorEnv(Faults faults) : faults_(std::move(faults)) {}

  std::unique_ptr<platform::WritableFile> NewFile(const std::string& path) override {
    if (!faults_.failCreateContaining.empty() && path.find(faults_.failCreateContaining) != std::string::npos) {
      return nullptr;
    }
    auto real = platform::FileEnv::Default()->NewFile(path);
    if (real == nullptr) return nullptr;
    const bool faulty = faults_.onlyPathContaining.empty() || path.find(faults_.onlyPathContaining) != std::string::npos;
    return std::make_unique<File>(std::move(real), faulty ? &faults_ : nullptr);
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    if (faults_.failReplace) return false;
    return platform::FileEnv::Default()->ReplaceFile(from, to);
  }
  bool RemoveFile(const std::string& path) override { return platform::FileEnv::Default()->RemoveFile(path); }

 private:
  class File final : public platform::WritableFile {
   public:
    File(std::unique_ptr<platform::WritableFile> real, const Faults* faults) : real_(std::move(real)), faults_(faults) {}
    bool Append(const char* data, size_t size) override {
      if (faults_ != nullptr && faults_->failWriteAfterBytes >= 0) {
        const long long room = faults_->failWriteAfterBytes - written_;
        if (static_cast<long long>(size) > room) {
          if (room > 0) real_->Append(data, static_cast<size_t>(room));  // a short write, then the error
          written_ += room > 0 ? room : 0;
          return false;
        }
      }
      written_ += static_cast<long long>(size);
      return real_->Append(data, size);
    }
    bool Sync() override { return !(faults_ != nullptr && faults_->failSync) && real_->Sync(); }
    bool Close() override {
      const bool closed = real_->Close();
      return closed && !(faults_ != nullptr && faults_->failClose);
    }
    bool CopyPermissionsFrom(const std::string& path) override { return real_->CopyPermissionsFrom(path); }

   private:
    std::unique_ptr<platform::WritableFile> real_;
    const Faults* faults_;
    long long written_ = 0;
  };

  Faults faults_;
};

// The faults every writer of ours must survive: whichever step fails, the
// file at the target keeps its old content and no new file is left beside it.
struct WriteFault {
  const char* what;
  ErrorEnv::Faults faults;
};

inline std::vector<WriteFault> WriteFaults() {
  auto with = [](auto set) {
    ErrorEnv::Faults f;
    set(f);
    return f;
  };
  return {
      {"the new file cannot be created", with([](auto& f) { f.failCreateContaining = "-save"; })},
      {"the first write fails", with([](auto& f) { f.failWriteAfterBytes = 0; })},
      {"a write fails half-way", with([](auto& f) { f.failWriteAfterBytes = 5; })},
      {"the flush to disk fails", with([](auto& f) { f.failSync = true; })},
      {"the close fails", with([](auto& f) { f.failClose = true; })},
      {"the rename fails", with([](auto& f) { f.failReplace = true; })},
  };
}

// Runs `write` (false: it reported a failure) on `target`, which holds
// `old`, once under each fault: each must fail and leave `old` in place
// with nothing beside it. Then once without faults: it must succeed.
inline void ExpectEveryWriteFaultLeavesTheTarget(const std::string& target, const std::string& old,
                                                 const std::function<bool(platform::FileEnv&)>& write) {
  for (const WriteFault& fault : WriteFaults()) {
    testsupport::WriteFile(target, old);
    ErrorEnv env(fault.faults);
    EXPECT_FALSE(write(env)) << fault.what;
    EXPECT_EQ(testsupport::ReadFile(target), old) << fault.what;
    EXPECT_FALSE(Exists(platform::ReplacementPathOf(target))) << fault.what;
  }
  EXPECT_TRUE(write(*platform::FileEnv::Default()));
  EXPECT_NE(testsupport::ReadFile(target), old);
}

}  // namespace storetest
