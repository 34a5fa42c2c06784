/*
 * Starts and stops the plugin against the fake simulator API that the StartedPlugin fixture sets
 * up. The tests check the three identity strings PluginStart fills, the working folder and the
 * three files written into it, and the callbacks start registers. They also follow lines posted to
 * the status queue into the simulator log, both through a flight-loop pump and through the flush
 * at stop. Each test ends with PluginStop, which the first test shows leaves no flight loop, hot
 * key or window registered in the fake.
 */
#include "plugin/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "tarvik_version.h"
#include "tests/plugin/started_plugin.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

using PluginStartTest = plugintest::StartedPlugin;

TEST_F(PluginStartTest, ReportsItselfCreatesTheWorkingFolderAndStopsCleanly) {
  char name[256], signature[256], description[256];
  // Filling name with '#' marks the bytes that stay untouched, so the check on name[100] shows
  // that PluginStart wrote no more than 100 bytes.
  std::memset(name, '#', sizeof name);
  ASSERT_EQ(PluginStart(name, signature, description), 1);
  EXPECT_STREQ(name, "BREV Tarvik Plugin");
  EXPECT_STREQ(signature, "brev.datasources.tarvik");
  EXPECT_STREQ(description, "This plugin sends flight sim data from X-Plane to BREV, v1.2");
  EXPECT_EQ(name[100], '#') << "at most 100 bytes are written";
  EXPECT_TRUE(Running);
  EXPECT_TRUE(fs::is_directory(WorkingFolder()));
  for (const char* file : {"XPlaneVarFile.csv", "BrevXPlane.prn", "BrevXPlane.brevConfig"}) {
    EXPECT_TRUE(fs::is_regular_file(WorkingFolder() / file)) << file;
  }
  // Start registers at least one flight loop; the log pump test below calls these callbacks by
  // hand.
  EXPECT_FALSE(fakexplm::Fake().flightLoops.empty());

  PluginStop();
  EXPECT_FALSE(Running);
  EXPECT_TRUE(fakexplm::Fake().flightLoops.empty()) << "nothing stays registered after stop";
  EXPECT_TRUE(fakexplm::Fake().hotKeys.empty());
  EXPECT_TRUE(fakexplm::Fake().windows.empty());
}

TEST_F(PluginStartTest, StartsEvenWhenNoFileCanBeWritten) {
  // "Brev" is a plain file: neither it nor the working folder inside it can
  // be made, so no file can be written.
  ASSERT_TRUE(testsupport::WriteFile((public_.path() / "Documents" / "Brev").string(), ""));
  char name[256], signature[256], description[256];
  EXPECT_EQ(PluginStart(name, signature, description), 1);
  // Start still returns 1 and the folder stays absent; the failure shows up only as a status line
  // naming the variable file's full path.
  EXPECT_FALSE(fs::exists(WorkingFolder()));
  std::vector<std::string> lines = TakeStatusLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Error - Creating Variable File: " + (WorkingFolder() / "XPlaneVarFile.csv").string()),
            lines.end());
  PluginStop();
}

TEST_F(PluginStartTest, PostedLinesReachTheSimulatorLogWithThePluginsName) {
  char name[256], signature[256], description[256];
  PluginStart(name, signature, description);
  // Draining with a null callback discards the start-up lines, and clearing the fake log leaves
  // only what this test posts.
  StatusMessageQueue().Drain(nullptr);
  fakexplm::Fake().log.clear();
  PostStatusMessage(StatusMessageQueue(), "Ready for %s", "take-off");
  // The log pump runs on the simulator's thread, from its own flight loop.
  bool pumped = false;
  for (auto& loop : fakexplm::Fake().flightLoops) {
    // Only loops scheduled with a positive interval are called, and at least one must be, or the
    // test fails on pumped.
    if (loop.interval > 0) {
      loop.callback(1.0f, 1.0f, 1, loop.refcon);
      pumped = true;
    }
  }
  EXPECT_TRUE(pumped);
  EXPECT_NE(fakexplm::Fake().log.find("BREV Tarvik Plugin: Ready for take-off\n"), std::string::npos);

  PostStatusMessage(StatusMessageQueue(), "last words");
  PluginStop();
  EXPECT_NE(fakexplm::Fake().log.find("BREV Tarvik Plugin: last words\n"), std::string::npos)
      << "stop flushes what is still queued";
}

TEST_F(PluginStartTest, NamesTheReleaseAfterTheStartUpLines) {
  char name[256], signature[256], description[256];
  PluginStart(name, signature, description);
  std::vector<std::string> lines;
  // Collecting every queued line right after start shows the order start posted them in: the
  // steps' lines first, the release name last.
  StatusMessageQueue().Drain([&](const char* text) { lines.push_back(text); });
  PluginStop();
  ASSERT_GE(lines.size(), 2u) << "the steps' own lines come first";
  EXPECT_EQ(lines.back(), "Tarvik " TARVIK_VERSION);
}

}  // namespace
