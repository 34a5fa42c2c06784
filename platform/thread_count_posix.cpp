/*
 * Counts the process's threads on Linux by reading the "Threads:" line of the kernel's status file
 * for this process; -1 when the file can't be opened or has no such line.
 */
#include "platform/thread_count.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

int CountProcessThreads() {
  // Linux: the "Threads:" line of /proc/self/status.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int count = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "Threads:", 8) == 0) {
      // strtol skips the blanks after the label; a line with no digits yields 0.
      count = static_cast<int>(std::strtol(line + 8, nullptr, 10));
      break;
    }
  }
  std::fclose(f);
  return count;
}

}  // namespace platform
