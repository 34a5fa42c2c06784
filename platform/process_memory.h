// How much memory this process holds right now. Used by the simulator
// stand-in to show whether loading and unloading a plug-in again and again
// makes the process grow. Thread-safe; a snapshot that may be stale at once.
#pragma once

#include <cstdint>

namespace platform {

// Bytes of memory the calling process holds: on Linux its resident set, on
// Windows its private bytes (memory committed to it alone, resident or not).
// -1 when it cannot be told.
int64_t ProcessMemoryBytes();

}  // namespace platform
