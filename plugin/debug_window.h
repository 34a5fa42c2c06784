// The debug window: a small window inside the simulator, toggled by the hot
// key Shift+back-quote, that shows the stream time, the time since the shown
// stream started, how often the flight loop runs, and the latest values of
// the first twelve variables.
//
// The text lines (tDebugLines) are formatted on the simulator thread right
// after each sample while the window is shown (plugin/flight_loop.h) into
// fixed buffers, without allocation; the draw callback only draws them. The
// window and its lines are the shell's: the callbacks reach the variable
// table, the sample store and the stream times through the shell's state
// (plugin/shell_state.h).
//
// The callbacks handed to the simulator catch everything and report a
// failure with one status line.
//
// Thread-safety: simulator thread only.
#pragma once

#include <cstdint>

#include "catalogue/variable_table.h"
#include "stream/sample_store.h"
#include "stream/stream_times.h"
#include "templatelib/core/tstring.h"
#include "xplm/xplm.h"

inline constexpr int kDebugLineCount = 15;
inline constexpr int kDebugLineLength = 100;  // characters; longer text is cut

// The window's text: line 0 the stream time (plus one day, so that January 1
// reads as day 001), line 1 the elapsed time, line 2 the flight-loop rate,
// lines 3 to 14 the first twelve variables.
class tDebugLines {
 public:
  // Formats every line from `times`, the latest values of `table`'s entries
  // in `store`, and the rate of the calls (measured from the first call).
  void Format(const tVariableTable& table, const tSampleStore& store, const StreamTimes& times);

  // Line i (0 to 14) as last formatted; "" for any other i.
  const char* Line(int i) const;

  // Draws the lines in `window` for a table of `variableCount` entries:
  // the header and one line per variable (up to twelve), then "More
  // variables not listed....." when there are more.
  void Draw(XPLMWindowID window, int32_t variableCount) const;

 private:
  void SetLine(int i, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void FormatVariableLine(int line, const VariableEntry& entry, const uint8_t* value);

  char lines_[kDebugLineCount][kDebugLineLength + 1] = {};
  // Update-rate measurement, set up on the first formatting.
  bool rateSetUp_ = false;
  int64_t frequency_ = 1;
  int64_t startCount_ = 0;  // 0 = not started
  uint32_t frames_ = 0;
  double rate_ = 50.0;
};

// 1 while the window exists, else 0.
extern int DebugWindowShown;
// The window while it exists, else null.
extern XPLMWindowID DebugWindow;

// Start-up: the window hidden and its lines empty, the rate measurement
// started afresh.
void ResetDebugWindow();

// Stop: destroys the window when shown.
void DestroyDebugWindowIfShown();

// Formats the shell's lines (the flight loop calls it while the window is
// shown).
void FormatDebugLines();

// Line i (0 to 14) of the shell's lines, as last formatted.
const char* DebugLine(int i);

// The hot-key handler: shows the window when hidden, destroys it when shown.
void HotKeyCallback(void* refcon) noexcept;

// The window's draw handler (a failure is reported once for a run of
// failing frames).
void DrawCallback(XPLMWindowID window, void* refcon) noexcept;

// The window's key and mouse handlers: keys are ignored, clicks consumed.
void DebugWindowKeyHandler(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey, void* refcon,
                           int losingFocus) noexcept;
int DebugWindowMouseHandler(XPLMWindowID window, int x, int y, XPLMMouseStatus status, void* refcon) noexcept;

// Days (3 digits), hours, minutes, seconds and milliseconds of a signed
// nanosecond count: "DDD:HH:MM:SS.mmm". The text lives in one shared string
// that the next call overwrites.
const tString& FormatDayTime(int64_t nanoseconds);
