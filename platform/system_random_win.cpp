// rand_s is declared only when this is defined before the C library's headers.
#define _CRT_RAND_S
#include <stdlib.h>

#include "platform/system_random.h"

#include <cstring>

namespace platform {

bool SystemRandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    const size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(p, &value, n);
    p += n;
    size -= n;
  }
  return true;
}

}  // namespace platform
