#include "platform/socket.h"

#include <cstdio>

namespace platform {

std::string EndpointText(const Endpoint& endpoint) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (endpoint.address >> 24) & 0xFFu, (endpoint.address >> 16) & 0xFFu,
                (endpoint.address >> 8) & 0xFFu, endpoint.address & 0xFFu, static_cast<unsigned>(endpoint.port));
  return text;
}

}  // namespace platform
