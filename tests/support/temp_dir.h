// A fresh temporary folder for one test, removed with everything in it when
// the object goes away.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = base / ("tarvik-test-" + std::to_string(rd()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // `name` in the folder.
  std::string Path(const std::string& name) const { return platform::JoinPath(str(), name); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
