/*
 * Picks the folder for the plug-in's files: the first of the public and all-users Documents
 * folders that exists gets a "Brev" subfolder, created if missing, and "BrevXPlaneFiles" is joined
 * under that.
 */
#include "plugin/working_folder.h"

#include <string>

#include "platform/environment.h"
#include "platform/files.h"

namespace {

// Builds, for example, "%PUBLIC%" then Documents with platform::kPathSeparator before and after
// it, ready for ExpandEnvironment.
std::string DocumentsPattern(const char* variable) {
  std::string pattern = "%";
  pattern += variable;
  pattern += '%';
  pattern += platform::kPathSeparator;
  pattern += "Documents";
  pattern += platform::kPathSeparator;
  return pattern;
}

// `documents` trimmed, then "Brev"; the result is created when it is not a
// directory yet.
std::string BrevFolderUnder(const std::string& documents) {
  tString text(documents.c_str());
  if (text.Buffer() != nullptr) Trim(text.Buffer());
  std::string folder = platform::JoinPath(text.c_str(), "Brev");
  // IsDirectory comes first, so an existing folder is not made again; a failed MakeDirectory is
  // not reported and the path is returned anyway.
  if (!platform::IsDirectory(folder)) platform::MakeDirectory(folder);
  return folder;
}

}  // namespace

HResult ResolveBaseFolder(tString& baseFolder) {
  for (const char* variable : {"PUBLIC", "ALLUSERSPROFILE"}) {
    std::string documents = platform::ExpandEnvironment(DocumentsPattern(variable));
    if (platform::IsDirectory(documents)) {
      baseFolder.Assign(BrevFolderUnder(documents).c_str());
      return kS_OK;
    }
  }
  baseFolder.Clear();
  return kS_OK;
}

std::string ResolveWorkingFolder() {
  tString base;
  ResolveBaseFolder(base);
  if (base.Buffer() != nullptr) Trim(base.Buffer());
  return platform::JoinPath(base.c_str(), "BrevXPlaneFiles");
}
