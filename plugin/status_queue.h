// The status message queue: status lines posted by the catalogue and the
// stream from any thread. Every line is kept in StatusMessageQueue() and the
// simulator-thread log pump (log_pump.h) drains it into the simulator's log,
// so memory stays bounded while the simulator runs.
//
// Thread-safety: PostStatusMessage may be called from any thread.
#pragma once

#include <functional>

#include "templatelib/core/object_queue.h"

// printf-style; the text is bounded to 9,999 characters. A line that cannot
// be allocated is dropped.
void PostStatusMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The queue itself: 256 slots to start with, blocking, growable. Owns the
// texts it holds (each allocated with new char[]).
tObjectQueue<char>& StatusMessageQueue();

// Takes every queued line, oldest first, without blocking; each is handed to
// `consume` and then freed. Returns the number of lines taken.
int DrainStatusMessages(const std::function<void(const char*)>& consume);
