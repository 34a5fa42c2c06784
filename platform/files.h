// Files and folders: directory tests and creation, the temporary folder, file
// copy and replacement, and the one function that joins paths.
// All functions are thread-safe and report failure by their result.
#pragma once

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

// folder + separator + name (the system's "%s\%s"); an empty folder gives
// a leading separator, as the format would.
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

}  // namespace platform
