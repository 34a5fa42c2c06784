// Splitting configuration paths the way the C runtime's path splitting does:
// folder, file name without extension, extension (from the last '.' of the
// file name on). Separators are the platform's (platform::IsPathSeparator).
// Pure functions; thread-safe.
#pragma once

#include <string>

namespace store {

struct PathParts {
  std::string folder;     // up to and including the last separator
  std::string stem;       // file name without its extension
  std::string extension;  // from the last '.' of the file name, or empty
};

PathParts SplitPath(const std::string& path);

// The loader's choice of format: the extension, after one trailing ".bak"
// (compared without regard to case or surrounding white space) is set
// aside, is ".zip" without regard to case.
bool IsArchivePath(const std::string& path);

// True when `path`'s extension is ".zip", without regard to case.
bool HasZipExtension(const std::string& path);

}  // namespace store
