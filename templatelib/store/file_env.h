// The file operations a configuration save performs, behind a small
// interface so that tests can make any of them fail (a full disk, a failing
// close) and check what is left on disk.
//
// FileEnv::Default() is the real file system (platform/output_file.h): new
// files are created without following links and never inside another
// user's file. The default environment is thread-safe; a WritableFile
// belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace store {

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual bool Append(const char* data, size_t size) = 0;
  virtual bool Sync() = 0;   // flush to stable storage
  virtual bool Close() = 0;  // false when the close reports an error
  // Takes over the access permissions of the existing file `path`.
  virtual bool CopyPermissionsFrom(const std::string& path) = 0;
};

class FileEnv {
 public:
  virtual ~FileEnv() = default;

  // A new empty file at `path`, replacing a stale file of our own there;
  // null when the name holds a link, a folder or another user's file, or
  // the file cannot be created.
  virtual std::unique_ptr<WritableFile> NewFile(const std::string& path) = 0;
  // Renames `from` over `to` atomically.
  virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;

  // The real file system; never null, lives for the process.
  static FileEnv* Default();
};

// Copies the file `from` into a new file at `to` (created with
// env.NewFile); when `sync` is set the copy is flushed to disk before it
// is closed, and when `permissionsOf` is not empty it takes that file's
// permissions. On failure the partial copy is removed.
bool CopyIntoNewFile(FileEnv& env, const std::string& from, const std::string& to, bool sync,
                     const std::string& permissionsOf = std::string());

}  // namespace store
