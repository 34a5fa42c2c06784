/*
 * Without COM no archive component object exists, so creation always yields null.
 */
#include "platform/archive_component.h"

namespace platform {

std::unique_ptr<ArchiveComponent> CreateComArchiveComponent(bool) { return nullptr; }

}  // namespace platform
