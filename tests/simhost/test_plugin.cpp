// A small plug-in that exercises tarvik-sim: it registers flight loops with
// every kind of interval, a hot key that toggles a window, logs its life
// cycle, dumps the datarefs named in TARVIK_TEST_DATAREFS (separated by ';')
// on frame TARVIK_TEST_DUMP_FRAME (default 1), and misbehaves on request
// through TARVIK_TEST_PLUGIN (comma-separated words, see Has() calls).
// Built with TEST_PLUGIN_OMIT_ENABLE it lacks the XPluginEnable export.
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "xplm/xplm.h"

namespace {

// XPluginStart increments it but, unlike the flight-loop counters, never resets it, so the logged
// count only grows while the library stays loaded.
int g_loads = 0;  // counts starts within one load of the library
// One counter per flight-loop callback: XPluginStart zeroes them and XPluginStop reports them.
// g_selfUnregister is also the refcon that SelfUnregistering is registered and unregistered with.
int g_every = 0, g_every5 = 0, g_seconds = 0, g_once = 0, g_selfUnregister = 0;
// Counter value on which EveryFrame dumps the datarefs; TARVIK_TEST_DUMP_FRAME replaces it through
// atoi, so text that is not a number gives 0.
int g_dumpFrame = 1;
// Null while the window is hidden; ToggleWindow and XPluginStop both treat null as no window.
XPLMWindowID g_window = nullptr;
XPLMHotKeyID g_hotKey = nullptr;
// Latest counter EveryFrame was called with, shown by DrawWindow.
int g_lastFrame = 0;
// Set by XPluginStop and polled by the detached late_thread worker on another thread, hence
// atomic.
std::atomic<bool> g_stopLateThread{false};

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed 2048-byte buffer before passing it to XPLMDebugString; vsnprintf cuts
// longer text and keeps it terminated.
void Log(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  XPLMDebugString(buf);
}

// Matches word only as a whole entry by wrapping both the list and the word in commas:
// "a,bad_handle" becomes ",a,bad_handle,", which holds ",bad_handle," but not ",bad,". The
// variable is read again on every call, and when it is unset nothing matches.
bool Has(const char* word) {
  const char* modes = std::getenv("TARVIK_TEST_PLUGIN");
  if (modes == nullptr) return false;
  std::string list = std::string(",") + modes + ",";
  return list.find(std::string(",") + word + ",") != std::string::npos;
}

// Logs one line per dataref: its type mask, then one field for each type bit set. For arrays it
// prints the full count, at most the first 64 elements, then a two-element read from offset 1 into
// a buffer pre-filled with -1 (0xEE for bytes), so the line also shows how many elements the host
// copied and which slots it left untouched.
void DumpDataRef(const std::string& name) {
  XPLMDataRef ref = XPLMFindDataRef(name.c_str());
  if (ref == nullptr) {
    Log("dataref %s missing\n", name.c_str());
    return;
  }
  int types = XPLMGetDataRefTypes(ref);
  std::string line = "dataref " + name + " types=" + std::to_string(types);
  char buf[128];
  if (types & xplmType_Int) {
    std::snprintf(buf, sizeof buf, " int=%d", XPLMGetDatai(ref));
    line += buf;
  }
  if (types & xplmType_Float) {
    std::snprintf(buf, sizeof buf, " float=%.9g", static_cast<double>(XPLMGetDataf(ref)));
    line += buf;
  }
  if (types & xplmType_Double) {
    std::snprintf(buf, sizeof buf, " double=%.17g", XPLMGetDatad(ref));
    line += buf;
  }
  if (types & xplmType_FloatArray) {
    // A null buffer asks only for the array length.
    int n = XPLMGetDatavf(ref, nullptr, 0, 0);
    float v[64] = {};
    // Reads min(n, 64) elements; got, the count the host reports, bounds the printing loop.
    int got = XPLMGetDatavf(ref, v, 0, n < 64 ? n : 64);
    line += " floatarray=" + std::to_string(n) + ":";
    for (int i = 0; i < got; ++i) {
      std::snprintf(buf, sizeof buf, "%s%.9g", i ? "," : "", static_cast<double>(v[i]));
      line += buf;
    }
    float part[2] = {-1, -1};
    int partGot = XPLMGetDatavf(ref, part, 1, 2);
    std::snprintf(buf, sizeof buf, " vf[1:2]=%d:%.9g,%.9g", partGot, static_cast<double>(part[0]),
                  static_cast<double>(part[1]));
    line += buf;
    // Asks for two elements starting exactly at the length and logs how many the host hands back.
    line += " vf[end]=" + std::to_string(XPLMGetDatavf(ref, part, n, 2));
  }
  if (types & xplmType_IntArray) {
    int n = XPLMGetDatavi(ref, nullptr, 0, 0);
    int v[64] = {};
    int got = XPLMGetDatavi(ref, v, 0, n < 64 ? n : 64);
    line += " intarray=" + std::to_string(n) + ":";
    for (int i = 0; i < got; ++i) line += (i ? "," : "") + std::to_string(v[i]);
    int part[2] = {-1, -1};
    int partGot = XPLMGetDatavi(ref, part, 1, 2);
    line += " vi[1:2]=" + std::to_string(partGot) + ":" + std::to_string(part[0]) + "," + std::to_string(part[1]);
  }
  if (types & xplmType_Data) {
    int n = XPLMGetDatab(ref, nullptr, 0, 0);
    unsigned char v[64] = {};
    int got = XPLMGetDatab(ref, v, 0, n < 64 ? n : 64);
    line += " data=" + std::to_string(n) + ":";
    for (int i = 0; i < got; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", v[i]);
      line += buf;
    }
    unsigned char part[2] = {0xEE, 0xEE};
    int partGot = XPLMGetDatab(ref, part, 1, 2);
    std::snprintf(buf, sizeof buf, " b[1:2]=%d:%02x%02x", partGot, part[0], part[1]);
    line += buf;
  }
  Log("%s\n", line.c_str());
}

// Splits TARVIK_TEST_DATAREFS on ';' and dumps each non-empty name in order; for "a;;b" the pieces
// are "a", "" and "b", and the empty one is skipped.
void DumpDataRefs() {
  const char* names = std::getenv("TARVIK_TEST_DATAREFS");
  if (names == nullptr) return;
  std::string list = names;
  size_t start = 0;
  // After a trailing ';' start equals size, and substr then yields an empty name; the npos break
  // ends the loop.
  while (start <= list.size()) {
    size_t semi = list.find(';', start);
    std::string name = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!name.empty()) DumpDataRef(name);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

// A negative return asks to be called again after that many frames, here every frame; the dump
// happens only on the frame whose counter equals g_dumpFrame.
float EveryFrame(float, float, int counter, void*) {
  ++g_every;
  g_lastFrame = counter;
  if (counter == g_dumpFrame) DumpDataRefs();
  return -1.0f;
}

float EveryFifthFrame(float, float, int, void*) {
  ++g_every5;
  return -5.0f;
}

// A positive return is in seconds; each call logs the time elapsed since the previous one.
float EverySecond(float sinceLast, float, int counter, void*) {
  ++g_seconds;
  Log("tick %d at frame %d after %.3f s\n", g_seconds, counter, static_cast<double>(sinceLast));
  return 1.0f;
}

// A return of 0 asks for no further calls, so this runs once per registration.
float Once(float, float, int, void*) {
  ++g_once;
  return 0.0f;
}

// On its third call it unregisters itself with the refcon it was registered with, then still
// returns -1, so its count should stop at 3.
float SelfUnregistering(float, float, int, void* refcon) {
  if (++g_selfUnregister == 3) XPLMUnregisterFlightLoopCallback(SelfUnregistering, refcon);
  return -1.0f;
}

void DrawWindow(XPLMWindowID window, void*) {
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);
  float white[3] = {1.0f, 1.0f, 1.0f};
  char text[128];
  // Drawn bottom line first: the host lists text top to bottom by position.
  std::snprintf(text, sizeof text, "geometry %d %d %d %d", left, top, right, bottom);
  XPLMDrawString(white, left + 5, top - 60, text, nullptr, xplmFont_Basic);
  XPLMDrawString(white, left + 5, top - 20, "Test window", nullptr, xplmFont_Basic);
  std::snprintf(text, sizeof text, "frame %d", g_lastFrame);
  XPLMDrawString(white, left + 5, top - 40, text, nullptr, xplmFont_Basic);
}

void IgnoreKey(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) {}

// Returning 1 consumes the click; each click is logged with its status and position.
int ConsumeClick(XPLMWindowID, int x, int y, XPLMMouseStatus status, void*) {
  Log("click %d at %d,%d\n", status, x, y);
  return 1;
}

// Hot-key callback: creates the window with left 50, top 600, right 300, bottom 300 when there is
// none, otherwise destroys it; g_window records which state it is in.
void ToggleWindow(void*) {
  if (g_window == nullptr) {
    g_window = XPLMCreateWindow(50, 600, 300, 300, 1, DrawWindow, IgnoreKey, ConsumeClick, nullptr);
    Log("window shown\n");
  } else {
    XPLMDestroyWindow(g_window);
    g_window = nullptr;
    Log("window hidden\n");
  }
}

// Body of the detached late_thread worker: it polls every 5 ms until XPluginStop sets the flag,
// then runs another 200 ms, so it outlives the stop callback.
void LingerUntilStopped() {
  while (!g_stopLateThread.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

extern "C" {

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
  ++g_loads;
  g_every = g_every5 = g_seconds = g_once = g_selfUnregister = 0;
  // Without the variable the value from before stays, 1 on a first load.
  if (const char* f = std::getenv("TARVIK_TEST_DUMP_FRAME")) g_dumpFrame = std::atoi(f);
  if (Has("long_name")) {
    // 299 'N' characters plus the terminator fill 300 bytes of the name, while the other strings
    // are capped at 100 bytes by snprintf.
    std::memset(outName, 'N', 299);
    outName[299] = '\0';
  } else {
    std::snprintf(outName, 100, "%s", "Tarvik Simhost Test Plugin");
  }
  std::snprintf(outSignature, 100, "%s", "tarvik.test.simhost");
  std::snprintf(outDescription, 100, "%s", "Exercises the stand-in simulator");
  Log("test plugin: start (load count %d)\n", g_loads);
  if (Has("print_public")) {
    const char* pub = std::getenv("PUBLIC");
    Log("PUBLIC=%s\n", pub != nullptr ? pub : "(unset)");
  }
  // refuse_start returns before anything is registered; the names and the start log line are
  // already written.
  if (Has("refuse_start")) return 0;
  if (Has("offthread_log")) {
    // Joined right away, so the log call from the worker happens during start.
    std::thread([] { XPLMDebugString("test plugin: hello from a worker thread\n"); }).join();
  }
  if (Has("bad_handle")) Log("bad handle read %g\n", static_cast<double>(XPLMGetDataf(reinterpret_cast<XPLMDataRef>(0x7777))));
  if (Has("leak_thread")) {
    std::thread([] {
      for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }).detach();
  }
  if (Has("late_thread")) {
    // Cleared first, because a stop earlier in the same load leaves it true.
    g_stopLateThread = false;
    std::thread(LingerUntilStopped).detach();
  }
  XPLMRegisterFlightLoopCallback(EveryFrame, -1.0f, nullptr);
  XPLMRegisterFlightLoopCallback(EveryFifthFrame, -5.0f, nullptr);
  XPLMRegisterFlightLoopCallback(EverySecond, 1.0f, nullptr);
  XPLMRegisterFlightLoopCallback(Once, -1.0f, nullptr);
  // Only this loop gets a refcon, and XPluginStop does not unregister it; removal is left to the
  // callback itself.
  XPLMRegisterFlightLoopCallback(SelfUnregistering, -1.0f, &g_selfUnregister);
  // The handle is kept only so that unregister_hot_key can release it at stop.
  g_hotKey = XPLMRegisterHotKey(static_cast<char>(0xBA), xplm_ShiftFlag | xplm_DownFlag, "Test Window", ToggleWindow,
                                nullptr);
  return 1;
}

// Logs the counters first, so the line reports what ran during this load; the late_thread flag is
// set last.
PLUGIN_API void XPluginStop(void) {
  Log("test plugin: stop every=%d every5=%d seconds=%d once=%d self_unregister=%d\n", g_every, g_every5, g_seconds,
      g_once, g_selfUnregister);
  XPLMUnregisterFlightLoopCallback(EveryFrame, nullptr);
  XPLMUnregisterFlightLoopCallback(EveryFifthFrame, nullptr);
  XPLMUnregisterFlightLoopCallback(EverySecond, nullptr);
  XPLMUnregisterFlightLoopCallback(Once, nullptr);
  if (g_window != nullptr) {
    XPLMDestroyWindow(g_window);
    g_window = nullptr;
  }
  if (Has("unregister_hot_key")) XPLMUnregisterHotKey(g_hotKey);
  g_stopLateThread = true;
}

#ifndef TEST_PLUGIN_OMIT_ENABLE
PLUGIN_API int XPluginEnable(void) {
  Log("test plugin: enable\n");
  // Logged on every call; refuse_enable makes it report failure with 0.
  return Has("refuse_enable") ? 0 : 1;
}
#endif

PLUGIN_API void XPluginDisable(void) { Log("test plugin: disable\n"); }

PLUGIN_API void XPluginReceiveMessage(XPLMPluginID inFrom, int inMessage, void*) {
  // Every message is logged with its number and sender; its parameter is ignored.
  Log("test plugin: message %d from %d\n", inMessage, inFrom);
}

}  // extern "C"
