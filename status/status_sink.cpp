/*
 * Formats a printf-style line into a stack buffer, where vsnprintf cuts it to kMaxStatusText
 * characters, and posts it to the sink.
 */
#include "status/status_sink.h"

#include <cstdarg>
#include <cstdio>

void PostStatusMessage(tStatusSink& sink, const char* format, ...) {
  char buffer[kMaxStatusText + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  sink.Post(buffer);
}
