#include "stream/stream_times.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::mutex publishersMu;                       // stream threads only
std::vector<uint64_t> liveTickets;             // guarded by publishersMu
uint64_t nextTicket = 0;                       // guarded by publishersMu
std::atomic<uint64_t> shownTicket{0};

std::atomic<uint32_t> sequence{0};             // odd while a publish is in progress
std::atomic<int64_t> sharedStreamTime{0};
std::atomic<int64_t> sharedElapsedTime{0};

StreamTimes lastRead;                          // simulator thread only

}  // namespace

void ResetStreamTimes() {
  std::lock_guard<std::mutex> lock(publishersMu);
  liveTickets.clear();
  shownTicket.store(0);
  sequence.store(0);
  sharedStreamTime.store(0);
  sharedElapsedTime.store(0);
  lastRead = StreamTimes{};
}

uint64_t RegisterStreamForDisplay() {
  std::lock_guard<std::mutex> lock(publishersMu);
  uint64_t ticket = ++nextTicket;
  liveTickets.push_back(ticket);
  shownTicket.store(ticket);
  return ticket;
}

void PublishStreamTimes(uint64_t ticket, int64_t streamTime, int64_t elapsedTime) {
  if (shownTicket.load(std::memory_order_relaxed) != ticket) return;
  std::lock_guard<std::mutex> lock(publishersMu);
  if (shownTicket.load(std::memory_order_relaxed) != ticket) return;
  // Sequentially consistent throughout: no fences needed, and a reader that
  // sees the same even count before and after its loads saw one pair.
  uint32_t s = sequence.load();
  sequence.store(s + 1);
  sharedStreamTime.store(streamTime);
  sharedElapsedTime.store(elapsedTime);
  sequence.store(s + 2);
}

void UnregisterStreamForDisplay(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(publishersMu);
  for (size_t i = 0; i < liveTickets.size(); ++i) {
    if (liveTickets[i] == ticket) {
      liveTickets.erase(liveTickets.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (shownTicket.load() == ticket) {
    uint64_t newest = 0;
    for (uint64_t t : liveTickets) newest = t > newest ? t : newest;
    shownTicket.store(newest);
  }
}

StreamTimes DisplayedStreamTimes() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    uint32_t before = sequence.load();
    if (before & 1u) continue;
    int64_t streamTime = sharedStreamTime.load();
    int64_t elapsedTime = sharedElapsedTime.load();
    if (sequence.load() == before) {
      lastRead = StreamTimes{streamTime, elapsedTime};
      break;
    }
  }
  return lastRead;
}
