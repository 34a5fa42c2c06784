// The plug-in's status queue: every status line the subsystems post while
// the plug-in is loaded. The simulator-thread log pump (log_pump.h) drains
// it into the simulator's log.
//
// Thread-safety: PostStatusMessage may be called from any thread.
#pragma once

#include <functional>

#include "status/status_queue.h"

// The queue; lives as long as the library is loaded.
tStatusQueue& StatusMessageQueue();

// printf-style; posts to StatusMessageQueue().
void PostStatusMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// StatusMessageQueue().Drain(consume).
int DrainStatusMessages(const std::function<void(const char*)>& consume);
