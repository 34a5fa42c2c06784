// A plug-in binary loaded as the simulator loads it, with its five exports
// resolved. Not thread-safe: simulator thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "xplm/xplm.h"

namespace simhost {

struct PluginExports {
  int (*start)(char* outName, char* outSignature, char* outDescription) = nullptr;
  void (*stop)() = nullptr;
  int (*enable)() = nullptr;
  void (*disable)() = nullptr;
  void (*receiveMessage)(XPLMPluginID from, int message, void* param) = nullptr;
};

class PluginBinary {
 public:
  PluginBinary();
  ~PluginBinary();

  // Loads the library and resolves the exports. False with *error when it
  // cannot be loaded or lacks an export (it is then unloaded again).
  bool Load(const std::string& path, std::string* error);
  const PluginExports& Exports() const { return exports_; }
  // Unloads it; false when the system reported a failure.
  bool Unload();
  // Leaves it loaded for the rest of the process (its threads still run).
  void Abandon();

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
  PluginExports exports_;
};

}  // namespace simhost
