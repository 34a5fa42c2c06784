#include "platform/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace platform {

int64_t ProcessMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  // The kernel32 export: no psapi.dll needed.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  // The commit charge: the private memory committed to the process (Wine
  // fills this field, not PrivateUsage).
  return static_cast<int64_t>(counters.PagefileUsage);
}

}  // namespace platform
