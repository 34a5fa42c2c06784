/*
 * Keeps each registration as an Entry for scheduling and as a Record that outlives it for the stop
 * summary. Register and Unregister find entries by callback and refcon. RunFrame calls each live
 * entry whose frame has come and reschedules it from the returned interval; it drops unregistered
 * entries only after the pass, so indices stay valid while callbacks run.
 */
#include "simhost/flight_loops.h"

#include <algorithm>
#include <cmath>

namespace simhost {

int64_t FlightLoops::NextFrame(float interval, int64_t frame, double fps) {
  if (!std::isfinite(interval) || interval == 0.0f) return -1;
  double wait;
  // Negative: -2.4 waits 2 frames; -0.3 rounds to 0, and the clamp raises it to 1.
  if (interval < 0) {
    wait = std::round(-static_cast<double>(interval));
  } else {
    // A small allowance keeps float intervals such as 0.1 from slipping a
    // whole frame (0.1f * 30 is 3.0000000447).
    wait = std::ceil(static_cast<double>(interval) * fps - 1e-3);
  }
  // At least one frame, so a due callback is next called on a later frame; the upper bound keeps
  // the int64 sum in range.
  wait = std::clamp(wait, 1.0, 1e15);
  return frame + static_cast<int64_t>(wait);
}

int FlightLoops::Find(XPLMFlightLoop_f callback, void* refcon) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.live && e.callback == callback && e.refcon == refcon) return static_cast<int>(i);
  }
  return -1;
}

void FlightLoops::Register(XPLMFlightLoop_f callback, float interval, void* refcon, const SimClock& clock) {
  int64_t next = NextFrame(interval, clock.frame, clock.fps);
  int i = Find(callback, refcon);
  // A second registration only reschedules the entry; its Record keeps the first interval and the
  // call count.
  if (i >= 0) {
    entries_[static_cast<size_t>(i)].nextFrame = next;
    entries_[static_cast<size_t>(i)].lastFrame = clock.frame;
    return;
  }
  records_.push_back(Record{callback, refcon, interval, 0, true});
  entries_.push_back(Entry{callback, refcon, next, clock.frame, records_.size() - 1, true});
}

bool FlightLoops::Unregister(XPLMFlightLoop_f callback, void* refcon) {
  int i = Find(callback, refcon);
  if (i < 0) return false;
  Entry& e = entries_[static_cast<size_t>(i)];
  // Only marked dead, because RunFrame may be iterating; the entry is erased at the end of the
  // next pass or by Clear.
  e.live = false;
  records_[e.record].registered = false;
  return true;
}

void FlightLoops::RunFrame(const SimClock& clock) {
  // Entries appended by callbacks during this pass are beyond `count`; the
  // vector may reallocate, so entries are addressed by index only.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    if (!entries_[i].live || entries_[i].nextFrame < 0 || entries_[i].nextFrame > clock.frame) continue;
    const XPLMFlightLoop_f callback = entries_[i].callback;
    // At 30 fps, with the last call at frame 90 and the current frame 96: 6/30 = 0.2 seconds since
    // the last call.
    const float sinceLast = static_cast<float>(static_cast<double>(clock.frame - entries_[i].lastFrame) / clock.fps);
    const float sinceLoop = static_cast<float>(clock.FramePeriod());
    ++records_[entries_[i].record].calls;
    entries_[i].lastFrame = clock.frame;
    const float next = callback(sinceLast, sinceLoop, static_cast<int>(clock.frame), entries_[i].refcon);
    if (entries_[i].live) entries_[i].nextFrame = NextFrame(next, clock.frame, clock.fps);
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.live; }),
                 entries_.end());
}

int FlightLoops::Clear() {
  int n = RegisteredCount();
  entries_.clear();
  records_.clear();
  return n;
}

int FlightLoops::RegisteredCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.live; }));
}

}  // namespace simhost
