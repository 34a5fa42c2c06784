// Every function the simulator calls keeps exceptions inside the plug-in:
// the fake simulator throws from the interface function each callback uses,
// and the callback reports one status line instead of ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "plugin/debug_window.h"
#include "plugin/flight_loop.h"
#include "plugin/log_pump.h"
#include "plugin/shell_state.h"
#include "tests/plugin/started_plugin.h"
#include "tests/support/fake_xplm.h"
#include "xplm/xplm.h"

extern "C" {
int XPluginStart(char* outName, char* outSignature, char* outDescription) noexcept;
void XPluginStop(void) noexcept;
}

namespace {

long CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

class CallbackGuardTest : public plugintest::StartedPlugin {
 protected:
  // The plug-in started with one float variable, so that sampling calls the
  // simulator.
  void StartWithOneFloat() {
    fakexplm::Fake().datarefs["g/f"].types = xplmType_Float;
    ASSERT_NO_FATAL_FAILURE(Start("h\ng/f\n"));
    TakeStatusLines();
  }
};

TEST_F(CallbackGuardTest, SimulatorCallbacksReportWhatTheyCatch) {
  ASSERT_NO_FATAL_FAILURE(StartWithOneFloat());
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
         PostStatusMessage(StatusMessageQueue(), "a line the log cannot take");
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
    EXPECT_EQ(CountOf(TakeStatusLines(), c.line), 1);
  }
  // The hot key that failed left no window behind and a consistent state:
  // the next press shows the window.
  EXPECT_EQ(DebugWindowShown, 0);
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 1);
  EXPECT_EQ(fakexplm::Fake().windows.size(), 1u);
}

TEST_F(CallbackGuardTest, ACallbackFailingEveryFrameReportsOncePerRunOfFailures) {
  ASSERT_NO_FATAL_FAILURE(StartWithOneFloat());
  const std::string line = "Error - Flight loop callback failed: fake XPLMGetDataf failure";
  FlightLoopCallback(0, 0, 0, nullptr);

  fakexplm::Fake().throwIn = "XPLMGetDataf";
  for (int frame = 0; frame < 100; ++frame) FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_EQ(CountOf(TakeStatusLines(), line), 1);
  fakexplm::Fake().throwIn.clear();
  FlightLoopCallback(0, 0, 0, nullptr);
  fakexplm::Fake().throwIn = "XPLMGetDataf";
  FlightLoopCallback(0, 0, 0, nullptr);
  fakexplm::Fake().throwIn.clear();
  EXPECT_EQ(CountOf(TakeStatusLines(), line), 1) << "a new run of failures is reported again";
}

TEST_F(CallbackGuardTest, StartAndStopReportWhatEscapesThemAndStillSucceed) {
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
}

}  // namespace
