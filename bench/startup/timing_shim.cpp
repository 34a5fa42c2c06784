// A stand-in plug-in that times the real one's start-up inside tarvik-sim.
// It loads the plug-in named by $TARVIK_BENCH_PLUGIN, forwards the five
// calls of the simulator to it, and prints on standard error how long the
// plug-in's XPluginStart took:
//   startup-shim: XPluginStart <milliseconds> ms, cpu <milliseconds> ms
// (the processor time of the whole process in that span).
// Simulator thread only, like the calls it forwards.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "xplm/xplm.h"

namespace {

using StartFn = int (*)(char*, char*, char*);
using VoidFn = void (*)();
using EnableFn = int (*)();
using MessageFn = void (*)(XPLMPluginID, int, void*);

platform::DynamicLibrary plugin;
StartFn start = nullptr;
VoidFn stop = nullptr;
EnableFn enable = nullptr;
VoidFn disable = nullptr;
MessageFn message = nullptr;

template <class Fn>
Fn Find(const char* name) {
  return reinterpret_cast<Fn>(plugin.Symbol(name));
}

}  // namespace

extern "C" {

PLUGIN_API int XPluginStart(char* outName, char* outSignature, char* outDescription) {
  const char* path = std::getenv("TARVIK_BENCH_PLUGIN");
  if (path == nullptr || !plugin.Open(path)) {
    std::fprintf(stderr, "startup-shim: cannot load the plug-in (%s): %s\n", path != nullptr ? path : "unset",
                 plugin.Error().c_str());
    return 0;
  }
  start = Find<StartFn>("XPluginStart");
  stop = Find<VoidFn>("XPluginStop");
  enable = Find<EnableFn>("XPluginEnable");
  disable = Find<VoidFn>("XPluginDisable");
  message = Find<MessageFn>("XPluginReceiveMessage");
  if (start == nullptr || stop == nullptr || enable == nullptr || disable == nullptr || message == nullptr) {
    std::fprintf(stderr, "startup-shim: the plug-in lacks an export\n");
    return 0;
  }
  const std::clock_t cpuBefore = std::clock();
  const int64_t before = platform::HighResCounter();
  int result = start(outName, outSignature, outDescription);
  const int64_t after = platform::HighResCounter();
  const std::clock_t cpuAfter = std::clock();
  int64_t frequency = platform::HighResFrequency();
  if (frequency <= 0) frequency = 1;
  std::fprintf(stderr, "startup-shim: XPluginStart %.3f ms, cpu %.3f ms\n",
               static_cast<double>(after - before) * 1000.0 / static_cast<double>(frequency),
               static_cast<double>(cpuAfter - cpuBefore) * 1000.0 / CLOCKS_PER_SEC);
  return result;
}

PLUGIN_API void XPluginStop(void) {
  if (stop != nullptr) stop();
  plugin.Close();
}

PLUGIN_API int XPluginEnable(void) { return enable != nullptr ? enable() : 0; }

PLUGIN_API void XPluginDisable(void) {
  if (disable != nullptr) disable();
}

PLUGIN_API void XPluginReceiveMessage(XPLMPluginID from, int msg, void* param) {
  if (message != nullptr) message(from, msg, param);
}

}  // extern "C"
