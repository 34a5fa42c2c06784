#include "plugin/working_folder.h"

#include <string>

#include "platform/environment.h"
#include "platform/files.h"
#include "plugin/shell_state.h"

namespace {

std::string DocumentsPattern(const char* variable) {
  std::string pattern = "%";
  pattern += variable;
  pattern += '%';
  pattern += platform::kPathSeparator;
  pattern += "Documents";
  pattern += platform::kPathSeparator;
  return pattern;
}

// Trims `folder`, appends a separator when it has none and "Brev"; the result
// is created when it is not a directory yet.
std::string BrevFolderUnder(const std::string& documents) {
  tString text(documents.c_str());
  if (text.Buffer() != nullptr) Trim(text.Buffer());
  std::string folder = text.c_str();
  if (!folder.empty() && folder.back() != platform::kPathSeparator) folder += platform::kPathSeparator;
  folder += "Brev";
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

void SetUpWorkingFolder() {
  ResolveBaseFolder(WorkingFolder);
  if (WorkingFolder.Buffer() != nullptr) Trim(WorkingFolder.Buffer());
  int32_t length = WorkingFolder.Length();
  if (length > 0 && WorkingFolder.c_str()[length - 1] != platform::kPathSeparator) {
    const char separator[2] = {platform::kPathSeparator, '\0'};
    WorkingFolder.Append(separator);
  }
  WorkingFolder.Append("BrevXPlaneFiles");
  PrnFileName.Assign("BrevXPlane.prn");
  VarFileName.Assign("XPlaneVarFile.csv");
  ConfigFileName.Assign("BrevXPlane.brevConfig");
}
