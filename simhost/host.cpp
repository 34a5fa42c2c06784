/*
 * Loads one plug-in library and drives it through one or more cycles of load, XPluginStart,
 * XPluginEnable, frames, disable, stop and unload, while answering the interface calls the plug-in
 * makes. Run publishes this host in g_active and records the calling thread, then prepares
 * datarefs, opens the output files and runs the cycles. Each frame in RunFrames advances clock_,
 * fires any scheduled hot keys and clicks, then runs flight loops and draws windows. Every
 * interface method first checks the calling thread, then validates its handle, and on misuse
 * reports through out_ and returns 0 or null. clock_ is shared with the dataref readers and flight
 * loops, and reported_ keeps one-time reports from repeating across cycles.
 */
#include "simhost/host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/process_memory.h"
#include "platform/signals.h"
#include "platform/thread_count.h"
#include "simhost/dataref_file.h"
#include "simhost/scenario.h"

namespace simhost {

namespace {

// Read by interface calls from any thread (a misbehaving plug-in's too).
std::atomic<Host*> g_active{nullptr};

// The messages the simulator sends every plug-in after enabling it.
constexpr XPLMPluginID kFromSimulator = 0;
// Sent once per cycle, right after a successful XPluginEnable, with a null parameter.
constexpr int kMsgPlaneLoaded = 102;

// The simulator hands XPluginStart three 256-byte buffers; a guard area
// behind each shows a plug-in that writes past them.
constexpr size_t kNameBuffer = 256;
// The guard is as large as the buffer, so after XPluginStart any guard byte that differs from
// kGuardByte shows a write past the 256 bytes.
constexpr size_t kNameGuard = 256;
// A stray write of exactly this byte value into the guard area cannot be told apart from the fill.
constexpr unsigned char kGuardByte = 0xA5;

// Lowercase hex with a 0x prefix, for example 255 gives "0xff".
std::string Hex(uintptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, v);
  return buf;
}

// Always three decimals, for example 1.5 gives "1.500" and 0.0166 gives "0.017".
std::string Seconds(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

// %g drops trailing zeros, so 0.5 gives "0.5", -1 gives "-1" and 1e-7 gives "1e-07".
std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

// The clock takes the frame rate, so simulated time follows from the frame number alone and never
// from the wall clock.
Host::Host(Options options) : options_(std::move(options)) { clock_.fps = options_.fps; }

Host::~Host() {
  Host* self = this;
  // Clears the global only if it still points to this host, so a different host published later is
  // left in place.
  g_active.compare_exchange_strong(self, nullptr);
  if (windowLog_ != nullptr) std::fclose(windowLog_);
}

// May be called from any thread, including the plug-in's own; the pointer is non-null from the
// start of Run until it returns.
Host* Host::Active() { return g_active.load(); }

// The built-in scenario is defined first, then each file in command-line order. The first file
// that fails to load ends preparation with its error and false, and definitions made up to then
// stay in the table.
bool Host::PrepareDataRefs() {
  if (options_.scenario) {
    for (auto& d : BuiltInScenario()) datarefs_.Define(std::move(d));
  }
  for (const auto& file : options_.datarefFiles) {
    std::vector<DataRefDef> defs;
    std::string error;
    if (!LoadDataRefFile(file, &defs, &error)) {
      out_.Error(error);
      return false;
    }
    for (auto& d : defs) datarefs_.Define(std::move(d));
  }
  return true;
}

// Prints one line per dataref: the name, its type names, the element count in brackets for array
// and data types, and its origin in parentheses.
void Host::ListDataRefs() {
  for (const auto& d : datarefs_.All()) {
    std::string line = d.name + " " + TypeNames(d.types);
    if ((d.types & (xplmType_FloatArray | xplmType_IntArray | xplmType_Data)) != 0) {
      line += " [" + std::to_string(d.count) + "]";
    }
    line += " (" + d.origin + ")";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

int Host::Run() {
  // Set before the help and version checks; an early return leaves it set until the destructor
  // clears it.
  g_active = this;
  simThread_ = std::this_thread::get_id();
  if (options_.help) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  if (options_.version) {
    std::fputs(VersionText(), stdout);
    return kExitOk;
  }
  // Datarefs are prepared before the listing check because the listing shows them; log files are
  // opened only when a plug-in will actually run.
  if (!PrepareDataRefs()) return kExitUsage;
  if (options_.listDatarefs) {
    ListDataRefs();
    return kExitOk;
  }
  if (!options_.logFile.empty() && !out_.OpenLogFile(options_.logFile)) {
    out_.Error("cannot create log file " + options_.logFile);
    return kExitUsage;
  }
  if (!options_.windowLogFile.empty()) {
    windowLog_ = std::fopen(options_.windowLogFile.c_str(), "wb");
    if (windowLog_ == nullptr) {
      out_.Error("cannot create window log " + options_.windowLogFile);
      return kExitUsage;
    }
  }
  // Both schedules are sorted so RunFrames can walk each one with a single forward index.
  std::sort(options_.hotkeyTimes.begin(), options_.hotkeyTimes.end());
  std::sort(options_.clickTimes.begin(), options_.clickTimes.end());
  platform::InstallStopRequestHandlers();
  // A negative run time means running until stopped, and only then is standard input read for
  // commands.
  if (options_.seconds < 0) {
    // Started before the thread baseline is taken; it never ends.
    stdin_.Start();
    watchingStdin_ = true;
  }

  // Some runtimes start a helper thread of their own when the process
  // creates its first thread (ThreadSanitizer does); let that happen now so
  // the plug-in is not blamed for it when threads are counted after stop.
  std::thread([] {}).join();

  // Holds the status of the last cycle run; a non-ok status or a request to stop everything ends
  // the loop early.
  int status = kExitOk;
  for (int cycle = 1; cycle <= options_.cycles; ++cycle) {
    CycleEnd end = CycleEnd::kNext;
    status = RunCycle(cycle, &end);
    if (status != kExitOk || end == CycleEnd::kStopAll) break;
  }
  // Faults counted over all cycles turn an otherwise successful run into kExitFaults; a run that
  // already failed keeps its own status.
  if (status == kExitOk && out_.FaultCount() > 0) {
    out_.Error(std::to_string(out_.FaultCount()) + " fault(s) of the plug-in detected");
    status = kExitFaults;
  }
  g_active = nullptr;
  return status;
}

// Clears per-cycle state so that frame numbers, the stop reason and the window-log comparison
// start fresh for each load of the plug-in.
int Host::RunCycle(int cycle, CycleEnd* end) {
  clock_.frame = 0;
  stopReason_.clear();
  lastLoggedText_.clear();
  lastLoggedWindows_ = 0;
  if (options_.cycles > 1) out_.Info("cycle " + std::to_string(cycle) + " of " + std::to_string(options_.cycles));

  // Taken before the library loads, so threads the library starts at load time count against it
  // too. A negative count makes CheckThreadsAfterStop skip the check.
  const int baseline = platform::CountProcessThreads();
  out_.Info("loading " + options_.pluginPath);
  std::string error;
  // A load failure returns before *end is touched; Run stops anyway because the status is not ok.
  if (!plugin_.Load(options_.pluginPath, &error)) {
    out_.Error(error);
    return kExitLoad;
  }
  const PluginExports ex = plugin_.Exports();

  // The name buffers, each followed by a guard area.
  std::vector<unsigned char> names[3];
  // Each vector holds 256 zero bytes followed by 256 guard bytes; only the zeroed part is meant
  // for the plug-in.
  for (auto& n : names) {
    n.assign(kNameBuffer + kNameGuard, kGuardByte);
    std::fill(n.begin(), n.begin() + kNameBuffer, 0);
  }
  const int started = ex.start(reinterpret_cast<char*>(names[0].data()), reinterpret_cast<char*>(names[1].data()),
                               reinterpret_cast<char*>(names[2].data()));
  static const char* const kWhat[3] = {"name", "signature", "description"};
  for (int i = 0; i < 3; ++i) {
    const auto& n = names[i];
    // Checks only the guard region, from byte 256 to the end.
    if (std::any_of(n.begin() + kNameBuffer, n.end(), [](unsigned char c) { return c != kGuardByte; })) {
      out_.Fault("name-buffer", std::string("XPluginStart wrote past the end of the ") + kWhat[i] + " buffer (" +
                                    std::to_string(kNameBuffer) + " bytes)");
    }
    // If no NUL appears in the first 256 bytes, the name printed below is all 256 bytes.
    auto nul = std::find(n.begin(), n.begin() + kNameBuffer, 0);
    if (nul == n.begin() + kNameBuffer) {
      out_.Fault("name-buffer", std::string("XPluginStart left the ") + kWhat[i] + " without a terminating NUL");
    }
    out_.Info(std::string("plug-in ") + kWhat[i] + ": " + std::string(n.begin(), nul));
  }
  // When start is refused, anything registered during XPluginStart is dropped and the library
  // unloaded without calling XPluginStop.
  if (started == 0) {
    out_.Error("XPluginStart returned 0: the plug-in refused to start");
    ForgetRegistrations();
    plugin_.Unload();
    return kExitRefused;
  }
  // Start succeeded, so XPluginStop is still called. If threads remain afterwards, the library
  // stays loaded and the run ends with kExitFaults instead of kExitRefused.
  if (ex.enable() == 0) {
    out_.Error("XPluginEnable returned 0: the plug-in refused to be enabled");
    ex.stop();
    ForgetRegistrations();
    if (!CheckThreadsAfterStop(baseline)) return kExitFaults;
    plugin_.Unload();
    return kExitRefused;
  }
  out_.Info("plug-in enabled");
  ex.receiveMessage(kFromSimulator, kMsgPlaneLoaded, nullptr);

  RunFrames(cycle);

  // Captured while the plug-in is still enabled, so its windows are still open.
  WriteWindowText();
  out_.Info("disabling after " + std::to_string(clock_.frame) + " frames (" + Seconds(clock_.Seconds()) +
            " s simulated)" + (stopReason_.empty() ? "" : ": " + stopReason_));
  // Disable then stop, the reverse of the start-then-enable order above.
  ex.disable();
  ex.stop();
  // Reported after stop, so the counts include any calls made by the final frame.
  const auto& records = flightLoops_.Records();
  for (size_t i = 0; i < records.size(); ++i) {
    out_.Info("flight loop " + std::to_string(i + 1) + " (registered with interval " +
              Number(records[i].firstInterval) + ") was called " + std::to_string(records[i].calls) + " times");
  }
  // Must come after XPluginStop and before any unload, so that no callback into code about to be
  // unmapped remains registered.
  ForgetRegistrations();
  // Leftover threads mark all remaining cycles as cancelled, because the library could not be
  // unloaded.
  if (!CheckThreadsAfterStop(baseline)) {
    *end = CycleEnd::kStopAll;
    return kExitFaults;
  }
  // A failed unload is only noted and does not change the exit status.
  if (!plugin_.Unload()) out_.Note("the system reported a failure unloading the plug-in");
  out_.Info("plug-in stopped and unloaded");
  if (options_.memoryReport) {
    out_.Info("memory after cycle " + std::to_string(cycle) + ": " +
              std::to_string(platform::ProcessMemoryBytes() / 1024) + " kB");
  }
  // A signal, a quit command or the end of standard input ends all remaining cycles, not just this
  // one.
  if (!stopReason_.empty()) *end = CycleEnd::kStopAll;
  return kExitOk;
}

// Paces frames against the steady clock unless fast mode is on; in fast mode frames run back to
// back.
void Host::RunFrames(int cycle) {
  using Clock = std::chrono::steady_clock;
  const bool timed = options_.seconds >= 0;
  // For example, 2.5 s at 60 fps gives 150 frames; 0 s gives none, so no frame runs; a negative
  // time gives -1 and the loop runs until stopped.
  const int64_t frames = timed ? static_cast<int64_t>(std::llround(options_.seconds * options_.fps)) : -1;
  const auto period = std::chrono::duration<double>(1.0 / options_.fps);
  auto base = Clock::now();
  int64_t baseFrame = 0;
  size_t nextHotKey = 0;
  size_t nextClick = 0;

  // Frames are numbered from 1, so the first frame falls one period after the start.
  for (int64_t n = 1; frames < 0 || n <= frames; ++n) {
    if (platform::StopRequested()) {
      stopReason_ = "stop requested (signal " + std::to_string(platform::StopRequestNumber()) + ")";
      break;
    }
    bool quit = false;
    if (watchingStdin_) {
      HandleCommands(&quit);
      if (quit) {
        stopReason_ = "quit command";
        break;
      }
      if (stdin_.Ended()) {
        stopReason_ = "end of standard input";
        break;
      }
    }
    if (!options_.fast) {
      // Deadline of frame n measured from the last resync. At 50 fps the period is 20 ms, so frame
      // 10 with baseFrame 0 is due 200 ms after base.
      auto target = base + std::chrono::duration_cast<Clock::duration>(period * static_cast<double>(n - baseFrame));
      auto now = Clock::now();
      if (now < target) {
        std::this_thread::sleep_until(target);
      } else if (now - target > std::chrono::milliseconds(250)) {
        // Far behind (a slow plug-in or a stopped process): start counting
        // afresh instead of rushing through the missed frames.
        base = now;
        // The late frame runs at once, and later deadlines count from it, so frame n+1 is due one
        // period after now.
        baseFrame = n;
      }
    }
    clock_.frame = n;
    const double t = clock_.Seconds();
    // Tolerance for rounding, so that an event time equal to a frame's time fires on that frame
    // and not one frame later.
    const double eps = 1e-9;
    // Every event time at or before t fires on this frame, each as its own press, so two entries
    // of 1.0 give two presses.
    while (nextHotKey < options_.hotkeyTimes.size() && options_.hotkeyTimes[nextHotKey] <= t + eps) {
      ++nextHotKey;
      PressHotKeys("scheduled");
    }
    while (nextClick < options_.clickTimes.size() && options_.clickTimes[nextClick] <= t + eps) {
      ++nextClick;
      int clicked = windows_.ClickAll();
      out_.Info("clicked " + std::to_string(clicked) + " window(s) at t=" + Seconds(t));
    }
    // The order within a frame: scheduled hot keys, scheduled clicks, flight loops, drawing, then
    // the window log.
    flightLoops_.RunFrame(clock_);
    windows_.DrawAll();
    LogWindows(cycle);
  }
  // Only hot key times are reported as unreached; click times past the end pass silently.
  for (size_t i = nextHotKey; i < options_.hotkeyTimes.size(); ++i) {
    out_.Note("the hot key press at " + Number(options_.hotkeyTimes[i]) + " s was not reached");
  }
}

// With nothing registered, only the attempt is logged. Otherwise each key that PressAll actually
// called is logged after the press.
void Host::PressHotKeys(const char* why) {
  if (hotKeys_.Count() == 0) {
    out_.Info(std::string("no hot key registered to press (") + why + ") at t=" + Seconds(clock_.Seconds()));
    return;
  }
  out_.Info(std::string("pressing ") + std::to_string(hotKeys_.Count()) + " hot key(s) (" + why + ") at t=" +
            Seconds(clock_.Seconds()) + " (frame " + std::to_string(clock_.frame) + ")");
  for (const auto& k : hotKeys_.PressAll()) out_.Info("pressed hot key \"" + k.description + "\"");
}

// Commands must match exactly. Blank lines are ignored, and lines after "quit" in the same batch
// are still carried out before the loop stops.
void Host::HandleCommands(bool* quit) {
  for (const auto& line : stdin_.TakeLines()) {
    if (line == "hotkey") {
      PressHotKeys("command");
    } else if (line == "click") {
      out_.Info("clicked " + std::to_string(windows_.ClickAll()) + " window(s)");
    } else if (line == "text") {
      for (const auto& l : windows_.OpenWindowText()) out_.Info("window: " + l);
    } else if (line == "quit") {
      *quit = true;
    } else if (!line.empty()) {
      out_.Note("unknown command '" + line + "' (commands: hotkey, click, text, quit)");
    }
  }
}

// Writes a block only when the open-window text or the window count differs from the last block.
// Because RunCycle resets the comparison to no text and zero windows, a cycle with no windows and
// no text logs nothing.
void Host::LogWindows(int cycle) {
  if (windowLog_ == nullptr) return;
  std::vector<std::string> text = windows_.OpenWindowText();
  const int count = windows_.Count();
  if (text == lastLoggedText_ && count == lastLoggedWindows_) return;
  std::string block = "@@ cycle " + std::to_string(cycle) + " frame " + std::to_string(clock_.frame) + " t=" +
                      Seconds(clock_.Seconds()) + " windows=" + std::to_string(count) + "\n";
  for (const auto& l : text) block += l + "\n";
  std::fwrite(block.data(), 1, block.size(), windowLog_);
  // Flushed after every block, so the log can be read while the run goes on.
  std::fflush(windowLog_);
  lastLoggedText_ = std::move(text);
  lastLoggedWindows_ = count;
}

// Rewrites the file at the end of every cycle, so after a run with several cycles it holds the
// text of the last completed cycle.
void Host::WriteWindowText() {
  if (options_.windowTextFile.empty()) return;
  std::string text;
  for (const auto& l : windows_.OpenWindowText()) text += l + "\n";
  std::FILE* f = std::fopen(options_.windowTextFile.c_str(), "wb");
  // Any of three failures makes ok false: the open fails, the write is short, or the close fails.
  bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (!ok) out_.Error("cannot write window text file " + options_.windowTextFile);
}

void Host::ForgetRegistrations() {
  // The simulator drops whatever a stopped plug-in left registered; its
  // code is about to be unloaded, so nothing of it may be called again.
  int loops = flightLoops_.Clear();
  int keys = hotKeys_.Clear();
  int wins = windows_.Clear();
  if (loops > 0) out_.Note("the plug-in left " + std::to_string(loops) + " flight loop(s) registered after XPluginStop");
  if (keys > 0) out_.Note("the plug-in left " + std::to_string(keys) + " hot key(s) registered after XPluginStop");
  if (wins > 0) out_.Note("the plug-in left " + std::to_string(wins) + " window(s) open after XPluginStop");
}

// Polls the thread count every 10 ms until it falls back to the baseline or the grace time ends.
// For example, with a baseline of 5 and 7 threads now, if the count drops to 5 after about 120 ms,
// the result is a note about 2 threads and true.
bool Host::CheckThreadsAfterStop(int baseline) {
  // Passes when the check is turned off or when the baseline count was unavailable (negative).
  if (!options_.threadCheck || baseline < 0) return true;
  int now = platform::CountProcessThreads();
  if (now <= baseline) return true;
  const int atReturn = now - baseline;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(options_.threadGraceMs);
  while (now > baseline && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = platform::CountProcessThreads();
  }
  const long waited = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  if (now <= baseline) {
    out_.Note(std::to_string(atReturn) + " thread(s) of the plug-in were still running when XPluginStop returned;" +
              " they ended within " + std::to_string(waited) + " ms");
    return true;
  }
  out_.Fault("threads", std::to_string(now - baseline) + " thread(s) of the plug-in still running " +
                            std::to_string(waited) + " ms after XPluginStop returned; the plug-in is not unloaded");
  // Keeps the library mapped, since running threads may still be executing its code.
  plugin_.Abandon();
  return false;
}

// The thread is compared with the one that called Run; each call from any other thread is reported
// as a fault keyed by the function name.
bool Host::OnSimThread(const char* function) {
  if (std::this_thread::get_id() == simThread_) return true;
  out_.Fault(std::string("thread:") + function,
             std::string(function) + " called from a thread other than the simulator's");
  return false;
}

// A null handle gives one note per function. An unknown handle gives a fault on every call. A
// handle whose types share no bit with needed gives one fault per dataref and function. All three
// return null.
const DataRefDef* Host::ResolveRef(XPLMDataRef ref, XPLMDataTypeID needed, const char* function) {
  if (ref == nullptr) {
    // The simulator documents 0 for a null handle; worth a note, not a fault.
    if (reported_.insert(std::string("null/") + function).second) {
      out_.Note(std::string(function) + " called with a null dataref (returns 0)");
    }
    return nullptr;
  }
  const DataRefDef* def = datarefs_.Lookup(ref);
  if (def == nullptr) {
    out_.Fault(std::string("handle:") + function,
               std::string(function) + " called with unknown dataref handle " + Hex(reinterpret_cast<uintptr_t>(ref)));
    return nullptr;
  }
  if ((def->types & needed) == 0) {
    if (reported_.insert(def->name + "/" + function).second) {
      out_.Fault("type", std::string(function) + " on " + def->name + ", which offers " + TypeNames(def->types) +
                             " only (returns 0)");
    }
    return nullptr;
  }
  return def;
}

XPLMDataRef Host::FindDataRef(const char* name) {
  if (!OnSimThread("XPLMFindDataRef")) return nullptr;
  if (name == nullptr) {
    out_.Fault("null-name", "XPLMFindDataRef called with a null name");
    return nullptr;
  }
  return datarefs_.Find(name);
}

// Unlike ResolveRef, a null handle here returns 0 without any note.
XPLMDataTypeID Host::GetDataRefTypes(XPLMDataRef ref) {
  if (!OnSimThread("XPLMGetDataRefTypes")) return 0;
  if (ref == nullptr) return 0;
  const DataRefDef* def = datarefs_.Lookup(ref);
  if (def == nullptr) {
    out_.Fault("handle:XPLMGetDataRefTypes",
               "XPLMGetDataRefTypes called with unknown dataref handle " + Hex(reinterpret_cast<uintptr_t>(ref)));
    return 0;
  }
  return def->types;
}

// Values are read against clock_, that is, as of the current frame.
int Host::GetDatai(XPLMDataRef ref) {
  if (!OnSimThread("XPLMGetDatai")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_Int, "XPLMGetDatai");
  return d != nullptr ? ReadInt(*d, clock_) : 0;
}

float Host::GetDataf(XPLMDataRef ref) {
  if (!OnSimThread("XPLMGetDataf")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_Float, "XPLMGetDataf");
  return d != nullptr ? ReadFloat(*d, clock_) : 0.0f;
}

double Host::GetDatad(XPLMDataRef ref) {
  if (!OnSimThread("XPLMGetDatad")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_Double, "XPLMGetDatad");
  return d != nullptr ? ReadDouble(*d, clock_) : 0.0;
}

// offset and max are passed through unchanged; the reader decides how many elements to copy and
// returns that count.
int Host::GetDatavf(XPLMDataRef ref, float* out, int offset, int max) {
  if (!OnSimThread("XPLMGetDatavf")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_FloatArray, "XPLMGetDatavf");
  return d != nullptr ? ReadFloats(*d, clock_, out, offset, max) : 0;
}

int Host::GetDatavi(XPLMDataRef ref, int* out, int offset, int max) {
  if (!OnSimThread("XPLMGetDatavi")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_IntArray, "XPLMGetDatavi");
  return d != nullptr ? ReadInts(*d, clock_, out, offset, max) : 0;
}

int Host::GetDatab(XPLMDataRef ref, void* out, int offset, int maxBytes) {
  if (!OnSimThread("XPLMGetDatab")) return 0;
  const DataRefDef* d = ResolveRef(ref, xplmType_Data, "XPLMGetDatab");
  return d != nullptr ? ReadBytes(*d, clock_, out, offset, maxBytes) : 0;
}

// The interval and the current clock are handed to the registry, which uses them to schedule the
// first call.
void Host::RegisterFlightLoop(XPLMFlightLoop_f callback, float interval, void* refcon) {
  if (!OnSimThread("XPLMRegisterFlightLoopCallback")) return;
  if (callback == nullptr) {
    out_.Fault("null-callback", "XPLMRegisterFlightLoopCallback called with a null callback");
    return;
  }
  flightLoops_.Register(callback, interval, refcon, clock_);
}

void Host::UnregisterFlightLoop(XPLMFlightLoop_f callback, void* refcon) {
  if (!OnSimThread("XPLMUnregisterFlightLoopCallback")) return;
  // Unregistering a callback that is not registered does nothing.
  flightLoops_.Unregister(callback, refcon);
}

// A null callback is accepted here; PressAll skips keys without a callback. A null description is
// logged as empty text.
XPLMHotKeyID Host::RegisterHotKey(char virtualKey, XPLMKeyFlags flags, const char* description,
                                  XPLMHotKey_f callback, void* refcon) {
  if (!OnSimThread("XPLMRegisterHotKey")) return nullptr;
  XPLMHotKeyID id = hotKeys_.Register(virtualKey, flags, description, callback, refcon);
  out_.Info("hot key registered: \"" + std::string(description != nullptr ? description : "") +
            "\" (virtual key " + Hex(static_cast<unsigned char>(virtualKey)) + ", flags " + std::to_string(flags) +
            ")");
  return id;
}

// An id that was never issued, or that was already unregistered, is reported as a fault.
void Host::UnregisterHotKey(XPLMHotKeyID id) {
  if (!OnSimThread("XPLMUnregisterHotKey")) return;
  if (!hotKeys_.Unregister(id)) {
    out_.Fault("handle:XPLMUnregisterHotKey",
               "XPLMUnregisterHotKey called with unknown hot key " + Hex(reinterpret_cast<uintptr_t>(id)));
  }
}

// The new id is logged in decimal here, while unknown-window faults show ids in hex.
XPLMWindowID Host::CreateWindow(int left, int top, int right, int bottom, int visible, XPLMDrawWindow_f draw,
                                XPLMHandleKey_f key, XPLMHandleMouseClick_f mouse, void* refcon) {
  if (!OnSimThread("XPLMCreateWindow")) return nullptr;
  XPLMWindowID id = windows_.Create(left, top, right, bottom, visible, draw, key, mouse, refcon);
  out_.Info("window " + std::to_string(reinterpret_cast<uintptr_t>(id)) + " created: left " + std::to_string(left) +
            ", top " + std::to_string(top) + ", right " + std::to_string(right) + ", bottom " +
            std::to_string(bottom) + (visible != 0 ? ", visible" : ", hidden"));
  return id;
}

void Host::DestroyWindow(XPLMWindowID id) {
  if (!OnSimThread("XPLMDestroyWindow")) return;
  if (!windows_.Destroy(id)) {
    out_.Fault("handle:XPLMDestroyWindow",
               "XPLMDestroyWindow called with unknown window " + Hex(reinterpret_cast<uintptr_t>(id)));
    return;
  }
  out_.Info("window " + std::to_string(reinterpret_cast<uintptr_t>(id)) + " destroyed");
}

// An unknown window is reported, yet every non-null output pointer is still written, with 0.
void Host::GetWindowGeometry(XPLMWindowID id, int* left, int* top, int* right, int* bottom) {
  if (!OnSimThread("XPLMGetWindowGeometry")) return;
  const WindowRegistry::Window* w = windows_.Find(id);
  if (w == nullptr) {
    out_.Fault("handle:XPLMGetWindowGeometry",
               "XPLMGetWindowGeometry called with unknown window " + Hex(reinterpret_cast<uintptr_t>(id)));
  }
  if (left != nullptr) *left = w != nullptr ? w->left : 0;
  if (top != nullptr) *top = w != nullptr ? w->top : 0;
  if (right != nullptr) *right = w != nullptr ? w->right : 0;
  if (bottom != nullptr) *bottom = w != nullptr ? w->bottom : 0;
}

// Coordinates are ignored; only whether a window draw callback is running is checked.
void Host::DrawTranslucentDarkBox(int, int, int, int) {
  if (!OnSimThread("XPLMDrawTranslucentDarkBox")) return;
  if (!windows_.Drawing()) {
    out_.Fault("draw-outside", "XPLMDrawTranslucentDarkBox called outside a window's draw callback");
  }
}

// Wrap width and font are ignored. When both pointers are null, the message names the colour.
void Host::DrawString(float* rgb, int x, int y, const char* text, int*, XPLMFontID) {
  if (!OnSimThread("XPLMDrawString")) return;
  if (rgb == nullptr || text == nullptr) {
    out_.Fault("draw-null", std::string("XPLMDrawString called with a null ") + (rgb == nullptr ? "colour" : "text"));
    return;
  }
  if (!windows_.RecordString(text, x, y)) {
    out_.Fault("draw-outside", "XPLMDrawString called outside a window's draw callback");
  }
}

// The text is logged before the thread check, so text sent from any thread still appears in the
// output; a null string is ignored without a report.
void Host::DebugString(const char* text) {
  if (text == nullptr) return;
  out_.PluginText(text);
  OnSimThread("XPLMDebugString");
}

}  // namespace simhost
