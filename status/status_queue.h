// tStatusQueue: status lines kept in the order they were posted until their
// one consumer takes them. The plug-in holds one (the shell's status queue);
// its lines reach the simulator's log when the shell drains it on the
// simulator's thread, so memory stays bounded while the simulator runs.
//
// The queue owns every line in it: a copy made when it is posted, freed when
// it is taken or, at the latest, when the queue goes away.
//
// Thread-safety: Post from any thread; Drain from one consumer at a time.
#pragma once

#include <functional>

#include "status/status_sink.h"
#include "templatelib/core/object_queue.h"

class tStatusQueue final : public tStatusSink {
 public:
  tStatusQueue() = default;
  ~tStatusQueue() override;
  tStatusQueue(const tStatusQueue&) = delete;
  tStatusQueue& operator=(const tStatusQueue&) = delete;

  // Keeps a copy of `line`; dropped when it cannot be allocated.
  void Post(const char* line) override;

  // Takes every queued line, oldest first, without blocking; each is handed
  // to `consume` (none: the lines are discarded) and then freed. Returns the
  // number of lines taken. When `consume` throws, the line it was given is
  // freed and the exception goes on; later lines stay queued.
  int Drain(const std::function<void(const char*)>& consume);

 private:
  // 256 slots to start with, growable, so posting never fails for lack of
  // room; blocking, so a consumer could wait on it.
  tObjectQueue<char> lines_{256, /*blocking=*/true, /*growable=*/true};
};
