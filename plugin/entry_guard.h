// Keeping exceptions inside the plug-in (status/caught_exception.h), with
// the plug-in's status queue as the place the caught failures are reported.
#pragma once

#include "plugin/status_queue.h"
#include "status/caught_exception.h"

// ReportCaughtException(StatusMessageQueue(), where).
inline void ReportCaughtException(const char* where) noexcept {
  ReportCaughtException(StatusMessageQueue(), where);
}
