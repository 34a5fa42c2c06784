// tarvik-sim's command line. Pure functions; thread-safe.
#pragma once

#include <string>
#include <vector>

namespace simhost {

struct Options {
  std::string pluginPath;
  double seconds = -1;  // simulated seconds per cycle; < 0: until stopped
  double fps = 60;
  int cycles = 1;
  bool cyclesGiven = false;
  std::vector<std::string> datarefFiles;
  bool scenario = true;
  std::vector<double> hotkeyTimes;  // simulated seconds from the cycle's start
  std::vector<double> clickTimes;
  std::string windowTextFile;
  std::string windowLogFile;
  std::string logFile;
  bool fast = false;  // no pacing to the wall clock
  int threadGraceMs = 2000;
  bool threadCheck = true;
  bool memoryReport = false;  // print the process's memory after each cycle
  bool listDatarefs = false;
  bool help = false;
  bool version = false;
};

// Seconds a cycle runs when --cycles is given without --seconds.
inline constexpr double kDefaultCycleSeconds = 0.25;

// Parses argv[1..argc-1]. False with *error on a bad command line.
bool ParseOptions(int argc, const char* const* argv, Options* out, std::string* error);

// The usage text.
const char* UsageText();

// "tarvik-sim VERSION\n".
const char* VersionText();

}  // namespace simhost
