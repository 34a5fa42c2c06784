/*
 * Formats a printf-style message, narrow or wide, into a stack buffer of kDebugPrintBufferSize
 * units and passes it to the platform's debugger output. A null format sends nothing.
 */
#include "templatelib/core/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "platform/debug_output.h"

void DebugPrint(const char* format, ...) {
  if (format == nullptr) return;
  char buffer[kDebugPrintBufferSize];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // A negative result is an encoding error, after which the buffer content is not relied on, so an
  // empty line is sent instead.
  if (written < 0) buffer[0] = '\0';
  buffer[sizeof buffer - 1] = '\0';
  platform::DebuggerOutput(buffer);
}

void DebugPrintW(const wchar_t* format, ...) {
  if (format == nullptr) return;
  wchar_t buffer[kDebugPrintBufferSize] = {};
  va_list args;
  va_start(args, format);
  int written = std::vswprintf(buffer, kDebugPrintBufferSize, format, args);
  va_end(args);
  // vswprintf reports truncation as a failure and may leave the buffer
  // unterminated; keep what fits.
  if (written < 0) buffer[kDebugPrintBufferSize - 1] = L'\0';
  buffer[kDebugPrintBufferSize - 1] = L'\0';
  platform::DebuggerOutputW(buffer);
}
