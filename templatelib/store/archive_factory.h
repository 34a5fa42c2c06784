// Where the table store gets its archive component from: the platform's
// backend (the COM object on Windows, the libzip object elsewhere), or a
// factory that a test installed.
//
// Thread-safe; a test factory should be installed while no load or save is
// running.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive_component.h"

namespace store {

// A new component, or null when none can be had (not registered, creation
// refused). `initializeCom` asks the COM backend to initialise COM on the
// calling thread first.
std::unique_ptr<platform::ArchiveComponent> CreateArchiveComponent(bool initializeCom);

// The platform's own backend, ignoring any test factory.
std::unique_ptr<platform::ArchiveComponent> CreateNativeArchiveComponent(bool initializeCom);

// The libzip backend where it exists (not on Windows); null elsewhere, and
// null when libzip is not installed (it is loaded on first use).
std::unique_ptr<platform::ArchiveComponent> CreateLibzipArchiveComponent();

#ifndef _WIN32
// While this object lives, the libzip backend loads its library from
// `names` (the first that loads and has every function) instead of the
// system's libzip, afresh for every component: a test sees the component
// of a system without libzip. Install it while no load or save is running.
class ScopedLibzipLibraryNames {
 public:
  explicit ScopedLibzipLibraryNames(std::vector<std::string> names);
  ~ScopedLibzipLibraryNames();
  ScopedLibzipLibraryNames(const ScopedLibzipLibraryNames&) = delete;
  ScopedLibzipLibraryNames& operator=(const ScopedLibzipLibraryNames&) = delete;

 private:
  std::unique_ptr<std::vector<std::string>> previous_;
};
#endif

// Installs `factory` for every later CreateArchiveComponent until the
// returned object goes away.
using ArchiveComponentFactory = std::function<std::unique_ptr<platform::ArchiveComponent>(bool)>;
class ScopedArchiveComponentFactory {
 public:
  explicit ScopedArchiveComponentFactory(ArchiveComponentFactory factory);
  ~ScopedArchiveComponentFactory();
  ScopedArchiveComponentFactory(const ScopedArchiveComponentFactory&) = delete;
  ScopedArchiveComponentFactory& operator=(const ScopedArchiveComponentFactory&) = delete;

 private:
  ArchiveComponentFactory previous_;
};

}  // namespace store
