/*
 * Reads the process's resident set from the VmRSS line of /proc/self/status and scales it from kB
 * to bytes. The result is -1 when the file cannot be opened or has no such line.
 */
#include "platform/process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

int64_t ProcessMemoryBytes() {
  // Linux: the "VmRSS:" line of /proc/self/status, in kB.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t bytes = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      bytes = static_cast<int64_t>(std::strtoll(line + 6, nullptr, 10)) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

}  // namespace platform
