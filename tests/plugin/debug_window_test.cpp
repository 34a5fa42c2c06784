// The debug window: its lines formatted from a table, a sample store and
// stream times of the test's own, how they are drawn, and the window the
// hot key toggles in a started plug-in.
#include "plugin/debug_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/variable_file.h"
#include "catalogue/variable_table.h"
#include "plugin/flight_loop.h"
#include "stream/sample_store.h"
#include "stream/stream_times.h"
#include "tests/plugin/started_plugin.h"
#include "tests/support/fake_xplm.h"

namespace {

using fakexplm::AddDataRef;

// A variable file of `count` float variables v0, v1, ... with values 0.5,
// 1.5, ..., published in the fake simulator.
std::string FloatVariables(int count) {
  // A header line comes first, then one name per line. Each name is published as a float dataref
  // beforehand so the table resolves it.
  std::string text = "h\n";
  for (int i = 0; i < count; ++i) {
    std::string name = "sim/v" + std::to_string(i);
    // Values are i + 0.5, so v4 holds 4.5; the draw test rebuilds that text for its last line.
    AddDataRef(name, xplmType_Float).floatValue = static_cast<float>(i) + 0.5f;
    text += name + "\n";
  }
  return text;
}

// Lines formatted from variables, a store and times of the test's own.
class DebugLinesTest : public ::testing::Test {
 protected:
  // Clears datarefs and drawing records left by earlier tests.
  void SetUp() override { fakexplm::Reset(); }

  // Loads the variables of `variableFile`, samples them once and formats.
  void Format(const std::string& variableFile, const StreamTimes& times = StreamTimes{}) {
    // The order matters: the store is built from the table's entries, sampled once to read the
    // simulator's values, and only then formatted.
    ASSERT_EQ(BuildVariableTable(variableFile, variables_), kS_OK);
    ASSERT_EQ(store_.Build(variables_.Entries(), variables_.Count()), kS_OK);
    store_.Sample();
    lines_.Format(variables_, store_, times);
  }

  tVariableTable variables_;
  tSampleStore store_;
  tDebugLines lines_;
};

// The input is nanoseconds. Milliseconds are truncated, not rounded, so 86399999999999 ends in
// .999 and 364 days + 999999 ns ends in .000. For example, 90061001000000 ns = 1 day + 3661.001 s
// = 001:01:01:01.001.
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

TEST_F(DebugLinesTest, TimesOfTheShownStreamAreDisplayed) {
  StreamTimesDisplay display;
  uint64_t older = display.Register();
  uint64_t newer = display.Register();
  // Only the most recently registered stream is shown, so this publish changes nothing displayed.
  display.Publish(older, 111, 1);  // not the shown stream
  display.Publish(newer, 1500000000LL, 20000000LL);
  Format("h\n", display.Displayed());
  // The Time line shows one day more than FormatDayTime of the published value. 1.5 s appears as
  // 001:00:00:01.500, the same text as the day-plus-1.5 s case above.
  EXPECT_STREQ(lines_.Line(0), "Time: 001:00:00:01.500");
  EXPECT_STREQ(lines_.Line(1), "Elapsed time: 000:00:00:00.020");
  EXPECT_STREQ(lines_.Line(2), "Update rate: 50.00");
  // When the newer stream ends the older one is shown from its next frame.
  display.Unregister(newer);
  display.Publish(older, 90061001000000LL, 5000000000LL);
  lines_.Format(variables_, store_, display.Displayed());
  EXPECT_STREQ(lines_.Line(0), "Time: 002:01:01:01.001");
  // Leaves no stream registered in the display.
  display.Unregister(older);
}

TEST_F(DebugLinesTest, VariableLinesByType) {
  AddDataRef("t/int", xplmType_Int).intValue = -7;
  AddDataRef("t/double", xplmType_Double).doubleValue = 2.25;
  AddDataRef("t/floats", xplmType_FloatArray).floats = {1.5f, 9.0f};
  AddDataRef("t/ints", xplmType_IntArray).ints = {42, 1};
  AddDataRef("t/high", xplmType_Data).bytes = {0x80, 0x01};
  AddDataRef("t/low", xplmType_Data).bytes = {0x7F};
  AddDataRef("t/empty", xplmType_FloatArray);
  const std::string longName = "t/" + std::string(120, 'n');
  AddDataRef(longName, xplmType_Int).intValue = 1;
  Format("h\nt/int\nt/missing\nt/double\nt/floats\nt/ints\nt/high\nt/low\nt/empty\n" + longName + "\n");
  EXPECT_STREQ(lines_.Line(3), "int: -7");
  EXPECT_STREQ(lines_.Line(4), "");  // unresolved
  EXPECT_STREQ(lines_.Line(5), "double: 2.250000");
  EXPECT_STREQ(lines_.Line(6), "floats[0]: 1.500000");
  EXPECT_STREQ(lines_.Line(7), "ints[0]: 42");
  EXPECT_STREQ(lines_.Line(8), "high[0]: ffffff80");
  EXPECT_STREQ(lines_.Line(9), "low[0]: 7f");
  EXPECT_STREQ(lines_.Line(10), "empty");  // no element to show
  // The whole line is cut at 100 characters, so the 120-character name leaves no room for its
  // value.
  EXPECT_EQ(std::string(lines_.Line(11)), std::string(100, 'n'));  // cut to 100 characters
}

TEST_F(DebugLinesTest, DrawsTheHeaderAndUpToTwelveVariableLines) {
  struct Case {
    int variables;
    size_t lines;
    bool moreLine;
  };
  // Three header lines plus at most 12 variable lines make 15. A 13th variable adds one "More..."
  // line instead.
  for (const Case& c : {Case{5, 8, false}, Case{12, 15, false}, Case{13, 15, true}}) {
    SCOPED_TRACE(c.variables);
    fakexplm::Reset();
    Format(FloatVariables(c.variables));
    XPLMWindowID window = XPLMCreateWindow(50, 600, 300, 300, 1, nullptr, nullptr, nullptr, nullptr);
    lines_.Draw(window, variables_.Count());
    const std::vector<fakexplm::DrawnString>& drawn = fakexplm::Fake().drawn;
    ASSERT_EQ(drawn.size(), c.lines + (c.moreLine ? 1 : 0));
    EXPECT_EQ(fakexplm::Fake().darkBoxes, 1);
    for (size_t i = 0; i < c.lines; ++i) {
      EXPECT_EQ(drawn[i].x, 55);
      // Lines start 20 below the window top and step down by 20. The "More..." line takes the next
      // row: 600 - 20 - 20 * 15 = 280.
      EXPECT_EQ(drawn[i].y, 600 - 20 - 20 * static_cast<int>(i));
      EXPECT_EQ(drawn[i].text, lines_.Line(static_cast<int>(i)));
      EXPECT_EQ(drawn[i].color[0], 1.0f);
    }
    if (c.moreLine) {
      EXPECT_EQ(drawn.back().text, "More variables not listed.....");
      EXPECT_EQ(drawn.back().y, 600 - 320);
    }
    // The last drawn line is variable c.lines - 4. For example, 8 lines give v4, shown as
    // "4.500000" like std::to_string.
    EXPECT_EQ(drawn[c.lines - 1].text, "v" + std::to_string(c.lines - 4) + ": " +
                                           std::to_string(static_cast<double>(c.lines - 4) + 0.5));
  }
}

using DebugWindowTest = plugintest::StartedPlugin;

TEST_F(DebugWindowTest, HotKeyTogglesTheWindowAndOnlyAShownWindowIsFormatted) {
  ASSERT_NO_FATAL_FAILURE(Start(FloatVariables(1)));
  FlightLoopCallback(0, 0, 0, nullptr);
  // While the window is hidden, the flight loop leaves the debug lines unformatted.
  EXPECT_STREQ(DebugLine(0), "");  // hidden: nothing formatted

  HotKeyCallback(nullptr);
  ASSERT_EQ(DebugWindowShown, 1);
  ASSERT_EQ(fakexplm::Fake().windows.size(), 1u);
  const fakexplm::Window& w = *fakexplm::Fake().windows[0];
  // The hot key creates the window with the same geometry the draw test uses.
  EXPECT_EQ(w.left, 50);
  EXPECT_EQ(w.top, 600);
  EXPECT_EQ(w.right, 300);
  EXPECT_EQ(w.bottom, 300);
  EXPECT_EQ(w.visible, 1);
  EXPECT_EQ(w.mouse(DebugWindow, 0, 0, xplm_MouseDown, nullptr), 1);  // clicks are consumed

  FlightLoopCallback(0, 0, 0, nullptr);
  // No stream time has been published here, yet the Time line still carries the one-day offset.
  EXPECT_STREQ(DebugLine(0), "Time: 001:00:00:00.000");
  EXPECT_STREQ(DebugLine(1), "Elapsed time: 000:00:00:00.000");
  EXPECT_STREQ(DebugLine(2), "Update rate: 50.00");
  EXPECT_STREQ(DebugLine(3), "v0: 0.500000");
  fakexplm::DrawWindows();
  ASSERT_EQ(fakexplm::Fake().drawn.size(), 4u);  // the window draws the shell's lines
  EXPECT_EQ(fakexplm::Fake().drawn[3].text, "v0: 0.500000");

  // Pressing again destroys the window rather than hiding it, and a third press recreates it.
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 0);
  EXPECT_TRUE(fakexplm::Fake().windows.empty());
  HotKeyCallback(nullptr);
  EXPECT_EQ(DebugWindowShown, 1);
  EXPECT_EQ(fakexplm::Fake().windows.size(), 1u);
  // Stopping destroys a shown window and clears the shown flag.
  Stop();
  EXPECT_TRUE(fakexplm::Fake().windows.empty());
  EXPECT_EQ(DebugWindowShown, 0);
}

}  // namespace
