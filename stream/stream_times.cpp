/*
 * Stream threads each get a ticket from Register, and the newest ticket is the stream shown. Only
 * that ticket's Publish writes the pair, and it brackets the write with an odd and then an even
 * sequence count. Displayed reads without the lock and falls back to the last pair it read.
 * Tickets start at 1, so when the last stream unregisters the shown ticket becomes 0 and no
 * Publish matches it.
 */
#include "stream/stream_times.h"

void StreamTimesDisplay::Reset() {
  std::lock_guard<std::mutex> lock(publishersMu_);
  liveTickets_.clear();
  shownTicket_.store(0);
  sequence_.store(0);
  streamTime_.store(0);
  elapsedTime_.store(0);
  lastRead_ = StreamTimes{};
}

uint64_t StreamTimesDisplay::Register() {
  std::lock_guard<std::mutex> lock(publishersMu_);
  uint64_t ticket = ++nextTicket_;
  liveTickets_.push_back(ticket);
  shownTicket_.store(ticket);
  return ticket;
}

void StreamTimesDisplay::Publish(uint64_t ticket, int64_t streamTime, int64_t elapsedTime) {
  // The unlocked check lets streams that are not shown skip the mutex. It is repeated under the
  // lock because Register or Unregister may have moved the display in between.
  if (shownTicket_.load(std::memory_order_relaxed) != ticket) return;
  std::lock_guard<std::mutex> lock(publishersMu_);
  if (shownTicket_.load(std::memory_order_relaxed) != ticket) return;
  // Sequentially consistent throughout: no fences needed, and a reader that
  // sees the same even count before and after its loads saw one pair.
  uint32_t s = sequence_.load();
  sequence_.store(s + 1);
  streamTime_.store(streamTime);
  elapsedTime_.store(elapsedTime);
  sequence_.store(s + 2);
}

void StreamTimesDisplay::Unregister(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(publishersMu_);
  for (size_t i = 0; i < liveTickets_.size(); ++i) {
    if (liveTickets_[i] == ticket) {
      liveTickets_.erase(liveTickets_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (shownTicket_.load() == ticket) {
    uint64_t newest = 0;
    for (uint64_t t : liveTickets_) newest = t > newest ? t : newest;
    shownTicket_.store(newest);
  }
}

StreamTimes StreamTimesDisplay::Displayed() {
  // If all four tries meet a publish in progress or a changed count, lastRead_ is returned
  // unchanged.
  for (int attempt = 0; attempt < 4; ++attempt) {
    uint32_t before = sequence_.load();
    if (before & 1u) continue;
    int64_t streamTime = streamTime_.load();
    int64_t elapsedTime = elapsedTime_.load();
    if (sequence_.load() == before) {
      lastRead_ = StreamTimes{streamTime, elapsedTime};
      break;
    }
  }
  return lastRead_;
}
