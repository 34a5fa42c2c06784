/*
 * Reports this machine's host name through gethostname, empty on failure, and the process id
 * through getpid.
 */
#include "platform/host_info.h"

#include <unistd.h>

namespace platform {

std::string HostName() {
  char buf[512] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return std::string();
  return std::string(buf);
}

uint32_t ProcessId() { return static_cast<uint32_t>(getpid()); }

}  // namespace platform
