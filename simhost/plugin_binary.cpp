/*
 * Loads a plug-in library and resolves its five entry points, all of which must be present. The
 * loaded library is owned here until Unload closes it or Abandon moves it into a process-wide list
 * that is never emptied, so code still run by the plug-in's threads stays mapped. Both clear the
 * resolved exports first, so they can no longer be called.
 */
#include "simhost/plugin_binary.h"

#include <mutex>
#include <vector>

namespace simhost {

namespace {
// Libraries whose threads were still running when they should have been
// unloaded: kept loaded (and reachable) until the process ends.
std::mutex g_abandonedMu;
std::vector<std::unique_ptr<platform::DynamicLibrary>> g_abandoned;

template <typename F>
void Resolve(const platform::DynamicLibrary& lib, const char* name, F* out, std::string* missing) {
  void* p = lib.Symbol(name);
  if (p == nullptr) {
    // Missing names are joined for one error message, e.g. "XPluginStop, XPluginDisable"; the null
    // pointer is stored anyway.
    if (!missing->empty()) *missing += ", ";
    *missing += name;
  }
  *out = reinterpret_cast<F>(p);
}
}  // namespace

PluginBinary::PluginBinary() = default;

PluginBinary::~PluginBinary() { Unload(); }

bool PluginBinary::Load(const std::string& path, std::string* error) {
  // Any library loaded before is closed first, even if this load then fails.
  Unload();
  auto lib = std::make_unique<platform::DynamicLibrary>();
  if (!lib->Open(path)) {
    *error = "cannot load " + path + ": " + lib->Error();
    return false;
  }
  PluginExports e;
  std::string missing;
  Resolve(*lib, "XPluginStart", &e.start, &missing);
  Resolve(*lib, "XPluginStop", &e.stop, &missing);
  Resolve(*lib, "XPluginEnable", &e.enable, &missing);
  Resolve(*lib, "XPluginDisable", &e.disable, &missing);
  Resolve(*lib, "XPluginReceiveMessage", &e.receiveMessage, &missing);
  if (!missing.empty()) {
    *error = path + " is not a plug-in: it does not export " + missing;
    lib->Close();
    return false;
  }
  library_ = std::move(lib);
  exports_ = e;
  return true;
}

bool PluginBinary::Unload() {
  exports_ = PluginExports{};
  if (!library_) return true;
  bool ok = library_->Close();
  library_.reset();
  return ok;
}

void PluginBinary::Abandon() {
  exports_ = PluginExports{};
  if (!library_) return;
  std::lock_guard<std::mutex> lock(g_abandonedMu);
  g_abandoned.push_back(std::move(library_));
}

}  // namespace simhost
