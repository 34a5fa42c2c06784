// The stream times the debug window shows: StreamTime (nanoseconds since
// local midnight starting January 1 of the year the stream started) and
// ElapsedTime (nanoseconds from stream start) of the latest frame of the
// most recently started stream that is still running. After the last
// stream ends they keep its last values; Reset sets them to 0.
//
// Thread-safety: stream threads register, publish and unregister
// (serialised among themselves by a lock that the simulator thread never
// takes); the simulator thread reads through a sequence counter, without a
// lock and without waiting: a read that meets a publish in progress returns
// the previous pair, so the two values always belong to one frame. Reset
// only while no stream runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct StreamTimes {
  int64_t streamTime = 0;
  int64_t elapsedTime = 0;
};

class StreamTimesDisplay {
 public:
  // Sets both times to 0 and forgets every stream.
  void Reset();

  // A stream registers when it starts and becomes the one shown; returns its
  // ticket.
  uint64_t Register();
  // Publishes a frame's times when `ticket` is the stream shown.
  void Publish(uint64_t ticket, int64_t streamTime, int64_t elapsedTime);
  // A stream that ends hands the display to the most recently started
  // stream still registered; the times stay until that stream publishes.
  void Unregister(uint64_t ticket);

  // The times shown. Simulator thread.
  StreamTimes Displayed();

 private:
  std::mutex publishersMu_;
  std::vector<uint64_t> liveTickets_;  // guarded by publishersMu_
  uint64_t nextTicket_ = 0;            // guarded by publishersMu_
  std::atomic<uint64_t> shownTicket_{0};

  std::atomic<uint32_t> sequence_{0};  // odd while a publish is in progress
  std::atomic<int64_t> streamTime_{0};
  std::atomic<int64_t> elapsedTime_{0};

  StreamTimes lastRead_;  // simulator thread only
};
