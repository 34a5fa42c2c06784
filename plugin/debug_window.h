// The debug window: a small window inside the simulator, toggled by the hot
// key Shift+back-quote, that shows the stream time, the time since the shown
// stream started, how often the flight loop runs, and the latest values of
// the first twelve variables.
//
// The text lines are formatted on the simulator thread right after each
// sample while the window is shown (the flight loop's after-sample hook,
// stream/sampling.h) into fixed buffers, without allocation; the draw
// callback only draws them.
//
// The callbacks handed to the simulator catch everything and report a
// failure with one status line.
//
// Thread-safety: simulator thread only.
#pragma once

#include <cstdint>

#include "templatelib/core/tstring.h"
#include "xplm/xplm.h"

inline constexpr int kDebugLineCount = 15;
inline constexpr int kDebugLineLength = 100;  // characters; longer text is cut

// 1 while the window exists, else 0.
extern int DebugWindowShown;
// The window while it exists, else null.
extern XPLMWindowID DebugWindow;

// Start-up: the window hidden, every line empty, the rate measurement reset,
// and the formatting installed as the flight loop's after-sample hook.
void ResetDebugWindow();

// Stop: destroys the window when shown and removes the after-sample hook.
void DestroyDebugWindowIfShown();

// The hot-key handler: shows the window when hidden, destroys it when shown.
void HotKeyCallback(void* refcon) noexcept;

// The window's draw handler (a failure is reported once for a run of
// failing frames).
void DrawCallback(XPLMWindowID window, void* refcon) noexcept;

// The window's key and mouse handlers: keys are ignored, clicks consumed.
void DebugWindowKeyHandler(XPLMWindowID window, char key, XPLMKeyFlags flags, char virtualKey, void* refcon,
                           int losingFocus) noexcept;
int DebugWindowMouseHandler(XPLMWindowID window, int x, int y, XPLMMouseStatus status, void* refcon) noexcept;

// Formats the lines (called after each sample while the window is shown).
void FormatDebugLines();

// Line i (0 to 14) as last formatted.
const char* DebugLine(int i);

// Days (3 digits), hours, minutes, seconds and milliseconds of a signed
// nanosecond count: "DDD:HH:MM:SS.mmm". The text lives in one shared string
// that the next call overwrites.
const tString& FormatDayTime(int64_t nanoseconds);
