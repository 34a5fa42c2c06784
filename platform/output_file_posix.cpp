#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

OutputFile::~OutputFile() {
  if (IsOpen()) ::close(Fd(handle_));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoHandle; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) ::close(Fd(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!IsOpen()) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(Fd(handle_), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Sync() { return IsOpen() && ::fsync(Fd(handle_)) == 0; }

bool OutputFile::Close() {
  if (!IsOpen()) return false;
  int fd = Fd(handle_);
  handle_ = kNoHandle;
  return ::close(fd) == 0;
}

namespace {

// The mode open(path, O_CREAT, 0666) gives a new file: 0666 less the
// process's umask, read without changing it (umask() itself would have to
// set it, which races with other threads creating files). 0644 when the
// system does not tell.
mode_t OrdinaryNewFileMode() {
  mode_t mode = 0644;
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return mode;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned mask = 0;
    if (std::sscanf(line, "Umask: %o", &mask) == 1) {
      mode = static_cast<mode_t>(0666 & ~mask);
      break;
    }
  }
  std::fclose(status);
  return mode;
}

}  // namespace

bool OutputFile::CopyPermissionsFrom(const std::string& path) {
  if (!IsOpen()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
  } else if (S_ISREG(st.st_mode)) {
    return ::fchmod(Fd(handle_), st.st_mode & 07777) == 0;
  }
  // No regular file to copy from (nothing, or a link, which is not
  // followed): the new file gets what any new file would get, not the
  // private mode it was created with.
  return ::fchmod(Fd(handle_), OrdinaryNewFileMode()) == 0;
}

bool NameIsTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool CreateNewFile(const std::string& path, OutputFile& out) {
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    const bool ours = st.st_uid == ::geteuid();
    const bool plain = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
    if (!ours || !plain) return false;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  out = OutputFile();
  out.handle_ = fd;
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // Built by assignment rather than substr: GCC 12 at -O2 misreads substr's
  // copy here as overlapping (-Wrestrict false positive).
  std::string folder;
  folder.assign(path, 0, slash + 1);
  return folder;
}

bool ReplaceFileAtomically(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  // Make the new directory entry durable; the rename has happened either way.
  const std::string folder = FolderOf(to);
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace platform
