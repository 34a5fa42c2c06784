// Loading a shared library and finding its exported symbols (LoadLibrary /
// dlopen). Used by the simulator stand-in to load a plug-in binary, and by
// the archive component to bind libzip only when it is needed.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Close(); }
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads `path`; on failure returns false and Error() says why.
  bool Open(const std::string& path);
  // Address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  // Unloads the library (no-op when not loaded). False when unloading failed.
  bool Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform
