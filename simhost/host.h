// The stand-in simulator: owns the datarefs, flight loops, hot keys,
// windows and output; loads a plug-in, runs it frame by frame and stops it;
// and implements the simulator interface functions, which the exported C
// functions of the interface library forward to the active host.
//
// Threading: everything runs on the thread that calls Run() (the simulator
// thread). An interface function called from any other thread is a fault:
// it is reported and does nothing (XPLMDebugString still logs its text).
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simhost/dataref_table.h"
#include "simhost/flight_loops.h"
#include "simhost/hot_keys.h"
#include "simhost/options.h"
#include "simhost/output.h"
#include "simhost/plugin_binary.h"
#include "simhost/sim_clock.h"
#include "simhost/stdin_watcher.h"
#include "simhost/window_registry.h"
#include "xplm/xplm.h"

namespace simhost {

// Exit statuses of tarvik-sim.
enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 1,        // bad command line, datarefs file or output file
  kExitLoad = 2,         // the plug-in cannot be loaded or lacks an export
  kExitRefused = 3,      // XPluginStart or XPluginEnable returned 0
  kExitFaults = 4,       // the plug-in misused the interface or left threads running
  kExitInternal = 70,    // an error of tarvik-sim itself
};

class Host {
 public:
  explicit Host(Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Runs the whole program; returns the exit status.
  int Run();

  // The host whose Run() is in progress, or null.
  static Host* Active();

  // The simulator interface.
  XPLMDataRef FindDataRef(const char* name);
  XPLMDataTypeID GetDataRefTypes(XPLMDataRef ref);
  int GetDatai(XPLMDataRef ref);
  float GetDataf(XPLMDataRef ref);
  double GetDatad(XPLMDataRef ref);
  int GetDatavf(XPLMDataRef ref, float* out, int offset, int max);
  int GetDatavi(XPLMDataRef ref, int* out, int offset, int max);
  int GetDatab(XPLMDataRef ref, void* out, int offset, int maxBytes);
  void RegisterFlightLoop(XPLMFlightLoop_f callback, float interval, void* refcon);
  void UnregisterFlightLoop(XPLMFlightLoop_f callback, void* refcon);
  XPLMHotKeyID RegisterHotKey(char virtualKey, XPLMKeyFlags flags, const char* description, XPLMHotKey_f callback,
                              void* refcon);
  void UnregisterHotKey(XPLMHotKeyID id);
  XPLMWindowID CreateWindow(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                            XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon);
  void DestroyWindow(XPLMWindowID id);
  void GetWindowGeometry(XPLMWindowID id, int* left, int* top, int* right, int* bottom);
  void DrawTranslucentDarkBox(int left, int top, int right, int bottom);
  void DrawString(float* rgb, int x, int y, const char* text, int* wrapWidth, XPLMFontID font);
  void DebugString(const char* text);

 private:
  enum class CycleEnd { kNext, kStopAll };

  bool PrepareDataRefs();
  void ListDataRefs();
  int RunCycle(int cycle, CycleEnd* end);
  // Runs frames until the cycle's time is over or a stop is requested.
  void RunFrames(int cycle);
  void PressHotKeys(const char* why);
  void HandleCommands(bool* quit);
  void LogWindows(int cycle);
  void WriteWindowText();
  void ForgetRegistrations();
  // False (the library is then kept loaded) when plug-in threads remain.
  bool CheckThreadsAfterStop(int baseline);

  bool OnSimThread(const char* function);
  const DataRefDef* ResolveRef(XPLMDataRef ref, XPLMDataTypeID needed, const char* function);

  Options options_;
  Output out_;
  DataRefTable datarefs_;
  FlightLoops flightLoops_;
  HotKeys hotKeys_;
  WindowRegistry windows_;
  SimClock clock_;
  PluginBinary plugin_;
  StdinWatcher stdin_;
  bool watchingStdin_ = false;
  std::thread::id simThread_;
  std::set<std::string> reported_;  // type mismatches already reported
  std::FILE* windowLog_ = nullptr;
  std::vector<std::string> lastLoggedText_;
  int lastLoggedWindows_ = 0;
  std::string stopReason_;
};

}  // namespace simhost
