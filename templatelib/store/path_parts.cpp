/*
 * Splits a path at its last separator and at the file name's last dot, and decides from the
 * extension whether a configuration path names a zip archive, setting one trailing .bak aside
 * first.
 */
#include "templatelib/store/path_parts.h"

#include "platform/files.h"
#include "templatelib/core/tstring.h"

namespace store {
namespace {

// Case folding covers ASCII letters only, and both texts must end together, so ".zi" or ".zipx"
// against ".zip" gives false.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  size_t name = 0;
  for (size_t i = path.size(); i > 0; --i) {
    if (platform::IsPathSeparator(path[i - 1])) {
      name = i;
      break;
    }
  }
  parts.folder = path.substr(0, name);
  const size_t dot = path.find_last_of('.');
  // A dot left of the last separator belongs to the folder: "x.d/cfg" gives stem "cfg" and no
  // extension, while "a/b.c.zip" gives stem "b.c" and extension ".zip".
  if (dot != std::string::npos && dot >= name) {
    parts.stem = path.substr(name, dot - name);
    parts.extension = path.substr(dot);
  } else {
    parts.stem = path.substr(name);
  }
  return parts;
}

bool HasZipExtension(const std::string& path) { return EqualNoCase(SplitPath(path).extension, ".zip"); }

bool IsArchivePath(const std::string& path) {
  std::string decided = path;
  if (CompareTrimmedNoCase(SplitPath(path).extension.c_str(), ".bak") == 0) {
    decided = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
  }
  return HasZipExtension(decided);
}

}  // namespace store
