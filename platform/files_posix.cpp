/*
 * Implements the file helpers with POSIX calls. OpenRegularFile inspects the name with lstat to
 * judge a link, then opens it non-blocking. It checks the descriptor it actually got with fstat.
 * Only then does it restore blocking reads and wrap the descriptor in a FILE.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsPathSeparator(char c) { return c == '/'; }

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The mode 0777 is further reduced by the process umask.
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. Because out is never empty, out.back() on the
  // next line is safe.
  std::string out = (t != nullptr && *t != '\0') ? t : "/tmp";
  if (out.back() != '/') out.push_back('/');
  return out;
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // O_TRUNC empties the target first, so a failure partway through leaves it truncated or partly
  // written.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    ssize_t off = 0;
    // write may accept fewer bytes than asked, so this loop continues from off until the whole
    // chunk is written.
    while (off < n) {
      ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  close(in);
  // The close result of the output is checked because a delayed write error can first appear when
  // the file is closed.
  if (close(out) != 0) ok = false;
  return ok;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

namespace {

ReadRefusal RefusalOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ReadRefusal::kMissing;
    case EACCES:
    case EPERM: return ReadRefusal::kNoAccess;
    // ELOOP comes from a chain of links that is too long or cannot be resolved.
    case ELOOP: return ReadRefusal::kLink;
    default: return ReadRefusal::kFailed;
  }
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, int64_t maxBytes, ReadRefusal& why) {
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    why = RefusalOf(errno);
    return nullptr;
  }
  // lstat describes the link itself, so st_uid is the link's owner. Only a link owned by the
  // effective user goes on to be followed by open.
  if (S_ISLNK(entry.st_mode) && entry.st_uid != geteuid()) {
    why = ReadRefusal::kLink;
    return nullptr;
  }
  // Non-blocking, so that opening a FIFO returns at once instead of waiting
  // for a writer; the check below then refuses it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = RefusalOf(errno);
    return nullptr;
  }
  struct stat st {};
  why = ReadRefusal::kNone;
  // These checks use the opened descriptor, so a name swapped after the lstat above is still
  // judged by what was actually opened.
  if (fstat(fd, &st) != 0) {
    why = ReadRefusal::kFailed;
  } else if (S_ISDIR(st.st_mode)) {
    why = ReadRefusal::kFolder;
  } else if (!S_ISREG(st.st_mode)) {
    why = ReadRefusal::kNotAFile;
  } else if (static_cast<int64_t>(st.st_size) > maxBytes) {
    why = ReadRefusal::kTooLarge;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    // Blocking mode is restored so that later freads wait for data instead of failing with EAGAIN.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) why = ReadRefusal::kFailed;
  }
  // On success the FILE owns fd and fclose closes it. Every refusal closes fd here instead.
  std::FILE* file = why == ReadRefusal::kNone ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (why == ReadRefusal::kNone) why = ReadRefusal::kFailed;
    close(fd);
  }
  return file;
}

}  // namespace platform
