// Files we write: creation that never follows a link or writes into someone
// else's file, checked writes, flush to disk, and the atomic replacement of
// a file by another. On top of these primitives, the one way every file of
// ours reaches its name (WriteFileReplacing): the content goes into a new
// file beside the target, which is flushed and then renamed over the name.
// Whatever was at the name, a link included, is replaced and never followed
// or written through; a failure at any step leaves the name as it was.
//
// The folders we write in may be shared with other users (the working
// folder on Windows is writable by every user of the machine, the temporary
// folder on Linux is shared): any name there may be held by someone else.
// A scratch name that is held (a folder, another user's file) is replaced
// by a unique name of our own in the same folder; the caller is told, so
// that it can say so in its log.
//
// OutputFile and WritableFile are move-only or owned and belong to one
// thread at a time. The free functions and FileEnv::Default() are
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  // Gives the file the access permissions of the regular file at `path`
  // (so that a replacement keeps them). When `path` holds no regular file
  // (nothing, or a link, which is never followed), the file gets the
  // permissions of an ordinary new file (POSIX: 0666 less the umask)
  // instead of the private ones it was created with. True on systems where
  // a new file inherits them anyway.
  bool CopyPermissionsFrom(const std::string& path);

 private:
  friend bool CreateNewFile(const std::string& path, OutputFile& out);
  static constexpr intptr_t kNoHandle = -1;
  intptr_t handle_ = kNoHandle;  // file descriptor, or HANDLE on Windows
};

// Creates `path` as a new, empty file written only through `out`.
// An entry already at `path` is removed first when it is a stale file of
// our own (POSIX: a regular file or link owned by the current user; Windows:
// a file that is not a reparse point and not read-only); anything else there
// (a folder, another user's file or link) makes the call fail. The creation
// never follows a link and fails if the name is taken again in between
// (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600; CREATE_NEW on Windows).
bool CreateNewFile(const std::string& path, OutputFile& out);

// Renames `from` over `to` in one step: afterwards `to` is either what it
// was or the complete `from`, never a mix. A link at `to` is replaced
// itself, not the file it leads to. Both must be in one folder (or at least
// one file system). The rename is made durable where the system allows it
// (POSIX: the folder is flushed).
bool ReplaceFileAtomically(const std::string& from, const std::string& to);

// True when something is at `path`: a file, folder, FIFO, or a link
// (also one that leads nowhere). Never follows a link, never opens anything.
bool NameIsTaken(const std::string& path);

// The folder part of `path` including its final separator ("" when the
// path has none, meaning the current folder). Both separators count on
// Windows.
std::string FolderOf(const std::string& path);

// The file operations of our writers, behind a small interface so that
// tests can make any of them fail (a full disk, a failing flush or close, a
// rename that does not happen) and check what is left on disk.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual bool Append(const char* data, size_t size) = 0;
  virtual bool Sync() = 0;   // flush to stable storage
  virtual bool Close() = 0;  // false when the close reports an error
  // Takes over the access permissions of the regular file `path`.
  virtual bool CopyPermissionsFrom(const std::string& path) = 0;
};

class FileEnv {
 public:
  virtual ~FileEnv() = default;

  // A new empty file at `path` (CreateNewFile); null when the name holds a
  // link, a folder or another user's file, or the file cannot be created.
  virtual std::unique_ptr<WritableFile> NewFile(const std::string& path) = 0;
  // Renames `from` over `to` atomically (ReplaceFileAtomically).
  virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;

  // The real file system; never null, lives for the process.
  static FileEnv* Default();
};

// A name a writer wanted but found held by someone else, and the unique
// name it used instead.
struct NameSubstitution {
  std::string wanted;
  std::string used;
};
using NameSubstitutions = std::vector<NameSubstitution>;

// A new file at `wanted`, or, when something that is not ours holds that
// name (env.NewFile fails although the name is taken), at a unique name of
// our own in the same folder: `wanted`, '-' and a random suffix. `used`
// receives the name of the file created; the substitution is appended to
// `substitutions` when given. Null when no file could be created.
std::unique_ptr<WritableFile> NewFileAtFreeName(FileEnv& env, const std::string& wanted, std::string& used,
                                                NameSubstitutions* substitutions = nullptr);

// The name of the new file written beside `target` before it replaces it.
std::string ReplacementPathOf(const std::string& target);

// Fills a new file; false when anything failed.
using ContentWriter = std::function<bool(WritableFile& file)>;

// Writes `target` in one step: `write` fills a new file beside it
// (ReplacementPathOf, or a free name beside that), which then takes the
// permissions of the regular file at `target` (ordinary ones when there is
// none), is flushed to disk, closed and renamed over `target`. Whatever is
// at `target` (a file, a link, a link that leads nowhere) is replaced and
// never followed; a folder there makes the write fail. On any failure
// `target` is as it was and the new file is removed. A used substitute
// name is appended to `substitutions` when given.
bool WriteFileReplacing(FileEnv& env, const std::string& target, const ContentWriter& write,
                        NameSubstitutions* substitutions = nullptr);

// A ContentWriter for `text`, which must outlive the writer's use.
ContentWriter TextWriter(const std::string& text);

// A ContentWriter that copies the regular file `from` (opened as
// OpenRegularFile does; more than `maxBytes` fails). `from` must outlive
// the writer's use.
ContentWriter CopyWriter(const std::string& from, int64_t maxBytes);

}  // namespace platform
