/*
 * Owns the process-wide status queue and posts printf-formatted lines to it.
 */
#include "plugin/status_queue.h"

#include <cstdarg>
#include <cstdio>

tStatusQueue& StatusMessageQueue() {
  static tStatusQueue queue;
  return queue;
}

void PostStatusMessage(const char* format, ...) {
  char buffer[kMaxStatusText + 1];
  va_list args;
  va_start(args, format);
  // Longer text is cut to kMaxStatusText characters; a negative result is a format error and posts
  // nothing.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  StatusMessageQueue().Post(buffer);
}

int DrainStatusMessages(const std::function<void(const char*)>& consume) {
  return StatusMessageQueue().Drain(consume);
}
