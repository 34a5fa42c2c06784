// Status lines: one-line reports of what the plug-in did or could not do
// ("Created PRN File: ...", "Error - ..."), which end up in the simulator's
// log. Every subsystem posts its lines to the tStatusSink it is handed; in
// the plug-in that is the shell's status queue (status/status_queue.h),
// which the shell drains into the log on the simulator's thread. Tests hand
// in sinks of their own.
#pragma once

// Longest status line, in characters; a longer text is cut.
inline constexpr int kMaxStatusText = 9999;

class tStatusSink {
 public:
  virtual ~tStatusSink() = default;
  // Takes a copy of one line of at most kMaxStatusText characters. A line
  // that cannot be kept (memory ran out) is dropped. Thread-safety: as the
  // implementation says; the plug-in's queue takes lines from any thread.
  virtual void Post(const char* line) = 0;
};

// printf-style: formats the line (cut to kMaxStatusText characters) and
// posts it to `sink`. Outside text goes in as an argument, never as the
// format. A line that cannot be formatted is dropped.
void PostStatusMessage(tStatusSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
