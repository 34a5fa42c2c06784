// A fake of the simulator interface for unit tests: the XPLM functions the
// plug-in calls, backed by in-memory datarefs, with a record of what was
// registered, drawn and logged. Not thread-safe (like the real interface,
// meant for one thread); Reset() between tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "xplm/xplm.h"

namespace fakexplm {

struct DataRef {
  XPLMDataTypeID types = 0;
  int intValue = 0;
  float floatValue = 0;
  double doubleValue = 0;
  std::vector<float> floats;
  std::vector<int> ints;
  std::vector<uint8_t> bytes;
  int reads = 0;  // number of value reads of any kind
};

struct FlightLoop {
  XPLMFlightLoop_f callback;
  float interval;
  void* refcon;
};

struct HotKey {
  char virtualKey;
  XPLMKeyFlags flags;
  std::string description;
  XPLMHotKey_f callback;
  void* refcon;
};

struct Window {
  int left, top, right, bottom, visible;
  XPLMDrawWindow_f draw;
  XPLMHandleKey_f key;
  XPLMHandleMouseClick_f mouse;
  void* refcon;
};

struct DrawnString {
  int x, y;
  std::string text;
  float color[3];
};

struct State {
  std::map<std::string, DataRef> datarefs;
  std::vector<FlightLoop> flightLoops;
  std::vector<HotKey*> hotKeys;
  std::vector<Window*> windows;
  std::vector<DrawnString> drawn;
  int darkBoxes = 0;
  std::string log;
  // When it names an interface function ("XPLMDebugString"), that function
  // throws std::runtime_error("fake <name> failure") instead of doing its work:
  // a simulator callback of the plug-in that lets it escape ends the process.
  std::string throwIn;
};

// The fake's state; tests add datarefs and inspect registrations through it.
State& Fake();

// Forgets everything (frees hot keys and windows still registered).
void Reset();

// Calls every open window's draw callback once, recording what it draws in
// Fake().drawn (cleared first).
void DrawWindows();

// Publishes a dataref of the given types (replacing one of the same name);
// the reference stays valid until Reset.
DataRef& AddDataRef(const std::string& name, int types);

// Value reads over every dataref.
int TotalValueReads();

}  // namespace fakexplm
