/*
 * Implements DynamicLibrary with LoadLibraryA, GetProcAddress and FreeLibrary. Open unloads any
 * earlier library first, and its error text carries the GetLastError code.
 */
#include "platform/dynamic_library.h"

#include <windows.h>

namespace platform {

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  HMODULE m = LoadLibraryA(path.c_str());
  if (m == nullptr) {
    error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<void*>(m);
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool DynamicLibrary::Close() {
  if (handle_ == nullptr) return true;
  BOOL ok = FreeLibrary(static_cast<HMODULE>(handle_));
  // The handle is cleared even when FreeLibrary fails, so IsOpen turns false either way.
  handle_ = nullptr;
  return ok != 0;
}

}  // namespace platform
