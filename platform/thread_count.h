// How many threads this process has right now. Used by the simulator
// stand-in to notice a plug-in that leaves threads running after it was
// told to stop. Thread-safe; a snapshot that may be stale at once.
#pragma once

namespace platform {

// Number of threads of the calling process, or -1 when it cannot be told.
int CountProcessThreads();

}  // namespace platform
