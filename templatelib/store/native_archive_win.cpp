/*
 * Native archives here come from the COM component; the libzip factory always returns null.
 */
#include "templatelib/store/archive_factory.h"

namespace store {

std::unique_ptr<platform::ArchiveComponent> CreateNativeArchiveComponent(bool initializeCom) {
  return platform::CreateComArchiveComponent(initializeCom);
}

std::unique_ptr<platform::ArchiveComponent> CreateLibzipArchiveComponent() { return nullptr; }

}  // namespace store
