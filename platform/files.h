// Files and folders: directory tests and creation, the temporary folder, file
// copy and replacement, the one function that joins paths, and the one way
// files that others may have placed are opened for reading.
// All functions are thread-safe and report failure by their result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// '\\' on Windows, '/' elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// True for both separators on Windows; '/' elsewhere. Extraction code that must
// refuse both kinds on every system uses IsAnySeparator.
bool IsPathSeparator(char c);
inline bool IsAnySeparator(char c) { return c == '/' || c == '\\'; }

// The one way paths are joined: `folder`, the path separator unless
// `folder` is empty or already ends in a separator, then `name`. Text is
// taken as it is (callers trim what they read from outside).
std::string JoinPath(std::string_view folder, std::string_view name);

// True when `path` names an existing directory.
bool IsDirectory(const std::string& path);

// True when `path` names an existing file or directory.
bool PathExists(const std::string& path);

// Creates one directory level; false when it could not be created (also when
// it exists already).
bool MakeDirectory(const std::string& path);

// The user's temporary folder, ending in a separator (GetTempPathA on Windows;
// $TMPDIR or /tmp/ elsewhere).
std::string TempFolder();

// Copies `from` over `to` (replacing it). False on any failure.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// Renames `from` to `to`, atomically replacing `to` if it exists.
bool RenameReplacing(const std::string& from, const std::string& to);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

// Why OpenRegularFile refused a name.
enum class ReadRefusal {
  kNone,
  kMissing,     // nothing at the name, or a link that leads nowhere
  kFolder,      // a folder
  kNotAFile,    // a FIFO, device, socket or anything else that is no regular file
  kLink,        // a link we do not follow (see OpenRegularFile)
  kTooLarge,    // more bytes than the caller's limit
  kNoAccess,    // the file may not be read
  kFailed,      // any other error
};

// A short text for the log: "it does not exist", "it is a folder", ...
const char* DescribeReadRefusal(ReadRefusal why);

// Opens `path` for reading as a binary stream, but only when it is a
// regular file of at most `maxBytes` bytes; anything else gets null and the
// reason in `why`. Opening never blocks (a FIFO is refused, not waited on).
// A link at the name is followed only when it is the current user's own
// (POSIX: the link's owner; the rule the kernel applies to links in shared
// folders); a link someone else placed is refused (kLink). On Windows a
// reparse point at the name is never followed (kLink). The size is checked
// when the file is opened: a reader that must hold the limit against a file
// that grows meanwhile counts what it reads (ReadRegularFile does).
std::FILE* OpenRegularFile(const std::string& path, int64_t maxBytes, ReadRefusal& why);

// Reads the whole regular file `path` (as OpenRegularFile opens it) into
// `text`; reading more than `maxBytes` fails with kTooLarge, a read error
// with kFailed.
bool ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& text, ReadRefusal& why);

}  // namespace platform
