#include "platform/host_info.h"

#include <winsock2.h>
#include <windows.h>

namespace platform {

std::string HostName() {
  // gethostname needs Winsock; keep the start-up local to this call.
  WSADATA data;
  bool started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
  char buf[512] = {};
  int rc = gethostname(buf, sizeof buf - 1);
  if (started) WSACleanup();
  if (rc != 0) return std::string();
  return std::string(buf);
}

uint32_t ProcessId() { return static_cast<uint32_t>(GetCurrentProcessId()); }

}  // namespace platform
