#include "simhost/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tarvik_version.h"

namespace simhost {

namespace {

// Accepts only text that strtod consumes completely and that gives a finite value: "2.5" passes,
// while "2.5s", "1e999" (ERANGE), "nan" and "inf" fail; on failure *out is not written.
bool ToDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // errno is cleared first because strtod sets it only on error, so a stale ERANGE left from
  // earlier would otherwise reject a good number.
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ToInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  // The bound of one billion either way keeps the cast to int below in range even where long is 64
  // bits, so "5000000000" is rejected instead of wrapping.
  if (*end != '\0' || errno == ERANGE || v < -1000000000L || v > 1000000000L) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: tarvik-sim --plugin PATH [options]\n"
         "  --plugin PATH       the plug-in binary (.xpl) to load\n"
         "  --seconds S         simulated seconds to run (default: until Ctrl-C, SIGINT/SIGTERM\n"
         "                      or the end of standard input)\n"
         "  --fps N             frames per second (default 60)\n"
         "  --cycles K          load, run, stop and unload the plug-in K times (each cycle\n"
         "                      runs --seconds, or 0.25 s)\n"
         "  --datarefs FILE     publish the datarefs of FILE too (repeatable)\n"
         "  --no-scenario       publish only the datarefs of the files\n"
         "  --hotkey-at SEC     press every registered hot key at simulated second SEC of\n"
         "                      each cycle (repeatable)\n"
         "  --click-at SEC      click the middle of every open window at SEC (repeatable)\n"
         "  --window-text FILE  write the text the open windows drew in the last frame\n"
         "  --window-log FILE   write the windows' text each time it changes\n"
         "  --log FILE          copy the plug-in's log text to FILE (like Log.txt)\n"
         "  --fast              do not hold the frame rate to the wall clock\n"
         "  --thread-grace MS   how long to wait for the plug-in's threads to end after\n"
         "                      XPluginStop (default 2000)\n"
         "  --no-thread-check   do not count the plug-in's threads after XPluginStop\n"
         "  --memory-report     print the process's memory after each cycle's unload\n"
         "  --list-datarefs     print the published datarefs and exit\n"
         "  --help              print this text\n"
         "  --version           print the version\n";
}

const char* VersionText() { return "tarvik-sim " TARVIK_VERSION "\n"; }

bool ParseOptions(int argc, const char* const* argv, Options* out, std::string* error) {
  Options o;
  bool secondsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // Only arguments starting with "--" are split, so "--seconds=3" becomes arg "--seconds" with
    // inline value "3", while "-h" stays whole; error messages then name the option without its
    // value.
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        inlineValue = true;
      }
    }
    auto takeValue = [&](std::string* v) {
      if (inlineValue) {
        *v = value;
        return true;
      }
      // The next argument is taken whatever it looks like, so "--plugin --fast" sets the plug-in
      // path to "--fast".
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *v = argv[++i];
      return true;
    };
    auto takeNumber = [&](double* v, double min, const char* what) {
      std::string s;
      if (!takeValue(&s)) return false;
      // min is an inclusive lower bound; --fps passes 0 here and rejects 0 itself afterwards.
      if (!ToDouble(s, v) || *v < min) {
        *error = arg + ": '" + s + "' is not " + what;
        return false;
      }
      return true;
    };
    auto noValue = [&]() {
      if (inlineValue) {
        *error = arg + " takes no value";
        return false;
      }
      return true;
    };

    // An option given twice keeps its last value; only --datarefs, --hotkey-at and --click-at
    // collect every occurrence.
    if (arg == "--plugin") {
      if (!takeValue(&o.pluginPath)) return false;
    } else if (arg == "--seconds") {
      if (!takeNumber(&o.seconds, 0, "a number of seconds >= 0")) return false;
      secondsGiven = true;
    } else if (arg == "--fps") {
      if (!takeNumber(&o.fps, 0, "a frame rate")) return false;
      if (o.fps <= 0 || o.fps > 10000) {
        *error = "--fps must be above 0 and at most 10000";
        return false;
      }
    } else if (arg == "--cycles") {
      std::string s;
      if (!takeValue(&s)) return false;
      if (!ToInt(s, &o.cycles) || o.cycles < 1) {
        *error = "--cycles: '" + s + "' is not a count >= 1";
        return false;
      }
      // cyclesGiven is set even for --cycles 1, which still makes a missing --seconds default to
      // the short cycle below.
      o.cyclesGiven = true;
    } else if (arg == "--datarefs") {
      std::string s;
      if (!takeValue(&s)) return false;
      o.datarefFiles.push_back(s);
    } else if (arg == "--no-scenario") {
      if (!noValue()) return false;
      o.scenario = false;
    } else if (arg == "--hotkey-at" || arg == "--click-at") {
      double t = 0;
      if (!takeNumber(&t, 0, "a time in seconds >= 0")) return false;
      (arg == "--hotkey-at" ? o.hotkeyTimes : o.clickTimes).push_back(t);
    } else if (arg == "--window-text") {
      if (!takeValue(&o.windowTextFile)) return false;
    } else if (arg == "--window-log") {
      if (!takeValue(&o.windowLogFile)) return false;
    } else if (arg == "--log") {
      if (!takeValue(&o.logFile)) return false;
    } else if (arg == "--fast") {
      if (!noValue()) return false;
      o.fast = true;
    } else if (arg == "--thread-grace") {
      std::string s;
      if (!takeValue(&s)) return false;
      if (!ToInt(s, &o.threadGraceMs) || o.threadGraceMs < 0) {
        *error = "--thread-grace: '" + s + "' is not a number of milliseconds";
        return false;
      }
    } else if (arg == "--no-thread-check") {
      if (!noValue()) return false;
      o.threadCheck = false;
    } else if (arg == "--memory-report") {
      if (!noValue()) return false;
      o.memoryReport = true;
    } else if (arg == "--list-datarefs") {
      if (!noValue()) return false;
      o.listDatarefs = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      if (!noValue()) return false;
      o.version = true;
    } else {
      *error = "unknown argument '" + arg + "'";
      return false;
    }
  }
  // A plug-in path is needed only when the run would load one: listing datarefs, help and version
  // need none.
  if (o.pluginPath.empty() && !o.listDatarefs && !o.help && !o.version) {
    *error = "--plugin PATH is required";
    return false;
  }
  // Applied after the loop so option order does not matter: "--cycles 3" alone runs each cycle for
  // kDefaultCycleSeconds, while "--seconds 2 --cycles 3" and "--cycles 3 --seconds 2" both keep 2.
  if (o.cyclesGiven && !secondsGiven) o.seconds = kDefaultCycleSeconds;
  *out = std::move(o);
  return true;
}

}  // namespace simhost
