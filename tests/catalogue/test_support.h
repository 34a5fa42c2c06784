// Helpers shared by the catalogue and stream tests: a temporary working
// folder, whole-file reads and writes, and datarefs of the fake simulator.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/fake_xplm.h"

namespace test_support {

// A fresh folder under the temporary folder, removed (files and folder) at
// the end.
class WorkingFolderFixture {
 public:
  WorkingFolderFixture();
  ~WorkingFolderFixture();
  const std::string& Folder() const { return folder_; }
  std::string PathOf(const char* name) const { return platform::JoinPath(folder_, name); }

 private:
  std::string folder_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Publishes a dataref in the fake simulator; the reference stays valid
// until fakexplm::Reset.
fakexplm::DataRef& AddDataRef(const std::string& name, int types);
// Value reads over every dataref of the fake simulator.
int TotalValueReads();

}  // namespace test_support
