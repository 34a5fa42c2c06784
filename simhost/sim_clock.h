// The stand-in simulator's clock. Simulated time advances by exactly one
// frame period per frame, whatever the wall clock does, so every value a
// plug-in reads is a deterministic function of the frame number.
// Frame 0 is the time of loading and starting the plug-in; frame n (n >= 1)
// is the n-th simulated frame, at n / fps seconds.
#pragma once

#include <cstdint>

namespace simhost {

struct SimClock {
  int64_t frame = 0;
  double fps = 60.0;

  double Seconds() const { return static_cast<double>(frame) / fps; }
  double FramePeriod() const { return 1.0 / fps; }
};

}  // namespace simhost
