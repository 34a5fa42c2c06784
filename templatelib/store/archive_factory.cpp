/*
 * Hands out archive components, preferring a factory installed through
 * ScopedArchiveComponentFactory over the platform's native backend. The installed factory is one
 * static shared by all callers and guarded by one mutex. Each scoped installer swaps its factory
 * in and restores the previous one when destroyed, so nested installers must end in reverse order.
 */
#include "templatelib/store/archive_factory.h"

#include <mutex>
#include <utility>

namespace store {
namespace {

std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}

ArchiveComponentFactory& Installed() {
  static ArchiveComponentFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<platform::ArchiveComponent> CreateArchiveComponent(bool initializeCom) {
  ArchiveComponentFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The factory is copied under the lock and called outside it, so a factory that itself creates
    // a component never blocks on the mutex.
    factory = Installed();
  }
  if (factory) return factory(initializeCom);
  return CreateNativeArchiveComponent(initializeCom);
}

ScopedArchiveComponentFactory::ScopedArchiveComponentFactory(ArchiveComponentFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  previous_ = std::exchange(Installed(), std::move(factory));
}

ScopedArchiveComponentFactory::~ScopedArchiveComponentFactory() {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Installed() = std::move(previous_);
}

}  // namespace store
