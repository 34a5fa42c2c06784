/*
 * Keeps the debug window and its text. While the window exists, FormatDebugLines runs after each
 * flight-loop sample and fills the fixed line buffers of one shared tDebugLines from the variable
 * table, the sample store and the stream times. The draw callback only paints those buffers. The
 * hot key creates or destroys the window, with DebugWindowShown and DebugWindow recording whether
 * it exists. Failures inside the callbacks are caught and sent to the status queue instead of
 * reaching the simulator.
 */
#include "plugin/debug_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "plugin/shell_state.h"
#include "status/caught_exception.h"

int DebugWindowShown = 0;
XPLMWindowID DebugWindow = nullptr;

namespace {

// Nanoseconds in 24 hours (86,400 s × 10^9), used both to split off whole days and to add one day
// to the stream time.
constexpr int64_t kNanosecondsPerDay = 86400000000000LL;
// Twelve variable rows start after the time, elapsed and rate lines, so rows 3 to 14 fill the 15
// buffers.
constexpr int kVariableLines = 12;
constexpr int kFirstVariableLine = 3;

// The shell's one set of lines, written by the flight loop and read by the draw callback, both on
// the simulator thread.
tDebugLines g_lines;
tRepeatedFailureGate g_drawFailures;

// A function-local static, so the string exists on first use regardless of the order globals are
// built in; every FormatDayTime call overwrites it.
tString& DayTimeText() {
  static tString text;
  return text;
}

// Flips the flag before creating the window (left 50, top 600, right 300, bottom 300, visible), so
// if creation throws, the hot-key handler's catch can set the flag back from the handle.
void ToggleDebugWindow() {
  DebugWindowShown = DebugWindowShown == 0 ? 1 : 0;
  if (DebugWindowShown == 1) {
    DebugWindow = XPLMCreateWindow(50, 600, 300, 300, 1, DrawCallback, DebugWindowKeyHandler,
                                   DebugWindowMouseHandler, nullptr);
  } else {
    if (DebugWindow != nullptr) XPLMDestroyWindow(DebugWindow);
    DebugWindow = nullptr;
  }
}

}  // namespace

// ---- The lines ----

void tDebugLines::SetLine(int i, const char* format, ...) {
  // i is not range-checked here, so callers pass 0 to 14; after a negative vsnprintf result the
  // buffer's content is unspecified, so the line is emptied instead.
  va_list args;
  va_start(args, format);
  // Bounded: a longer line is cut to 100 characters.
  if (std::vsnprintf(lines_[i], sizeof lines_[i], format, args) < 0) lines_[i][0] = '\0';
  va_end(args);
}

// Writes one variable row from the raw bytes of its latest value, copying them out with memcpy so
// no alignment of the bytes is assumed; a blob shows only its first element. An unresolved entry,
// a missing value or an unknown type code leaves the row empty, e.g. an int entry "gear" holding 1
// becomes "gear: 1".
void tDebugLines::FormatVariableLine(int line, const VariableEntry& entry, const uint8_t* value) {
  const char* name = entry.ParameterName.c_str();
  if (entry.TypeCode == kTypeUnresolved || value == nullptr) {
    lines_[line][0] = '\0';
    return;
  }
  switch (entry.TypeCode) {
    case kTypeInt: {
      int32_t v;
      std::memcpy(&v, value, sizeof v);
      SetLine(line, "%s: %d", name, v);
      return;
    }
    case kTypeFloat: {
      float v;
      std::memcpy(&v, value, sizeof v);
      // A float passed through varargs is promoted to double anyway; the cast makes that promotion
      // explicit for %f.
      SetLine(line, "%s: %f", name, static_cast<double>(v));
      return;
    }
    case kTypeDouble: {
      double v;
      std::memcpy(&v, value, sizeof v);
      SetLine(line, "%s: %f", name, v);
      return;
    }
    case kTypeBlob:
      if (entry.DataSize <= 0) {
        SetLine(line, "%s", name);  // no first element to show
      } else if (entry.ArrayKind == kArrayFloat) {
        float v;
        std::memcpy(&v, value, sizeof v);
        SetLine(line, "%s[0]: %f", name, static_cast<double>(v));
      } else if (entry.ArrayKind == kArrayInt) {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        SetLine(line, "%s[0]: %d", name, v);
      } else {
        // The byte as a signed 8-bit value: from 0x80 up it reads ffffff80.
        SetLine(line, "%s[0]: %02x", name, static_cast<int>(static_cast<int8_t>(value[0])));
      }
      return;
    default:
      lines_[line][0] = '\0';
  }
}

void tDebugLines::Format(const tVariableTable& table, const tSampleStore& store, const StreamTimes& times) {
  if (!rateSetUp_) {
    int64_t frequency = platform::HighResFrequency();
    // A reported frequency of 0 would turn the rate into a division by zero; 1 keeps it finite.
    frequency_ = frequency != 0 ? frequency : 1;
    startCount_ = 0;
    rateSetUp_ = true;
    DayTimeText().Clear();
  }
  SetLine(0, "Time: %s", FormatDayTime(times.streamTime + kNanosecondsPerDay).c_str());
  SetLine(1, "Elapsed time: %s", FormatDayTime(times.elapsedTime).c_str());

  if (startCount_ == 0) startCount_ = platform::HighResCounter();
  frames_ += 1;
  int64_t now = platform::HighResCounter();
  // The rate is replaced only once at least a second has passed, e.g. 55 frames over 1.1 s gives
  // 50.00; until then the previous rate, 50 at first, is shown.
  double seconds = static_cast<double>(now - startCount_) / static_cast<double>(frequency_);
  if (seconds >= 1.0) {
    rate_ = frames_ / seconds;
    startCount_ = platform::HighResCounter();
    frames_ = 0;
  }
  SetLine(2, "Update rate: %0.2f", rate_);

  // At most twelve rows are formatted, and table entry i is paired with the store's latest value
  // at index i.
  int32_t shown = table.Count() < kVariableLines ? table.Count() : kVariableLines;
  for (int32_t i = 0; i < shown; ++i) FormatVariableLine(kFirstVariableLine + i, table[i], store.LatestValue(i));
}

// An index outside 0 to 14 gets an empty string rather than a read past the buffers.
const char* tDebugLines::Line(int i) const { return (i >= 0 && i < kDebugLineCount) ? lines_[i] : ""; }

void tDebugLines::Draw(XPLMWindowID window, int32_t variableCount) const {
  int left = 0, top = 0, right = 0, bottom = 0;
  XPLMGetWindowGeometry(window, &left, &top, &right, &bottom);
  XPLMDrawTranslucentDarkBox(left, top, right, bottom);
  float white[3] = {1.0f, 1.0f, 1.0f};
  int n = variableCount + 3 < kDebugLineCount ? variableCount + 3 : kDebugLineCount;
  for (int i = 0; i < n; ++i) {
    XPLMDrawString(white, left + 5, top - 20 - 20 * i, lines_[i], nullptr, xplmFont_Basic);
  }
  if (variableCount > kVariableLines) {
    XPLMDrawString(white, left + 5, top - 20 * (n + 1), "More variables not listed.....", nullptr, xplmFont_Basic);
  }
}

// ---- The shell's window ----

void DebugWindowKeyHandler(XPLMWindowID, char, XPLMKeyFlags, char, void*, int) noexcept {}

int DebugWindowMouseHandler(XPLMWindowID, int, int, XPLMMouseStatus, void*) noexcept { return 1; }

// Splits the count into whole days and a remainder, then into hours, minutes, seconds and
// milliseconds, e.g. 90,061,500,000,000 ns is 1 day plus 3,661.5 s, printed as "001:01:01:01.500".
// Because / and % truncate toward zero, a negative count gives negative fields.
const tString& FormatDayTime(int64_t nanoseconds) {
  constexpr int kDecimals = 3;
  int64_t days = nanoseconds / kNanosecondsPerDay;
  int64_t r = nanoseconds % kNanosecondsPerDay;
  int64_t hours = (r / 3600000000000LL) % 24;
  int64_t minutes = (r / 60000000000LL) % 60;
  int64_t seconds = (r / 1000000000LL) % 60;
  int64_t fraction = (r % 1000000000LL) / 1000000LL;  // 10^(9 - decimals)
  static_assert(kDecimals == 3, "the pattern below has three decimals");
  // %03d is only a minimum width, so more than 999 days prints more digits.
  DayTimeText().Format("%03d:%02d:%02d:%02d.%03d", static_cast<int>(days), static_cast<int>(hours),
                       static_cast<int>(minutes), static_cast<int>(seconds), static_cast<int>(fraction));
  return DayTimeText();
}

// Clears both globals without destroying any window; assigning a fresh tDebugLines empties every
// line and makes the next Format set up the rate measurement again.
void ResetDebugWindow() {
  DebugWindowShown = 0;
  DebugWindow = nullptr;
  g_lines = tDebugLines{};
  DayTimeText().Reserve(64);  // the formatting after each sample then never allocates
}

// Destroys the window only when both the flag and the handle say it exists, then clears both, so a
// repeated call does nothing.
void DestroyDebugWindowIfShown() {
  if (DebugWindowShown == 1 && DebugWindow != nullptr) XPLMDestroyWindow(DebugWindow);
  DebugWindowShown = 0;
  DebugWindow = nullptr;
}

// Uses the stream times that the acquisition server currently displays, together with the shell's
// table and store.
void FormatDebugLines() { g_lines.Format(VariableTable, SampleStore(), AcquisitionServer().DisplayedStreamTimes()); }

const char* DebugLine(int i) { return g_lines.Line(i); }

void HotKeyCallback(void*) noexcept {
  try {
    ToggleDebugWindow();
  } catch (...) {
    // Shown exactly when a window exists, so the next press does the right thing.
    DebugWindowShown = DebugWindow != nullptr ? 1 : 0;
    ReportCaughtException(StatusMessageQueue(), "Debug window hot key");
  }
}

// A successful draw tells the gate that the failing run has ended, so a later failure is reported
// again.
void DrawCallback(XPLMWindowID window, void*) noexcept {
  try {
    g_lines.Draw(window, VariableTable.Count());
    g_drawFailures.Succeeded();
  } catch (...) {
    g_drawFailures.Failed(StatusMessageQueue(), "Debug window drawing");
  }
}
