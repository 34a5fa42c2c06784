// tarvik-sim run as a separate process with the test plug-in: the plug-in's
// life cycle, flight-loop counts, hot keys and windows, datarefs of every
// type, cycles, refusing and misbehaving plug-ins, and the ways a run ends.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/host_info.h"
#include "platform/process.h"
#include "tests/support/files.h"

namespace {

using testsupport::NativePath;
using testsupport::ReadFile;
using testsupport::ReadOutput;
using testsupport::WriteFile;

// Built-in paths from the build, converted to the platform's native form.
const std::string kSim = NativePath(TARVIK_SIM_PATH);
const std::string kPlugin = NativePath(TEST_PLUGIN_PATH);
const std::string kPluginNoEnable = NativePath(TEST_PLUGIN_NOENABLE_PATH);
// Two minutes, used both as the limit for a run and as the limit for WaitForOutput.
constexpr int kRunTimeoutMs = 120000;

// Counts non-overlapping occurrences, since each search resumes after the previous match: "aa"
// occurs twice in "aaaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// Each test gets its own folder named with the process id and a serial number, so separate test
// processes and successive tests never share output files.
class SimRun : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = platform::TempFolder() + "tarvik-simhost-" + std::to_string(platform::ProcessId()) + "-" +
           std::to_string(++serial);
    platform::MakeDirectory(dir_);
  }
  // Removes only the listed file names, then the folder itself.
  void TearDown() override {
    for (const char* f : {"out.txt", "err.txt", "window.txt", "window.log", "log.txt", "datarefs.txt"}) {
      platform::RemoveFile(Path(f));
    }
    std::remove(dir_.c_str());
  }

  std::string Path(const std::string& name) const { return platform::JoinPath(dir_, name); }

  // Standard output and error go to files in the test folder. All three TARVIK_TEST_ variables are
  // always set, empty when not given, and carry the test plug-in's mode, dataref names and dump
  // frame.
  platform::ProcessSpec Spec(std::vector<std::string> args, const std::string& mode = "",
                             const std::string& datarefs = "", const std::string& dumpFrame = "") {
    platform::ProcessSpec spec;
    spec.program = kSim;
    spec.args = std::move(args);
    spec.stdoutPath = Path("out.txt");
    spec.stderrPath = Path("err.txt");
    spec.environment = {{"TARVIK_TEST_PLUGIN", mode},
                        {"TARVIK_TEST_DATAREFS", datarefs},
                        {"TARVIK_TEST_DUMP_FRAME", dumpFrame}};
    return spec;
  }

  // Runs to the end; fills out_, err_ and returns the exit code (-1 on a
  // time-out or a failure to start).
  int Run(const platform::ProcessSpec& spec) {
    platform::Process p;
    std::string error;
    if (!p.Start(spec, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    int code = -1;
    // On a time-out the child is killed and waited for without limit, so it has ended before its
    // output files are read.
    if (!p.Wait(kRunTimeoutMs, &code)) {
      ADD_FAILURE() << "tarvik-sim did not end in time";
      p.Kill();
      p.Wait(-1);
      code = -1;
    }
    out_ = ReadOutput(Path("out.txt"));
    err_ = ReadOutput(Path("err.txt"));
    return code;
  }

  int Run(std::vector<std::string> args, const std::string& mode = "", const std::string& datarefs = "",
          const std::string& dumpFrame = "") {
    return Run(Spec(std::move(args), mode, datarefs, dumpFrame));
  }

  // Waits until the running child's standard output holds `text`.
  bool WaitForOutput(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadOutput(Path("out.txt")).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Asserts that `parts` appear in `text` in this order.
  static void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const auto& p : parts) {
      size_t found = text.find(p, at);
      ASSERT_NE(found, std::string::npos) << "missing (in order): " << p << "\n--- output:\n" << text;
      at = found + p.size();
    }
  }

  std::string dir_;
  std::string out_, err_;
};

// 2 s at 50 fps is 100 frames: the every-frame loop runs 100 times, the every-fifth-frame loop 20
// times, and the 1-second loop twice, at frames 50 and 100. The hot key is registered and never
// removed, which gives the closing note.
TEST_F(SimRun, RunsThePluginThroughItsLifeAndCountsFlightLoopCalls) {
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "2", "--fps", "50", "--fast", "--log", Path("log.txt")}), 0)
      << out_ << err_;
  ExpectInOrder(out_, {"tarvik-sim: loading ",
                       "test plugin: start (load count 1)\n",
                       "tarvik-sim: hot key registered: \"Test Window\" (virtual key 0xba, flags 9)\n",
                       "tarvik-sim: plug-in name: Tarvik Simhost Test Plugin\n",
                       "tarvik-sim: plug-in signature: tarvik.test.simhost\n",
                       "tarvik-sim: plug-in description: Exercises the stand-in simulator\n",
                       "test plugin: enable\n",
                       "test plugin: message 102 from 0\n",
                       "tick 1 at frame 50 after 1.000 s\n",
                       "tick 2 at frame 100 after 1.000 s\n",
                       "tarvik-sim: disabling after 100 frames (2.000 s simulated)\n",
                       "test plugin: disable\n",
                       "test plugin: stop every=100 every5=20 seconds=2 once=1 self_unregister=3\n",
                       "tarvik-sim: flight loop 1 (registered with interval -1) was called 100 times\n",
                       "tarvik-sim: flight loop 3 (registered with interval 1) was called 2 times\n",
                       "tarvik-sim: note: the plug-in left 1 hot key(s) registered after XPluginStop\n",
                       "tarvik-sim: plug-in stopped and unloaded\n"});
  EXPECT_EQ(err_, "");
  // The log file holds the plug-in's text alone, as the simulator's log would.
  std::string log = ReadFile(Path("log.txt"));
  // rfind(x, 0) == 0 means the log begins with x.
  EXPECT_EQ(log.rfind("test plugin: start (load count 1)\n", 0), 0u) << log;
  EXPECT_EQ(log.find("tarvik-sim"), std::string::npos) << log;
  EXPECT_NE(log.find("test plugin: stop every=100"), std::string::npos);
}

// Without --fast the run is paced to real time, so 1 s at 20 fps must take at least 800 ms; only
// this lower bound is checked. The 20 frames give every=20 and every5=4.
TEST_F(SimRun, HoldsTheFrameRateToTheWallClock) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "1", "--fps", "20"}), 0) << out_ << err_;
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(800));
  EXPECT_NE(out_.find("stop every=20 every5=4 seconds=1"), std::string::npos) << out_;
}

TEST_F(SimRun, HotKeyOpensAWindowWhoseTextIsRecorded) {
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "1", "--fps", "20", "--fast", "--hotkey-at", "0.5", "--click-at",
                 "0.75", "--window-text", Path("window.txt"), "--window-log", Path("window.log")}),
            0)
      << out_ << err_;
  ExpectInOrder(out_, {"tarvik-sim: pressing 1 hot key(s) (scheduled) at t=0.500 (frame 10)\n",
                       "tarvik-sim: window 1 created: left 50, top 600, right 300, bottom 300, visible\n",
                       "window shown\n", "tarvik-sim: pressed hot key \"Test Window\"\n", "click 1 at 175,450\n",
                       "click 3 at 175,450\n", "tarvik-sim: clicked 1 window(s) at t=0.750\n",
                       "tarvik-sim: window 1 destroyed\n"});
  EXPECT_EQ(ReadFile(Path("window.txt")), "Test window\nframe 20\ngeometry 50 600 300 300\n");
  std::string log = ReadFile(Path("window.log"));
  EXPECT_EQ(log.rfind("@@ cycle 1 frame 10 t=0.500 windows=1\nTest window\nframe 10\ngeometry 50 600 300 300\n"
                      "@@ cycle 1 frame 11 t=0.550 windows=1\nTest window\nframe 11\n",
                      0),
            0u)
      << log;
  // One "@@ " header for each frame from 10 to 20 inclusive, which is 11.
  EXPECT_EQ(Count(log, "@@ "), 11);
  EXPECT_EQ(err_, "");
}

// The press times are given unsorted, yet run in time order: 0.5 s opens the window and 1 s closes
// it. 9 s lies past the 1.5 s run and is reported as not reached. window.txt is empty because no
// window is open at the end. The log ends at the frame-20 entry showing no windows.
TEST_F(SimRun, PressingTheHotKeyAgainClosesTheWindow) {
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "1.5", "--fps", "20", "--fast", "--hotkey-at", "1", "--hotkey-at",
                 "0.5", "--hotkey-at", "9", "--window-text", Path("window.txt"), "--window-log", Path("window.log")}),
            0)
      << out_ << err_;
  EXPECT_EQ(ReadFile(Path("window.txt")), "");
  std::string log = ReadFile(Path("window.log"));
  EXPECT_EQ(log.rfind("@@ cycle 1 frame 10 t=0.500 windows=1\n", 0), 0u) << log;
  const std::string closing = "@@ cycle 1 frame 20 t=1.000 windows=0\n";
  ASSERT_GE(log.size(), closing.size());
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << log;
  ExpectInOrder(out_, {"window shown\n", "tarvik-sim: window 1 destroyed\n", "window hidden\n",
                       "tarvik-sim: note: the hot key press at 9 s was not reached\n"});
}

// Type masks: int 1, float 2, double 4, floatarray 8, intarray 16, data 32, ifd 7. At t = 0.5,
// "ramp 2" from 10 gives 11. ifd 2.75 with "ramp -1" gives 2.25, and 2 as an int. "3*7" makes five
// ints. The ramps 1,0,-1 give 1, 1.5, 2. Reading at the end returns 0. The empty array leaves the
// -1 sentinels untouched. --no-scenario leaves latitude undefined.
TEST_F(SimRun, PublishesDatarefsOfEveryTypeFromAFile) {
  ASSERT_TRUE(WriteFile(Path("datarefs.txt"),
                        "# every kind of dataref\r\n"
                        "test/int int -42\r\n"
                        "test/float float 0.1\r\n"
                        "test/double double 47.123456789012345\r\n"
                        "test/ramp double 10 ramp 2\r\n"
                        "test/ifd ifd 2.75 ramp -1\r\n"
                        "test/ia intarray 1,-2,3*7\r\n"
                        "test/fa floatarray 0.5,1.5,2.5 ramp 1,0,-1\r\n"
                        "test/data data 0x00,0x7f,0x80,255\r\n"
                        "test/text data \"AB C\"\r\n"
                        "test/empty floatarray -\r\n"));
  // Semicolon-separated names handed to the plug-in through TARVIK_TEST_DATAREFS.
  const std::string names =
      "test/int;test/float;test/double;test/ramp;test/ifd;test/ia;test/fa;test/data;test/text;test/empty;"
      "sim/flightmodel/position/latitude";
  // Frame 2 at 4 frames per second: t = 0.5 s.
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "1", "--fps", "4", "--fast", "--no-scenario", "--datarefs",
                 Path("datarefs.txt")},
                "", names, "2"),
            0)
      << out_ << err_;
  ExpectInOrder(out_, {"dataref test/int types=1 int=-42\n",
                       "dataref test/float types=2 float=0.100000001\n",
                       "dataref test/double types=4 double=47.123456789012344\n",
                       "dataref test/ramp types=4 double=11\n",
                       "dataref test/ifd types=7 int=2 float=2.25 double=2.25\n",
                       "dataref test/ia types=16 intarray=5:1,-2,7,7,7 vi[1:2]=2:-2,7\n",
                       "dataref test/fa types=8 floatarray=3:1,1.5,2 vf[1:2]=2:1.5,2 vf[end]=0\n",
                       "dataref test/data types=32 data=4:007f80ff b[1:2]=2:7f80\n",
                       "dataref test/text types=32 data=4:41422043 b[1:2]=2:4220\n",
                       "dataref test/empty types=8 floatarray=0: vf[1:2]=0:-1,-1 vf[end]=0\n",
                       "dataref sim/flightmodel/position/latitude missing\n"});
  EXPECT_EQ(err_, "");
}

TEST_F(SimRun, TheScenarioIsDeterministic) {
  const std::string names =
      "tarvik/test/int_frame;tarvik/test/intarray;tarvik/test/data;tarvik/test/int_float;"
      "sim/flightmodel/position/latitude;sim/flightmodel/position/psi;sim/flightmodel/position/R";
  // Dumps the built-in scenario at frame 3. The first run uses --fast and the second does not, so
  // matching dataref lines show that the values follow the frame and not the wall clock.
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "0.1", "--fast"}, "", names, "3"), 0) << out_ << err_;
  ExpectInOrder(out_, {"dataref tarvik/test/int_frame types=1 int=3\n",
                       "dataref tarvik/test/intarray types=16 intarray=8:3,13,23,33,43,53,63,73 vi[1:2]=2:13,23\n",
                       "dataref tarvik/test/data types=32 data=16:030405060708090a0b0c0d0e0f101112 b[1:2]=2:0405\n",
                       "dataref tarvik/test/int_float types=3 int=7 float=7.5\n",
                       "dataref sim/flightmodel/position/latitude types=4 double=47.0",
                       "dataref sim/flightmodel/position/psi types=2 float=90.1500015\n",
                       "dataref sim/flightmodel/position/R types=2 float=3\n"});
  // Keeps the dump from the first "dataref " line up to the next "tarvik-sim" line.
  std::string first = out_.substr(out_.find("dataref "));
  first = first.substr(0, first.find("tarvik-sim"));
  ASSERT_EQ(Run({"--plugin", kPlugin, "--seconds", "0.1"}, "", names, "3"), 0);
  EXPECT_NE(out_.find(first), std::string::npos) << "a second run read other values:\n" << first << "\n" << out_;
}

// Each cycle loads the plug-in anew, so its load count is 1 every time. At 40 fps, every=10 means
// each cycle ran 10 frames, that is 0.25 s.
TEST_F(SimRun, CyclesLoadAFreshPluginEachTime) {
  ASSERT_EQ(Run({"--plugin", kPlugin, "--cycles", "3", "--fps", "40", "--fast"}), 0) << out_ << err_;
  EXPECT_EQ(Count(out_, "test plugin: start (load count 1)\n"), 3) << out_;
  EXPECT_EQ(Count(out_, "stop every=10 every5=2 seconds=0 once=1 self_unregister=3\n"), 3) << out_;
  EXPECT_EQ(Count(out_, "tarvik-sim: plug-in stopped and unloaded\n"), 3);
  ExpectInOrder(out_, {"tarvik-sim: cycle 1 of 3\n", "tarvik-sim: cycle 2 of 3\n", "tarvik-sim: cycle 3 of 3\n"});
}

// Exit codes used here: 3 when XPluginStart or XPluginEnable returns 0, 2 when the plug-in cannot
// be loaded, 4 for a fault detected during the run, 0 otherwise. A thread that ends after
// XPluginStop only earns a note on standard output.
TEST_F(SimRun, ReportsPluginsThatRefuseOrMisbehave) {
  struct Case {
    const char* name;
    std::string plugin;
    const char* mode;
    std::vector<std::string> extra;
    int exitCode;
    const char* inStderr;
    const char* inStdout;
  } cases[] = {
      {"start refused", kPlugin, "refuse_start", {}, 3, "error: XPluginStart returned 0", "load count 1"},
      {"enable refused", kPlugin, "refuse_enable", {}, 3, "error: XPluginEnable returned 0", "test plugin: stop"},
      {"missing export", kPluginNoEnable, "", {}, 2, "does not export XPluginEnable\n", ""},
      {"not a library", Path("nothing-here.xpl"), "", {}, 2, "error: cannot load ", ""},
      {"name overrun", kPlugin, "long_name", {}, 4, "fault: XPluginStart wrote past the end of the name buffer",
       "plug-in signature: tarvik.test.simhost"},
      {"log from a worker", kPlugin, "offthread_log", {}, 4,
       "fault: XPLMDebugString called from a thread other than the simulator's",
       "test plugin: hello from a worker thread\n"},
      {"bad handle", kPlugin, "bad_handle", {}, 4, "fault: XPLMGetDataf called with unknown dataref handle 0x7777",
       "bad handle read 0\n"},
      {"thread left running", kPlugin, "leak_thread", {"--thread-grace", "300"}, 4,
       "thread(s) of the plug-in still running", "test plugin: stop"},
      {"thread ends late", kPlugin, "late_thread", {}, 0, "",
       "were still running when XPluginStop returned; they ended within"},
      {"unregisters its hot key", kPlugin, "unregister_hot_key", {}, 0, "", "plug-in stopped and unloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--plugin", c.plugin, "--seconds", "0.2", "--fast"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(args, c.mode), c.exitCode) << out_ << err_;
    // An empty expected string is found at position 0, so cases without text to look for pass
    // these two checks.
    EXPECT_NE(err_.find(c.inStderr), std::string::npos) << err_;
    EXPECT_NE(out_.find(c.inStdout), std::string::npos) << out_;
    if (c.exitCode == 0) {
      EXPECT_EQ(err_, "");
    }
  }
  // A bad datarefs file ends the run with exit code 1, naming the file and line of the bad type.
  ASSERT_TRUE(WriteFile(Path("datarefs.txt"), "ok int 1\nbad intt 2\n"));
  EXPECT_EQ(Run({"--plugin", kPlugin, "--seconds", "0", "--datarefs", Path("datarefs.txt")}), 1);
  EXPECT_NE(err_.find("datarefs.txt:2: unknown type 'intt'"), std::string::npos) << err_;
}

// End-to-end tests point the plug-in's working folder elsewhere through
// PUBLIC; the child must see the value given, also under Wine.
TEST_F(SimRun, TheChildSeesTheEnvironmentGiven) {
  platform::ProcessSpec spec = Spec({"--plugin", kPlugin, "--seconds", "0"}, "print_public");
  // PUBLIC is added after the three test variables that Spec always sets.
  spec.environment.push_back({"PUBLIC", NativePath(dir_)});
  ASSERT_EQ(Run(spec), 0) << out_ << err_;
  EXPECT_NE(out_.find("PUBLIC=" + NativePath(dir_) + "\n"), std::string::npos) << out_;
}

TEST_F(SimRun, RunsUntilStandardInputEnds) {
  // Without --seconds or --cycles the run lasts until standard input ends, as the expected output
  // shows.
  ASSERT_EQ(Run({"--plugin", kPlugin}), 0) << out_ << err_;
  ExpectInOrder(out_, {"test plugin: enable", ": end of standard input\n", "test plugin: stop"});
}

// A pipe gives the child a writable standard input. Each command is written only after the
// previous one's effect shows in the output, so commands never race the plug-in's start. "hotkey"
// presses the key, "text" prints the window text, and "quit" ends the run.
TEST_F(SimRun, TakesCommandsOnStandardInput) {
  platform::ProcessSpec spec = Spec({"--plugin", kPlugin});
  spec.input = platform::ProcessSpec::Input::kPipe;
  platform::Process p;
  std::string error;
  ASSERT_TRUE(p.Start(spec, &error)) << error;
  ASSERT_TRUE(WaitForOutput("plug-in enabled"));
  ASSERT_TRUE(p.WriteInput("hotkey\n"));
  ASSERT_TRUE(WaitForOutput("window shown"));
  ASSERT_TRUE(p.WriteInput("text\n"));
  ASSERT_TRUE(WaitForOutput("tarvik-sim: window: geometry 50 600 300 300\n"));
  ASSERT_TRUE(p.WriteInput("quit\n"));
  int code = -1;
  ASSERT_TRUE(p.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0);
  std::string out = ReadOutput(Path("out.txt"));
  ExpectInOrder(out, {"tarvik-sim: window: Test window\n", ": quit command\n", "test plugin: stop"});
}

#ifndef _WIN32
// An interrupt during a piped run must still stop the plug-in and exit with 0; the output names
// signal 2.
TEST_F(SimRun, StopsCleanlyWhenInterrupted) {
  platform::ProcessSpec spec = Spec({"--plugin", kPlugin});
  spec.input = platform::ProcessSpec::Input::kPipe;
  platform::Process p;
  std::string error;
  ASSERT_TRUE(p.Start(spec, &error)) << error;
  ASSERT_TRUE(WaitForOutput("plug-in enabled"));
  ASSERT_TRUE(p.Interrupt());
  int code = -1;
  ASSERT_TRUE(p.Wait(kRunTimeoutMs, &code));
  EXPECT_EQ(code, 0);
  ExpectInOrder(ReadOutput(Path("out.txt")), {": stop requested (signal 2)\n", "test plugin: stop"});
}
#endif

}  // namespace
