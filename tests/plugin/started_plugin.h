// A fixture for tests of the plug-in shell: the plug-in started as the
// simulator starts it, on a working folder of the test's own. PUBLIC points
// at a fresh folder with a Documents folder for the life of the test; Start
// places a variable file in the working folder first. Whatever was started
// is stopped at the end.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "plugin/shell_state.h"
#include "plugin/startup.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace plugintest {

class StartedPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    fakexplm::Reset();
    std::filesystem::create_directory(public_.path() / "Documents");
    hadPublic_ = platform::GetEnvironment("PUBLIC", oldPublic_);
    platform::SetEnvironment("PUBLIC", public_.str().c_str());
    TakeStatusLines();
  }
  void TearDown() override {
    if (started_) PluginStop();
    platform::SetEnvironment("PUBLIC", hadPublic_ ? oldPublic_.c_str() : nullptr);
    TakeStatusLines();
    fakexplm::Reset();
  }

  // The working folder the plug-in makes.
  std::filesystem::path WorkingFolder() const { return public_.path() / "Documents" / "Brev" / "BrevXPlaneFiles"; }

  // Starts the plug-in with `variableFile` as its variable file.
  void Start(const std::string& variableFile) {
    std::filesystem::create_directories(WorkingFolder());
    ASSERT_TRUE(testsupport::WriteFile((WorkingFolder() / "XPlaneVarFile.csv").string(), variableFile));
    char name[256], signature[256], description[256];
    ASSERT_EQ(PluginStart(name, signature, description), 1);
    started_ = true;
  }

  void Stop() {
    PluginStop();
    started_ = false;
  }

  // Every status line posted since the last call, oldest first.
  static std::vector<std::string> TakeStatusLines() {
    std::vector<std::string> lines;
    StatusMessageQueue().Drain([&](const char* line) { lines.emplace_back(line); });
    return lines;
  }

  testsupport::TempDir public_;
  bool hadPublic_ = false;
  std::string oldPublic_;
  bool started_ = false;
};

}  // namespace plugintest
