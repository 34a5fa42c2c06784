// The parts of tarvik-sim: the datarefs file, reads with the interface's
// rules, flight-loop scheduling, hot keys and windows, the scenario and the
// command line.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simhost/dataref_file.h"
#include "simhost/dataref_table.h"
#include "simhost/flight_loops.h"
#include "simhost/hot_keys.h"
#include "simhost/options.h"
#include "simhost/scenario.h"
#include "simhost/window_registry.h"

namespace simhost {
namespace {

// Evaluates every element of a definition at a simulated time. It builds a 100 fps clock whose
// frame is the time times 100, so 2 s reads frame 200. It returns d.count values, so an empty
// array gives an empty vector.
std::vector<double> Values(const DataRefDef& d, double seconds) {
  SimClock c;
  c.fps = 100;
  // llround instead of a plain cast, because a product such as 28.9999… would otherwise truncate
  // to the frame before the intended one.
  c.frame = static_cast<int64_t>(std::llround(seconds * 100));
  std::vector<double> v;
  for (int i = 0; i < d.count; ++i) v.push_back(d.value(c, i));
  return v;
}

// Each case is one line of the file, the type mask it must produce, and its values at 0 s and at 2
// s. Ramps add rate times seconds: "ramp 0.5" adds 1 after 2 s, and rates 1,2,3 on 0,0,1 give
// 2,4,7. "3*0.5" repeats 0.5 three times, and "-" is an empty array. Data takes hex, decimal or
// quoted text, giving one byte per character. Tabs and surrounding blanks are allowed as
// separators.
TEST(DataRefFile, ParsesEveryKindOfLine) {
  struct Case {
    const char* line;
    XPLMDataTypeID types;
    std::vector<double> at0;
    std::vector<double> at2;  // after 2 simulated seconds
  } cases[] = {
      {"a/int int -7", xplmType_Int, {-7}, {-7}},
      {"a/float float 1.5", xplmType_Float, {1.5}, {1.5}},
      {"a/double double 47.123456789012 ramp 0.5", xplmType_Double, {47.123456789012}, {48.123456789012}},
      {"a/ifd ifd 3.75", xplmType_Int | xplmType_Float | xplmType_Double, {3.75}, {3.75}},
      {"a/if int+float 2", xplmType_Int | xplmType_Float, {2}, {2}},
      {"a/ia intarray 1,2,3 ramp 1", xplmType_IntArray, {1, 2, 3}, {3, 4, 5}},
      {"a/fa floatarray 0,0,1 ramp 1,2,3", xplmType_FloatArray, {0, 0, 1}, {2, 4, 7}},
      {"a/rep floatarray 3*0.5,1", xplmType_FloatArray, {0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}},
      {"a/empty floatarray -", xplmType_FloatArray, {}, {}},
      {"a/hex data 0x41,255,0", xplmType_Data, {65, 255, 0}, {65, 255, 0}},
      {"a/text data \"Hi there\"", xplmType_Data, {72, 105, 32, 116, 104, 101, 114, 101},
       {72, 105, 32, 116, 104, 101, 114, 101}},
      {"  a/blanks \t float\t 9   ", xplmType_Float, {9}, {9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<DataRefDef> defs;
    std::string error;
    // The origin is the given file name plus the one-based line number, hence "f:1" for a single
    // line.
    ASSERT_TRUE(ParseDataRefText(c.line, "f", &defs, &error)) << error;
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].types, c.types);
    EXPECT_EQ(defs[0].origin, "f:1");
    EXPECT_EQ(Values(defs[0], 0), c.at0);
    EXPECT_EQ(Values(defs[0], 2), c.at2);
  }
}

TEST(DataRefFile, SkipsCommentsAndBlankLinesAndCountsLines) {
  std::vector<DataRefDef> defs;
  std::string error;
  ASSERT_TRUE(ParseDataRefText("# header\r\n\r\n  \na int 1\r\n  # indented comment\nb float 2", "x.txt", &defs,
                               &error))
      << error;
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].name, "a");
  EXPECT_EQ(defs[0].origin, "x.txt:4");
  EXPECT_EQ(defs[1].origin, "x.txt:6");
}

// Every message is prefixed with origin and line. Single-value types refuse lists. An overflowing
// literal such as 1e999 is a bad number, and so is an empty item between commas. A repeat count
// must be a whole number and not too large. A ramp needs either one rate or one rate per value.
TEST(DataRefFile, RejectsBadLinesWithTheirLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"a", "f:1: expected NAME TYPE VALUES"},
      {"ok int 1\na int", "f:2: missing values"},
      {"a integer 1", "f:1: unknown type 'integer'"},
      {"a int+int 1", "f:1: unknown type 'int+int'"},
      {"a int 1,2", "f:1: a int dataref takes exactly one value"},
      {"a float x", "f:1: bad number 'x'"},
      {"a float 1e999", "f:1: bad number '1e999'"},
      {"a floatarray 1,,2", "f:1: bad number ''"},
      {"a floatarray 2.5*1", "f:1: bad repeated value '2.5*1'"},
      {"a floatarray 99999999*1", "f:1: bad repeated value '99999999*1'"},
      {"a data \"open", "f:1: text value without closing quote"},
      {"a float 1 slope 2", "f:1: unexpected 'slope' (expected 'ramp RATES')"},
      {"a float 1 ramp", "f:1: missing rates after 'ramp'"},
      {"a floatarray 1,2,3 ramp 1,2", "f:1: give one rate, or one rate for each of the 3 values"},
      {"a float 1 ramp 1 extra", "f:1: unexpected text after the rates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<DataRefDef> defs;
    std::string error;
    EXPECT_FALSE(ParseDataRefText(c.text, "f", &defs, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(defs.empty());
  }
}

// The third line redefines "a" as a float. The table still holds two entries, and the handle for
// "a" stays the same while its definition becomes the later one.
TEST(DataRefTable, RedefiningANameKeepsItsHandle) {
  DataRefTable t;
  std::vector<DataRefDef> defs;
  std::string error;
  ASSERT_TRUE(ParseDataRefText("a int 1\nb int 2\na float 3", "f", &defs, &error));
  for (auto& d : defs) t.Define(d);
  XPLMDataRef a = t.Find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, t.Find("b"));
  EXPECT_EQ(t.Find("c"), nullptr);
  EXPECT_EQ(t.All().size(), 2u);
  EXPECT_EQ(t.Lookup(a)->types, xplmType_Float);
  // Lookup returns null both for a null handle and for a value that Find never returned.
  EXPECT_EQ(t.Lookup(nullptr), nullptr);
  EXPECT_EQ(t.Lookup(reinterpret_cast<XPLMDataRef>(uintptr_t{3})), nullptr);
}

// A read copies min(max, count - offset) elements, and never a negative number. For example,
// offset 3 and max 5 on five values copies 2, starting with 3.25. An offset at or past the end, a
// negative offset, or a max of 0 or below copies nothing. The sentinels -9 and 0xEE show whether
// anything was written beyond the returned count.
TEST(DataRefReads, ArrayReadsFollowTheInterfaceRules) {
  std::vector<DataRefDef> defs;
  std::string error;
  ASSERT_TRUE(ParseDataRefText("f floatarray 0,1.5,2,3.25,4\nb data 1,2,3,4,5", "f", &defs, &error));
  SimClock clock;
  struct Case {
    int offset, max, copied;
    float first;
  } cases[] = {
      {0, 5, 5, 0.0f}, {0, 99, 5, 0.0f}, {1, 2, 2, 1.5f}, {3, 5, 2, 3.25f},
      {5, 1, 0, -9},   {9, 1, 0, -9},    {-1, 3, 0, -9},  {0, 0, 0, -9},   {0, -4, 0, -9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "/" + std::to_string(c.max));
    float out[8] = {-9, -9, -9, -9, -9, -9, -9, -9};
    EXPECT_EQ(ReadFloats(defs[0], clock, out, c.offset, c.max), c.copied);
    EXPECT_EQ(out[0], c.first);
    EXPECT_EQ(out[c.copied], -9) << "wrote past the count it returned";
    unsigned char bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ReadBytes(defs[1], clock, bytes, c.offset, c.max), c.copied);
    EXPECT_EQ(bytes[c.copied], 0xEE);
  }
  // With a null destination, nothing is copied and the full element count (5) is returned,
  // whatever the offset.
  EXPECT_EQ(ReadFloats(defs[0], clock, nullptr, 3, 0), 5);
  EXPECT_EQ(ReadBytes(defs[1], clock, nullptr, 0, 0), 5);
}

// ToInt truncates toward zero, saturates at the 32-bit int limits, and maps NaN to 0. ToByte wraps
// modulo 256: -1 becomes 255, and 300.7 drops its fraction and becomes 300 - 256 = 44. A huge
// value gives the same byte as its remainder modulo 256.
TEST(DataRefReads, IntAndByteConversions) {
  EXPECT_EQ(ToInt(2.9), 2);
  EXPECT_EQ(ToInt(-2.9), -2);
  EXPECT_EQ(ToInt(1e12), 2147483647);
  EXPECT_EQ(ToInt(-1e12), -2147483647 - 1);
  EXPECT_EQ(ToInt(std::nan("")), 0);
  EXPECT_EQ(ToByte(255), 255);
  EXPECT_EQ(ToByte(256), 0);
  EXPECT_EQ(ToByte(-1), 255);
  EXPECT_EQ(ToByte(300.7), 44);
  EXPECT_EQ(ToByte(1e300), ToByte(std::fmod(1e300, 256.0)));
}

// Flight loops --------------------------------------------------------------

struct LoopProbe {
  // Scripted return values indexed by call number; must not be empty, because Probe indexes it
  // unchecked.
  std::vector<float> returns;  // what each call returns (last value repeats)
  // The counter argument seen on each call, in call order.
  std::vector<int64_t> frames;
  // The first argument of each call, the time since the previous call.
  std::vector<float> sinceLast;
  // Needed only when the probe unregisters itself or registers another callback during its call.
  FlightLoops* loops = nullptr;
  bool unregisterSelfOnCall = false;
  // Registered once with interval -1 on the next call, then cleared so it is not registered again.
  XPLMFlightLoop_f registerOnCall = nullptr;
  void* registerRefcon = nullptr;
};

// Flight-loop callback that records each call, optionally changes the registry from inside the
// call, and returns the next scripted interval. The local clock carries the counter as its frame,
// so a registration made here is timed from the current frame. With returns {-3, 0}, call 1
// returns -3, and call 2 and any later call return 0.
float Probe(float sinceLast, float, int counter, void* refcon) {
  auto* p = static_cast<LoopProbe*>(refcon);
  p->frames.push_back(counter);
  p->sinceLast.push_back(sinceLast);
  SimClock c;
  c.frame = counter;
  if (p->unregisterSelfOnCall) p->loops->Unregister(Probe, p);
  if (p->registerOnCall != nullptr) {
    p->loops->Register(p->registerOnCall, -1.0f, p->registerRefcon, c);
    p->registerOnCall = nullptr;
  }
  size_t i = std::min(p->frames.size() - 1, p->returns.size() - 1);
  return p->returns[i];
}

// The frame is advanced before each RunFrame, so the first frame run is frame 1 and 12 frames
// cover frames 1 to 12 after registration at frame 0.
void RunFrames(FlightLoops& loops, SimClock& clock, int frames) {
  for (int i = 0; i < frames; ++i) {
    ++clock.frame;
    loops.RunFrame(clock);
  }
}

// Negative intervals count frames, positive ones are seconds turned into frames at the frame rate,
// and zero stops the callback. -5 gives frames 5 and 10. -2.4 rounds to 2 for the first call, then
// -2.6 to 3, giving 2, 5, 8, 11. 0.1 s at 30 fps is 3 frames. 0.25 s at 10 fps comes out as 3
// frames. "Return switches to seconds" goes 1, then +3 (0.1 s), then +4 twice. A NaN return stops
// the callback after its first call.
TEST(FlightLoops, IntervalsCountFramesOrSeconds) {
  struct Case {
    const char* name;
    float registered;
    std::vector<float> returns;
    double fps;
    std::vector<int64_t> frames;  // frames called within 12 frames
  } cases[] = {
      {"every frame", -1, {-1}, 60, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"every fifth frame", -5, {-5}, 60, {5, 10}},
      {"fractional frames round", -2.4f, {-2.6f}, 60, {2, 5, 8, 11}},
      {"0.1 s at 30 fps", 0.1f, {0.1f}, 30, {3, 6, 9, 12}},
      {"0.25 s at 10 fps", 0.25f, {0.25f}, 10, {3, 6, 9, 12}},
      {"shorter than a frame", 0.001f, {0.001f}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"zero returned stops", -1, {-3, 0}, 60, {1, 4}},
      {"registered with zero", 0, {-1}, 60, {}},
      {"return switches to seconds", -1, {0.1f, -4}, 30, {1, 4, 8, 12}},
      {"not finite stops", -1, {std::nanf("")}, 60, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlightLoops loops;
    SimClock clock;
    clock.fps = c.fps;
    LoopProbe p;
    p.returns = c.returns;
    loops.Register(Probe, c.registered, &p, clock);
    RunFrames(loops, clock, 12);
    EXPECT_EQ(p.frames, c.frames);
    // A registration keeps its record, with its call count, even after the callback stopped or was
    // never called.
    ASSERT_EQ(loops.Records().size(), 1u);
    EXPECT_EQ(loops.Records()[0].calls, static_cast<int64_t>(c.frames.size()));
  }
}

// At 50 fps a frame is 0.02 s. The first call comes 2 frames after registration at frame 0, which
// is 0.04 s. The next comes 5 frames later at frame 7, which is 0.1 s.
TEST(FlightLoops, PassesTheTimeSinceTheLastCall) {
  FlightLoops loops;
  SimClock clock;
  clock.fps = 50;
  LoopProbe p;
  p.returns = {-5};
  loops.Register(Probe, -2, &p, clock);
  RunFrames(loops, clock, 12);
  ASSERT_EQ(p.frames, (std::vector<int64_t>{2, 7, 12}));
  EXPECT_FLOAT_EQ(p.sinceLast[0], 0.04f);
  EXPECT_FLOAT_EQ(p.sinceLast[1], 0.1f);
}

// self removes itself on its first call, so it runs only in frame 1. other registers added during
// frame 1, and added first runs in frame 2. Two registrations remain, but all three keep records.
TEST(FlightLoops, CallbacksMayUnregisterAndRegisterDuringTheirCall) {
  FlightLoops loops;
  SimClock clock;
  LoopProbe self, other, added;
  self.returns = other.returns = added.returns = {-1};
  self.loops = other.loops = &loops;
  self.unregisterSelfOnCall = true;
  other.registerOnCall = Probe;
  other.registerRefcon = &added;
  loops.Register(Probe, -1, &self, clock);
  loops.Register(Probe, -1, &other, clock);
  RunFrames(loops, clock, 3);
  EXPECT_EQ(self.frames, (std::vector<int64_t>{1}));
  EXPECT_EQ(other.frames, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(added.frames, (std::vector<int64_t>{2, 3})) << "a callback registered during a frame starts later";
  EXPECT_EQ(loops.RegisteredCount(), 2);
  EXPECT_EQ(loops.Records().size(), 3u);
}

struct Unregisterer {
  FlightLoops* loops;
  LoopProbe* victim;
};

// Callback that removes the Probe/victim registration on every call and keeps itself running every
// frame.
float UnregisterVictim(float, float, int, void* refcon) {
  auto* u = static_cast<Unregisterer*>(refcon);
  u->loops->Unregister(Probe, u->victim);
  return -1;
}

// Registered first, the unregisterer removes victim earlier in frame 1 than victim's turn. The
// frame must therefore skip an entry removed during that same frame, and victim is never called.
TEST(FlightLoops, UnregisteringALaterCallbackInTheSameFrameSkipsIt) {
  FlightLoops loops;
  SimClock clock;
  LoopProbe victim;
  victim.returns = {-1};
  Unregisterer u{&loops, &victim};
  loops.Register(UnregisterVictim, -1, &u, clock);
  loops.Register(Probe, -1, &victim, clock);
  RunFrames(loops, clock, 2);
  EXPECT_TRUE(victim.frames.empty());
  EXPECT_EQ(loops.RegisteredCount(), 1);
}

// Registering the same function and refcon again replaces the interval instead of adding an entry,
// so -4 gives a single call at frame 4. Unregistering an unknown pair returns false. Clear returns
// how many it removed, and nothing runs afterwards.
TEST(FlightLoops, RegisteringAgainReplacesTheIntervalAndUnknownUnregisterIsHarmless) {
  FlightLoops loops;
  SimClock clock;
  LoopProbe p;
  p.returns = {-1};
  loops.Register(Probe, -1, &p, clock);
  loops.Register(Probe, -4, &p, clock);
  EXPECT_EQ(loops.RegisteredCount(), 1);
  EXPECT_FALSE(loops.Unregister(Probe, nullptr));
  RunFrames(loops, clock, 4);
  EXPECT_EQ(p.frames, (std::vector<int64_t>{4}));
  EXPECT_EQ(loops.Clear(), 1);
  RunFrames(loops, clock, 4);
  EXPECT_EQ(p.frames.size(), 1u);
}

// Hot keys and windows -------------------------------------------------------

struct WindowProbe {
  WindowRegistry* registry = nullptr;
  // Each pair is recorded on every draw as a text and its y position.
  std::vector<std::pair<const char*, int>> strings;  // text, y
  // Makes the window destroy itself from inside its own draw callback.
  bool destroySelf = false;
  int draws = 0;
};

// Draw callback that counts draws and records its strings into the registry, which accepts them
// only while DrawAll runs.
void DrawProbe(XPLMWindowID id, void* refcon) {
  auto* p = static_cast<WindowProbe*>(refcon);
  ++p->draws;
  for (const auto& s : p->strings) p->registry->RecordString(s.first, 10, s.second);
  if (p->destroySelf) p->registry->Destroy(id);
}

// The window created with 0 in the fifth argument is never drawn. OpenWindowText orders lines by y
// from high to low across windows, here 500, 300, 100. A window that destroys itself while drawing
// contributes nothing, and only three windows remain.
TEST(Windows, TextOfOpenWindowsTopToBottom) {
  WindowRegistry reg;
  WindowProbe a, b, hidden, gone;
  a.registry = b.registry = hidden.registry = gone.registry = &reg;
  a.strings = {{"a low", 100}, {"a high", 500}};
  b.strings = {{"b middle", 300}};
  hidden.strings = {{"never drawn", 900}};
  gone.strings = {{"destroyed while drawing", 800}};
  gone.destroySelf = true;
  // The second argument is kept as the window's top, as the check of Find(wa)->top shows.
  XPLMWindowID wa = reg.Create(0, 600, 200, 0, 1, DrawProbe, nullptr, nullptr, &a);
  reg.Create(0, 600, 200, 0, 1, DrawProbe, nullptr, nullptr, &b);
  reg.Create(0, 600, 200, 0, 0, DrawProbe, nullptr, nullptr, &hidden);
  reg.Create(0, 600, 200, 0, 1, DrawProbe, nullptr, nullptr, &gone);
  EXPECT_FALSE(reg.Drawing());
  EXPECT_FALSE(reg.RecordString("outside", 1, 1));
  reg.DrawAll();
  EXPECT_EQ(reg.OpenWindowText(), (std::vector<std::string>{"a high", "b middle", "a low"}));
  EXPECT_EQ(hidden.draws, 0);
  EXPECT_EQ(reg.Count(), 3);
  ASSERT_NE(reg.Find(wa), nullptr);
  EXPECT_EQ(reg.Find(wa)->top, 600);
  EXPECT_TRUE(reg.Destroy(wa));
  EXPECT_FALSE(reg.Destroy(wa));
  // No redraw happens between the destroy and this read: the text from the last DrawAll stays,
  // minus the destroyed window's lines.
  EXPECT_EQ(reg.OpenWindowText(), (std::vector<std::string>{"b middle"}));
  // A new window never gets the handle of a destroyed one.
  XPLMWindowID wc = reg.Create(0, 1, 1, 0, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(wc, wa);
}

struct KeyProbe {
  HotKeys* keys = nullptr;
  XPLMHotKeyID other = nullptr;
  int presses = 0;
};

void PressProbe(void* refcon) {
  auto* p = static_cast<KeyProbe*>(refcon);
  ++p->presses;
  // Unregisters the other key from inside this key's press.
  if (p->other != nullptr) p->keys->Unregister(p->other);
}

// first is registered first and runs first. Its press unregisters second, so PressAll reports and
// calls only first. A second Unregister of the same id returns false, and Clear removes and counts
// the one key left.
TEST(HotKeys, AKeyUnregisteredDuringAPressIsNotCalled) {
  HotKeys keys;
  KeyProbe first, second;
  first.keys = &keys;
  keys.Register('a', 0, "first", PressProbe, &first);
  first.other = keys.Register('b', 0, "second", PressProbe, &second);
  auto pressed = keys.PressAll();
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].description, "first");
  EXPECT_EQ(first.presses, 1);
  EXPECT_EQ(second.presses, 0);
  EXPECT_FALSE(keys.Unregister(first.other));
  EXPECT_EQ(keys.Clear(), 1);
}

// Scenario ---------------------------------------------------------------------

TEST(Scenario, PublishesTheDefaultVariablesWithTheSimulatorsTypes) {
  // Position doubles and the float angles and rates must carry exactly the simulator's type. The
  // union of all built-in types must cover all six kinds.
  DataRefTable t;
  for (auto& d : BuiltInScenario()) t.Define(d);
  const char* doubles[] = {"latitude", "longitude", "elevation"};
  const char* floats[] = {"indicated_airspeed", "psi", "phi", "theta", "beta", "alpha", "P", "Q", "R"};
  for (const char* n : doubles) {
    const DataRefDef* d = t.Lookup(t.Find(std::string("sim/flightmodel/position/") + n));
    ASSERT_NE(d, nullptr) << n;
    EXPECT_EQ(d->types, xplmType_Double) << n;
  }
  for (const char* n : floats) {
    const DataRefDef* d = t.Lookup(t.Find(std::string("sim/flightmodel/position/") + n));
    ASSERT_NE(d, nullptr) << n;
    EXPECT_EQ(d->types, xplmType_Float) << n;
  }
  XPLMDataTypeID all = 0;
  for (const auto& d : t.All()) all |= d.types;
  EXPECT_EQ(all, xplmType_Int | xplmType_Float | xplmType_Double | xplmType_FloatArray | xplmType_IntArray |
                     xplmType_Data);
}

// Reads at 1000 fps so that 1 ms offsets land on whole frames; at s = 0 the backward sample is
// frame -1. Ground speed converts degree differences to metres on a 6371 km sphere, scaling
// longitude by cos 47°. The track is compared with psi at mid-second because the heading turns
// during the second. P and Q are checked as central differences over ±1 ms, and the climb is 5 m
// per second.
TEST(Scenario, TheFlightIsConsistent) {
  DataRefTable t;
  for (auto& d : BuiltInScenario()) t.Define(d);
  auto at = [&](const char* name, double seconds) {
    SimClock c;
    c.fps = 1000;
    c.frame = static_cast<int64_t>(std::llround(seconds * 1000));
    return ReadDouble(*t.Lookup(t.Find(std::string("sim/flightmodel/position/") + name)), c);
  };
  const double pi = 3.14159265358979323846;
  for (double s : {0.0, 17.0, 95.5}) {
    SCOPED_TRACE(s);
    // Ground track: 120 kt is 61.73 m/s along the heading.
    double dn = (at("latitude", s + 1) - at("latitude", s)) * pi / 180 * 6371000;
    double de = (at("longitude", s + 1) - at("longitude", s)) * pi / 180 * 6371000 * std::cos(47.0 * pi / 180);
    EXPECT_NEAR(std::hypot(dn, de), 61.73, 0.1);
    // fmod(x + 360, 360) maps atan2's -180..180 range onto 0..360, the same range psi is wrapped
    // into for the comparison.
    double track = std::fmod(std::atan2(de, dn) * 180 / pi + 360, 360);
    EXPECT_NEAR(track, std::fmod(at("psi", s + 0.5) + 360, 360), 0.1);
    // The rates are the derivatives of the angles.
    EXPECT_NEAR(at("P", s), (at("phi", s + 0.001) - at("phi", s - 0.001)) / 0.002, 1e-3);
    EXPECT_NEAR(at("Q", s), (at("theta", s + 0.001) - at("theta", s - 0.001)) / 0.002, 1e-3);
    EXPECT_NEAR(at("elevation", s + 1) - at("elevation", s), 5.0, 1e-9);
  }
  EXPECT_DOUBLE_EQ(at("psi", 0), 90.0);
  // Turning 300° in 100 s from 90° gives 390°, which wraps to 30°.
  EXPECT_NEAR(at("psi", 100), 30.0, 1e-6);  // 90 + 300, wrapped
}

// Command line -------------------------------------------------------------------

TEST(Options, ParsesTheCommandLine) {
  // Both "--seconds=2.5" and the separate-value form are accepted. Repeated --datarefs and
  // --hotkey-at collect in the order given, without sorting (1.5 before 0.5). --cycles defaults to
  // 1.
  const char* argv[] = {"tarvik-sim",   "--plugin",      "p.xpl",        "--seconds=2.5", "--fps",  "50",
                        "--datarefs",   "a.txt",         "--datarefs",   "b.txt",         "--no-scenario",
                        "--hotkey-at",  "1.5",           "--hotkey-at",  "0.5",           "--click-at", "2",
                        "--window-text", "w.txt",        "--window-log", "l.txt",         "--log",  "log.txt",
                        "--fast",       "--thread-grace", "300"};
  Options o;
  std::string error;
  ASSERT_TRUE(ParseOptions(static_cast<int>(std::size(argv)), argv, &o, &error)) << error;
  EXPECT_EQ(o.pluginPath, "p.xpl");
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.fps, 50);
  EXPECT_EQ(o.cycles, 1);
  EXPECT_EQ(o.datarefFiles, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_FALSE(o.scenario);
  EXPECT_EQ(o.hotkeyTimes, (std::vector<double>{1.5, 0.5}));
  EXPECT_EQ(o.clickTimes, (std::vector<double>{2}));
  EXPECT_EQ(o.windowTextFile, "w.txt");
  EXPECT_EQ(o.windowLogFile, "l.txt");
  EXPECT_EQ(o.logFile, "log.txt");
  EXPECT_TRUE(o.fast);
  EXPECT_EQ(o.threadGraceMs, 300);

  const char* cycles[] = {"tarvik-sim", "--cycles", "3", "--plugin", "p"};
  ASSERT_TRUE(ParseOptions(5, cycles, &o, &error));
  EXPECT_EQ(o.cycles, 3);
  // --cycles without --seconds sets seconds to kDefaultCycleSeconds; with neither option, seconds
  // is negative.
  EXPECT_EQ(o.seconds, kDefaultCycleSeconds);
  const char* forever[] = {"tarvik-sim", "--plugin", "p"};
  ASSERT_TRUE(ParseOptions(3, forever, &o, &error));
  EXPECT_LT(o.seconds, 0);
}

// Each case is prefixed with the program name, and the error text must match exactly. Leaving out
// --plugin is its own error, and a flag such as --fast refuses a "=value".
TEST(Options, RejectsBadCommandLines) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{}, "--plugin PATH is required"},
      {{"--plugin"}, "--plugin needs a value"},
      {{"--plugin", "p", "--seconds", "-1"}, "--seconds: '-1' is not a number of seconds >= 0"},
      {{"--plugin", "p", "--seconds", "2x"}, "--seconds: '2x' is not a number of seconds >= 0"},
      {{"--plugin", "p", "--fps", "0"}, "--fps must be above 0 and at most 10000"},
      {{"--plugin", "p", "--cycles", "0"}, "--cycles: '0' is not a count >= 1"},
      {{"--plugin", "p", "--fast=1"}, "--fast takes no value"},
      {{"--plugin", "p", "--frobnicate"}, "unknown argument '--frobnicate'"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"tarvik-sim"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Options o;
    std::string error;
    EXPECT_FALSE(ParseOptions(static_cast<int>(argv.size()), argv.data(), &o, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace simhost
