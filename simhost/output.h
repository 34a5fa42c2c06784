// Where the stand-in simulator writes: the plug-in's log text (standard
// output, and optionally a log file like the simulator's Log.txt), its own
// progress lines ("tarvik-sim: ..." on standard output) and its error and
// fault lines (standard error).
//
// A fault is a misuse of the simulator interface by the plug-in (a call from
// a thread other than the simulator's, a bad handle, a name buffer overrun,
// threads left running). Faults are counted; the program's exit status
// reports them. Each kind of fault is printed a few times, then only counted.
//
// Thread-safe: every method takes the output lock, so a plug-in that logs
// from a wrong thread is reported but does not corrupt the output.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace simhost {

class Output {
 public:
  Output() = default;
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens (truncates) the log file that receives the plug-in's text too.
  bool OpenLogFile(const std::string& path);

  // The plug-in's text, exactly as given (XPLMDebugString).
  void PluginText(std::string_view text);

  // One progress line of our own: "tarvik-sim: " + line on standard output.
  void Info(std::string_view line);
  // One error line: "tarvik-sim: error: " + line on standard error.
  void Error(std::string_view line);
  // A note about the plug-in that is not a fault: standard output.
  void Note(std::string_view line);
  // A fault of the plug-in; `kind` groups repeated faults of one sort.
  void Fault(std::string_view kind, std::string_view line);

  int FaultCount() const;

 private:
  void EndPartialLine();  // REQUIRES: mu_ held

  mutable std::mutex mu_;
  std::FILE* log_ = nullptr;           // guarded by mu_
  bool pluginLineOpen_ = false;        // guarded by mu_: last plug-in text lacked '\n'
  int faults_ = 0;                     // guarded by mu_
  std::map<std::string, int> faultKinds_;  // guarded by mu_
};

}  // namespace simhost
