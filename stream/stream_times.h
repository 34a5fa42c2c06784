// The stream times the debug window shows: StreamTime (nanoseconds since
// local midnight starting January 1 of the year the stream started) and
// ElapsedTime (nanoseconds from stream start) of the latest frame of the
// most recently started stream that is still running. After the last
// stream ends they keep its last values; a new start of the plug-in resets
// them to 0.
//
// Thread-safety: stream threads publish (serialised among themselves by a
// lock that the simulator thread never takes); the simulator thread reads
// through a sequence counter, without a lock and without waiting: a read
// that meets a publish in progress returns the previous pair, so the two
// values always belong to one frame.
#pragma once

#include <cstdint>

struct StreamTimes {
  int64_t streamTime = 0;
  int64_t elapsedTime = 0;
};

// Sets both times to 0 and forgets every stream. Call when no stream runs.
void ResetStreamTimes();

// A stream registers when it starts and becomes the one shown; returns its
// ticket.
uint64_t RegisterStreamForDisplay();
// Publishes a frame's times when `ticket` is the stream shown.
void PublishStreamTimes(uint64_t ticket, int64_t streamTime, int64_t elapsedTime);
// A stream that ends hands the display to the most recently started stream
// still registered; the times stay until that stream publishes.
void UnregisterStreamForDisplay(uint64_t ticket);

// The times shown. Simulator thread.
StreamTimes DisplayedStreamTimes();
