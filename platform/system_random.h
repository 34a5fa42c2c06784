// Bytes from the operating system's random source, for names that others
// must not be able to guess (the unique names of files we create in shared
// folders). Not for anything that needs many numbers quickly: every call
// asks the system.
//
// Thread-safe.
#pragma once

#include <cstddef>

namespace platform {

// Fills all `size` bytes of `buffer` from the system's random source
// (POSIX: getrandom, else /dev/urandom; Windows: rand_s, which draws on the
// system's generator). False when no source answered; the buffer's content
// is then unspecified.
bool SystemRandomBytes(void* buffer, size_t size);

}  // namespace platform
