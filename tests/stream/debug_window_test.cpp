/*
 * Checks the debug window against the fake simulator API: the hot key creates and destroys the
 * window, the flight loop formats lines only while it is shown, and drawing puts them on screen.
 * The lines are three header lines (time, elapsed time, update rate) followed by one line per
 * table variable, up to twelve, plus a "More variables" line when there are more. The window flag,
 * the stream-time registry and the global VariableTable persist across tests, so SetUp resets them
 * and TearDown releases them. Tests fill the table through LoadFloats or BuildVariableTable, then
 * call PrepareSampling before the window reads values.
 */
#include "plugin/debug_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "plugin/shell_state.h"
#include "stream/sampling.h"
#include "stream/stream_times.h"
#include "tests/catalogue/test_support.h"

namespace {

using test_support::AddDataRef;

class DebugWindowTest : public ::testing::Test {
 protected:
  // The fake simulator, the published stream times and the window state live outside the fixture,
  // so every test starts from a reset of all three.
  void SetUp() override {
    fakexplm::Reset();
    ResetStreamTimes();
    ResetDebugWindow();
  }
  // VariableTable is a global, not a fixture member, so it must be released here or the next test
  // would see this test's variables.
  void TearDown() override {
    DestroyDebugWindowIfShown();
    ReleaseSampling();
    VariableTable.Release();
  }
  // A table of `count` float variables v0, v1, ... with values 0.5, 1.5, ...
  void LoadFloats(int count) {
    // The first line "h" is the table's header line and names follow one per line; variable i
    // holds i + 0.5, so v0 reads 0.5 and v2 reads 2.5.
    std::string text = "h\n";
    for (int i = 0; i < count; ++i) {
      std::string name = "sim/v" + std::to_string(i);
      AddDataRef(name, xplmType_Float).floatValue = static_cast<float>(i) + 0.5f;
      text += name + "\n";
    }
    ASSERT_EQ(BuildVariableTable(text, VariableTable), kS_OK);
    ASSERT_EQ(PrepareSampling(), kS_OK);
  }
  std::vector<fakexplm::DrawnString> Draw() {
    fakexplm::DrawWindows();
    return fakexplm::Fake().drawn;
  }
};

// The input is in nanoseconds and prints as three-digit days, then hours, minutes, seconds and
// milliseconds. Example: 90061001000000 ns is 90061.001 s, which is 1 day plus 3661.001 s, giving
// "001:01:01:01.001". The last two cases show that sub-millisecond remainders are truncated, not
// rounded: 999999 ns prints as .000.
TEST(FormatDayTimeTest, DaysHoursMinutesSecondsAndMilliseconds) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "000:00:00:00.000"},
      {1500000000LL + 86400000000000LL, "001:00:00:01.500"},
      {20000000LL, "000:00:00:00.020"},
      {90061001000000LL, "001:01:01:01.001"},
      {86399999999999LL, "000:23:59:59.999"},
      {364LL * 86400000000000LL + 999999LL, "364:00:00:00.000"},
  };
  for (const auto& [ns, text] : cases) EXPECT_STREQ(FormatDayTime(ns).c_str(), text) << ns;
}

TEST_F(DebugWindowTest, HotKeyTogglesTheWindowAndOnlyAShownWindowIsFormatted) {
  LoadFloats(1);
  // While the window is hidden the flight loop leaves every line empty.
  FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_STREQ(DebugLine(0), "");  // hidden: nothing formatted

  HotKeyCallback(nullptr);
  ASSERT_EQ(DebugWindowShown, 1);
  ASSERT_EQ(fakexplm::Fake().windows.size(), 1u);
  const fakexplm::Window& w = *fakexplm::Fake().windows[0];
  EXPECT_EQ(w.left, 50);
  EXPECT_EQ(w.top, 600);
  EXPECT_EQ(w.right, 300);
  EXPECT_EQ(w.bottom, 300);
  EXPECT_EQ(w.visible, 1);
  // The mouse callback returns 1, so clicks inside the window go no further.
  EXPECT_EQ(w.mouse(DebugWindow, 0, 0, xplm_MouseDown, nullptr), 1);  // clicks are consumed

  FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_STREQ(DebugLine(0), "Time: 001:00:00:00.000");
  EXPECT_STREQ(DebugLine(1), "Elapsed time: 000:00:00:00.000");
  EXPECT_STREQ(DebugLine(2), "Update rate: 50.00");
  // Variable lines start at index 3, after the three header lines.
  EXPECT_STREQ(DebugLine(3), "v0: 0.500000");

  // The second press destroys the window and the third creates it again; DestroyDebugWindowIfShown
  // both removes the window and clears the flag.
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 0);
  EXPECT_TRUE(fakexplm::Fake().windows.empty());
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 1);
  EXPECT_EQ(fakexplm::Fake().windows.size(), 1u);
  DestroyDebugWindowIfShown();
  EXPECT_TRUE(fakexplm::Fake().windows.empty());
  EXPECT_EQ(DebugWindowShown, 0);
}

// The Time line shows one day more than FormatDayTime gives for the same value: 1500000000 ns is
// "000:00:00:01.500" there but "001:00:00:01.500" here. The Elapsed line is not shifted. Only the
// most recently registered stream is displayed.
TEST_F(DebugWindowTest, TimesOfTheShownStreamAreDisplayed) {
  LoadFloats(0);
  uint64_t older = RegisterStreamForDisplay();
  uint64_t newer = RegisterStreamForDisplay();
  PublishStreamTimes(older, 111, 1);  // not the shown stream
  PublishStreamTimes(newer, 1500000000LL, 20000000LL);
  HotKeyCallback(nullptr);
  FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_STREQ(DebugLine(0), "Time: 001:00:00:01.500");
  EXPECT_STREQ(DebugLine(1), "Elapsed time: 000:00:00:00.020");
  // When the newer stream ends the older one is shown from its next frame.
  UnregisterStreamForDisplay(newer);
  PublishStreamTimes(older, 90061001000000LL, 5000000000LL);
  FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_STREQ(DebugLine(0), "Time: 002:01:01:01.001");
  UnregisterStreamForDisplay(older);
}

// Only the part of each name after the last '/' is shown. Arrays show element 0 only. Data bytes
// print in hex after sign extension, so 0x80 becomes ffffff80 while 0x7F stays 7f. An unresolved
// name still takes its line but leaves it empty, and an empty array shows its name alone.
TEST_F(DebugWindowTest, VariableLinesByType) {
  AddDataRef("t/int", xplmType_Int).intValue = -7;
  AddDataRef("t/double", xplmType_Double).doubleValue = 2.25;
  AddDataRef("t/floats", xplmType_FloatArray).floats = {1.5f, 9.0f};
  AddDataRef("t/ints", xplmType_IntArray).ints = {42, 1};
  AddDataRef("t/high", xplmType_Data).bytes = {0x80, 0x01};
  AddDataRef("t/low", xplmType_Data).bytes = {0x7F};
  AddDataRef("t/empty", xplmType_FloatArray);
  const std::string longName = "t/" + std::string(120, 'n');
  AddDataRef(longName, xplmType_Int).intValue = 1;
  ASSERT_EQ(BuildVariableTable("h\nt/int\nt/missing\nt/double\nt/floats\nt/ints\nt/high\nt/low\nt/empty\n" + longName +
                               "\n", VariableTable),
            kS_OK);
  ASSERT_EQ(PrepareSampling(), kS_OK);
  HotKeyCallback(nullptr);
  FlightLoopCallback(0, 0, 0, nullptr);
  EXPECT_STREQ(DebugLine(3), "int: -7");
  EXPECT_STREQ(DebugLine(4), "");  // unresolved
  EXPECT_STREQ(DebugLine(5), "double: 2.250000");
  EXPECT_STREQ(DebugLine(6), "floats[0]: 1.500000");
  EXPECT_STREQ(DebugLine(7), "ints[0]: 42");
  EXPECT_STREQ(DebugLine(8), "high[0]: ffffff80");
  EXPECT_STREQ(DebugLine(9), "low[0]: 7f");
  EXPECT_STREQ(DebugLine(10), "empty");  // no element to show
  // The 120-character name, counting "t/", is cut to 100 characters, and its value does not appear
  // at all.
  EXPECT_EQ(std::string(DebugLine(11)), std::string(100, 'n'));  // cut to 100 characters
}

// There are three header lines plus one per variable, up to twelve: 5 variables give 8 lines, and
// 12 or 13 give 15. The 13th variable only adds the "More" line. Lines start at x 55, and y goes
// from 580 down in steps of 20.
TEST_F(DebugWindowTest, DrawsTheHeaderAndUpToTwelveVariableLines) {
  struct Case {
    int variables;
    size_t lines;
    bool moreLine;
  };
  for (const Case& c : {Case{5, 8, false}, Case{12, 15, false}, Case{13, 15, true}}) {
    SCOPED_TRACE(c.variables);
    // All cases run inside one test, so the fixture's setup and the release of the previous case's
    // sampling and table are repeated by hand.
    SetUp();
    ReleaseSampling();
    VariableTable.Release();
    LoadFloats(c.variables);
    HotKeyCallback(nullptr);
    FlightLoopCallback(0, 0, 0, nullptr);
    std::vector<fakexplm::DrawnString> drawn = Draw();
    ASSERT_EQ(drawn.size(), c.lines + (c.moreLine ? 1 : 0));
    EXPECT_EQ(fakexplm::Fake().darkBoxes, 1);
    for (size_t i = 0; i < c.lines; ++i) {
      EXPECT_EQ(drawn[i].x, 55);
      EXPECT_EQ(drawn[i].y, 600 - 20 - 20 * static_cast<int>(i));
      EXPECT_EQ(drawn[i].text, DebugLine(static_cast<int>(i)));
      EXPECT_EQ(drawn[i].color[0], 1.0f);
    }
    if (c.moreLine) {
      EXPECT_EQ(drawn.back().text, "More variables not listed.....");
      // 600 - 320 = 280 is the slot just after the fifteenth line (index 14 sits at 600 - 20 - 280
      // = 300).
      EXPECT_EQ(drawn.back().y, 600 - 320);
    }
    // The last line is variable lines - 4. For 15 lines that is "v11: 11.500000", since
    // std::to_string prints a double with six decimals.
    EXPECT_EQ(drawn[c.lines - 1].text, "v" + std::to_string(c.lines - 4) + ": " +
                                           std::to_string(static_cast<double>(c.lines - 4) + 0.5));
    DestroyDebugWindowIfShown();
  }
}

}  // namespace
