// Flight-loop callbacks: registration, the per-frame dispatch and the
// interval rules of the simulator interface. An interval (given at
// registration or returned by the callback) that is negative waits that many
// frames (rounded, at least one); a positive one waits that many simulated
// seconds, i.e. ceil(seconds * fps) frames and at least one; zero stops the
// calls (the callback stays registered). A callback is identified by its
// function and refcon; registering the pair again replaces its interval.
//
// Dispatch order is registration order. A callback may register or
// unregister any callback, itself included, while it runs: a newly
// registered one is first called on a later frame, an unregistered one is
// not called again (its return value is ignored).
//
// Not thread-safe: simulator thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simhost/sim_clock.h"
#include "xplm/xplm.h"

namespace simhost {

class FlightLoops {
 public:
  // What one registration did over its life (for the summary at stop).
  struct Record {
    XPLMFlightLoop_f callback = nullptr;
    void* refcon = nullptr;
    float firstInterval = 0;
    int64_t calls = 0;
    bool registered = true;
  };

  void Register(XPLMFlightLoop_f callback, float interval, void* refcon, const SimClock& clock);
  // False when the pair was not registered.
  bool Unregister(XPLMFlightLoop_f callback, void* refcon);

  // Calls every callback due at clock.frame.
  void RunFrame(const SimClock& clock);

  // Forgets every registration (the plug-in was stopped); returns how many
  // were still registered.
  int Clear();

  int RegisteredCount() const;
  // Every registration since the last Clear, in registration order.
  const std::vector<Record>& Records() const { return records_; }

  // The frame after `frame` at which a callback with `interval` is due, or
  // -1 for "never" (interval 0 or not finite).
  static int64_t NextFrame(float interval, int64_t frame, double fps);

 private:
  struct Entry {
    XPLMFlightLoop_f callback;
    void* refcon;
    int64_t nextFrame;  // -1: not scheduled
    int64_t lastFrame;  // frame of the last call (or of registration)
    size_t record;      // index into records_
    bool live;
  };
  int Find(XPLMFlightLoop_f callback, void* refcon) const;

  std::vector<Entry> entries_;
  std::vector<Record> records_;
};

}  // namespace simhost
