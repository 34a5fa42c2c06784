// Facts about this process and machine: the host name and the process id.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The machine's host name (gethostname), or an empty string when unknown.
std::string HostName();

// This process's id.
uint32_t ProcessId();

}  // namespace platform
