#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  // RTLD_LOCAL keeps the plug-in's own symbols to itself; the interface
  // symbols it needs are already global in the host process.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

bool DynamicLibrary::Close() {
  if (handle_ == nullptr) return true;
  int rc = dlclose(handle_);
  handle_ = nullptr;
  return rc == 0;
}

}  // namespace platform
