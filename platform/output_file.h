// Files the table store writes: creation that never follows a link or
// writes into someone else's file, checked writes, flush to disk, and the
// atomic replacement of a file by another.
//
// OutputFile is move-only and belongs to one thread at a time. The free
// functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A file open for writing. Every operation reports failure by its result;
// after a failure the file stays open until Close() or destruction.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes an open file; its result is lost (call Close())
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool IsOpen() const { return handle_ != kNoHandle; }
  // Writes all `size` bytes (retrying short writes); false on any error.
  bool Write(const void* data, size_t size);
  // Flushes what was written to stable storage.
  bool Sync();
  // Closes the file; false when the close reports an error (or nothing is open).
  bool Close();
  // Gives the file the access permissions of the existing file `path` (so
  // that a replacement keeps them). When there is no such file, the file
  // gets the permissions of an ordinary new file (POSIX: 0666 less the
  // umask) instead of the private ones it was created with. True on
  // systems where a new file inherits them anyway.
  bool CopyPermissionsFrom(const std::string& path);

 private:
  friend bool CreateNewFile(const std::string& path, OutputFile& out);
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;  // file descriptor, or HANDLE on Windows
};

// Creates `path` as a new, empty file written only through `out`.
// An entry already at `path` is removed first when it is a stale file of
// our own (POSIX: a regular file or link owned by the current user; Windows:
// a file that is not a reparse point); anything else there (a folder,
// another user's file or link) makes the call fail. The creation never
// follows a link and fails if the name is taken again in between
// (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600; CREATE_NEW on Windows).
bool CreateNewFile(const std::string& path, OutputFile& out);

// Renames `from` over `to` in one step: afterwards `to` is either what it
// was or the complete `from`, never a mix. Both must be in one folder (or
// at least one file system). The rename is made durable where the system
// allows it (POSIX: the folder is flushed).
bool ReplaceFileAtomically(const std::string& from, const std::string& to);

// `path` with every link resolved when it names an existing file (so that a
// replacement goes where the link points); `path` unchanged otherwise.
std::string ResolveLinks(const std::string& path);

// The folder part of `path` including its final separator ("" when the
// path has none, meaning the current folder). Both separators count on
// Windows.
std::string FolderOf(const std::string& path);

}  // namespace platform
