#include "platform/system_random.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// getrandom (Linux 3.17, glibc 2.25); false when the kernel lacks it or it fails.
bool FromGetrandom(unsigned char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The random device, for kernels without getrandom. Only a character
// device is read.
bool FromDevice(unsigned char* p, size_t size) {
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  while (ok && size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool SystemRandomBytes(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  return FromGetrandom(p, size) || FromDevice(p, size);
}

}  // namespace platform
