// Every function the simulator calls keeps exceptions inside the plug-in:
// the fake simulator throws from the interface function each callback uses,
// and the callback reports one status line instead of ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "plugin/debug_window.h"
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "plugin/status_queue.h"
#include "stream/sampling.h"
#include "tests/support/fake_xplm.h"
#include "tests/support/temp_dir.h"
#include "platform/environment.h"
#include "xplm/xplm.h"

extern "C" {
int XPluginStart(char* outName, char* outSignature, char* outDescription) noexcept;
void XPluginStop(void) noexcept;
}

namespace {

std::vector<std::string> TakeLines() {
  std::vector<std::string> lines;
  DrainStatusMessages([&](const char* text) { lines.emplace_back(text); });
  return lines;
}

long CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

class CallbackGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakexplm::Reset();
    TakeLines();
  }
  void TearDown() override {
    DestroyDebugWindowIfShown();
    ReleaseSampling();
    VariableTable.Release();
    fakexplm::Reset();
    TakeLines();
  }
};

TEST_F(CallbackGuardTest, SimulatorCallbacksReportWhatTheyCatch) {
  // One float variable, so that sampling calls the simulator.
  fakexplm::DataRef& ref = fakexplm::Fake().datarefs["g/f"];
  ref.types = xplmType_Float;
  ASSERT_EQ(BuildVariableTable("h\ng/f\n", VariableTable), kS_OK);
  ASSERT_EQ(PrepareSampling(), kS_OK);
  ResetDebugWindow();
  // Calls that succeed end any run of failures an earlier test left.
  FlightLoopCallback(0, 0, 0, nullptr);
  LogPumpCallback(1, 1, 1, nullptr);

  struct Case {
    const char* callback;
    const char* throwingFunction;
    std::function<void()> call;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"flight loop", "XPLMGetDataf", [] { EXPECT_EQ(FlightLoopCallback(0, 0, 0, nullptr), -1.0f); },
       "Error - Flight loop callback failed: fake XPLMGetDataf failure"},
      {"log pump", "XPLMDebugString",
       [] {
         PostStatusMessage("a line the log cannot take");
         EXPECT_EQ(LogPumpCallback(1, 1, 1, nullptr), 1.0f);
       },
       "Error - Log pump failed: fake XPLMDebugString failure"},
      {"hot key", "XPLMCreateWindow", [] { HotKeyCallback(nullptr); },
       "Error - Debug window hot key failed: fake XPLMCreateWindow failure"},
      {"draw", "XPLMGetWindowGeometry", [] { DrawCallback(reinterpret_cast<XPLMWindowID>(1), nullptr); },
       "Error - Debug window drawing failed: fake XPLMGetWindowGeometry failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callback);
    fakexplm::Fake().throwIn = c.throwingFunction;
    c.call();
    fakexplm::Fake().throwIn.clear();
    EXPECT_EQ(CountOf(TakeLines(), c.line), 1);
  }
  // The hot key that failed left no window behind and a consistent state:
  // the next press shows the window.
  EXPECT_EQ(DebugWindowShown, 0);
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 1);
  EXPECT_EQ(fakexplm::Fake().windows.size(), 1u);
}

TEST_F(CallbackGuardTest, ACallbackFailingEveryFrameReportsOncePerRunOfFailures) {
  fakexplm::DataRef& ref = fakexplm::Fake().datarefs["g/f"];
  ref.types = xplmType_Float;
  ASSERT_EQ(BuildVariableTable("h\ng/f\n", VariableTable), kS_OK);
  ASSERT_EQ(PrepareSampling(), kS_OK);
  const std::string line = "Error - Flight loop callback failed: fake XPLMGetDataf failure";
  FlightLoopCallback(0, 0, 0, nullptr);

  fakexplm::Fake().throwIn = "XPLMGetDataf";
  for (int frame = 0; frame < 100; ++frame) FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_EQ(CountOf(TakeLines(), line), 1);
  fakexplm::Fake().throwIn.clear();
  FlightLoopCallback(0, 0, 0, nullptr);
  fakexplm::Fake().throwIn = "XPLMGetDataf";
  FlightLoopCallback(0, 0, 0, nullptr);
  fakexplm::Fake().throwIn.clear();
  EXPECT_EQ(CountOf(TakeLines(), line), 1) << "a new run of failures is reported again";
}

TEST_F(CallbackGuardTest, StartAndStopReportWhatEscapesThemAndStillSucceed) {
  testsupport::TempDir pub;
  std::filesystem::create_directory(pub.path() / "Documents");
  std::string oldPublic;
  bool hadPublic = platform::GetEnvironment("PUBLIC", oldPublic);
  platform::SetEnvironment("PUBLIC", pub.str().c_str());

  char name[256], signature[256], description[256];
  fakexplm::Fake().throwIn = "XPLMRegisterHotKey";
  EXPECT_EQ(XPluginStart(name, signature, description), 1);
  fakexplm::Fake().throwIn.clear();
  EXPECT_NE(fakexplm::Fake().log.find("BREV Tarvik Plugin: Error - Start-up failed: fake XPLMRegisterHotKey failure\n"),
            std::string::npos)
      << fakexplm::Fake().log;

  fakexplm::Fake().throwIn = "XPLMUnregisterFlightLoopCallback";
  XPluginStop();
  fakexplm::Fake().throwIn.clear();
  EXPECT_NE(fakexplm::Fake().log.find("BREV Tarvik Plugin: Error - Stop failed: fake "
                                      "XPLMUnregisterFlightLoopCallback failure\n"),
            std::string::npos)
      << fakexplm::Fake().log;
  XPluginStop();  // what the failed stop left running is stopped now
  platform::SetEnvironment("PUBLIC", hadPublic ? oldPublic.c_str() : nullptr);
}

}  // namespace
