// Diagnostic lines of the table store, sent to the debugger output channel
// (platform::DebuggerOutput). Each call formats into a bounded buffer of
// 4,096 units (at most 4,095 characters, always terminated) and sends the
// result as one piece; longer text is cut. Thread-safe.
//
// Never pass outside text as the format: use DebugPrint("%s", text).
#pragma once

inline constexpr int kDebugPrintBufferSize = 4096;

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The wide twin, used only at the archive interface. Formats with the
// standard wide conversions: use %ls for wide string arguments.
void DebugPrintW(const wchar_t* format, ...);
