#include "stream/server.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/clock.h"
#include "platform/precise_wait.h"
#include "platform/socket.h"
#include "status/caught_exception.h"
#include "stream/frame_builder.h"
#include "stream/frame_layout.h"
#include "stream/year_time_base.h"

namespace {

constexpr int kAcceptPollMs = 50;   // the listener notices a stop within this
constexpr int kSendPollMs = 50;     // a blocked send checks the running flag this often
constexpr unsigned kAcceptFailureBackoffMs = 50;
constexpr size_t kFrameBufferSlack = 1024;

// Shows a running stream's times in the debug window while it lives.
class DisplayRegistration {
 public:
  explicit DisplayRegistration(StreamTimesDisplay& times) : times_(times), ticket_(times.Register()) {}
  ~DisplayRegistration() { times_.Unregister(ticket_); }
  DisplayRegistration(const DisplayRegistration&) = delete;
  DisplayRegistration& operator=(const DisplayRegistration&) = delete;
  void Publish(int64_t streamTime, int64_t elapsedTime) { times_.Publish(ticket_, streamTime, elapsedTime); }

 private:
  StreamTimesDisplay& times_;
  uint64_t ticket_;
};

}  // namespace

// ---- Start and stop (simulator thread) ----

Server::Server(tSampleStore& store, tStatusSink& status, const std::atomic<bool>& running)
    : store_(store), status_(status), running_(running) {}

Server::~Server() { StopListenerAndStreams(); }

HResult Server::StartListener(const ServerSettings& settings) {
  StopListenerAndStreams();  // a start after a start begins from a clean state
  settings_ = settings;
  stopRequested_.store(false);
  times_.Reset();

  socketsStarted_ = platform::SocketStartup();
  // A burst of stations (all of them retrying after a reload) must find
  // room in the queue of pending connections: a connection the system drops
  // there is retried only after a second or more.
  const int backlog = std::max(kMaxStreams, platform::MaxListenBacklog());
  std::string error;
  listenSocket_ = platform::ListenTcp(settings_.bindAddress, settings_.port, backlog, &error);
  if (listenSocket_ == platform::kInvalidSocket) {
    PostStatusMessage(status_, "Error - Could not createt a socket for BREV Server Connection");
    return kE_FAIL;
  }
  listeningPort_.store(platform::LocalPort(listenSocket_));
  PostStatusMessage(status_, "Ready for BREV Server Connection and Acquisition...");
  try {
    listenerThread_ = std::thread(&Server::ListenerThread, this);
  } catch (const std::exception&) {
    platform::CloseSocket(listenSocket_);
    listeningPort_.store(0);
    PostStatusMessage(status_, "Error - Could not createt a socket for BREV Server Connection");
    return kE_FAIL;
  }
  return kS_OK;
}

void Server::StopListenerAndStreams() {
  stopRequested_.store(true);
  if (listenerThread_.joinable()) listenerThread_.join();
  platform::CloseSocket(listenSocket_);  // when the listener never ran
  listeningPort_.store(0);

  // Wake every stream, also one blocked on a client that stopped reading;
  // each closes its own socket on the way out.
  std::thread running[kMaxStreams];
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int i = 0; i < kMaxStreams; ++i) {
      StreamSlot& slot = slots_[i];
      if (!slot.inUse) continue;
      platform::ShutdownSocket(slot.socket);
      running[i] = std::move(slot.thread);
      slot.inUse = false;
    }
  }
  for (std::thread& thread : running) {
    if (thread.joinable()) thread.join();
  }
  if (socketsStarted_) platform::SocketCleanup();
  socketsStarted_ = false;
  settings_.testHook = nullptr;
}

int Server::RunningStreamCount() {
  std::lock_guard<std::mutex> lock(mu_);
  int count = 0;
  for (const StreamSlot& slot : slots_) {
    if (slot.inUse && !slot.finished.load()) ++count;
  }
  return count;
}

// ---- The listener thread ----

void Server::ListenerThread() noexcept {
  try {
    AcceptLoop();
  } catch (...) {
    ReportCaughtException(status_, "BREV Server listener");
  }
  // Stations connecting from now on are refused at once instead of waiting
  // in a queue nobody takes from.
  platform::CloseSocket(listenSocket_);
}

void Server::AcceptLoop() {
  while (KeepRunning()) {
    ReapFinishedStreams();
    Hook(ServerHookPoint::kListenerBeforeAccept);
    platform::Socket connection = platform::kInvalidSocket;
    platform::Endpoint peer;
    platform::AcceptStatus status = platform::AcceptConnection(listenSocket_, kAcceptPollMs, &connection, &peer);
    if (status == platform::AcceptStatus::kTimedOut) continue;
    if (status == platform::AcceptStatus::kFailed) {
      // For example out of descriptors: wait a little instead of spinning.
      platform::SleepMilliseconds(kAcceptFailureBackoffMs);
      continue;
    }
    if (!KeepRunning()) {
      platform::CloseSocket(connection);
      break;
    }
    TuneConnection(connection);
    StartStream(connection, peer);
  }
}

void Server::TuneConnection(platform::Socket connection) {
  // A ground station on this machine reads through loopback at full speed:
  // give it room to take bursts.
  if (platform::PeerIsLocal(connection)) {
    platform::EnsureReceiveBufferAtLeast(connection, kLocalPeerReceiveBuffer);
  }
  // A few frames in the send buffer: when the station stops taking data,
  // our send blocks soon, and the stall limit starts counting.
  const uint64_t frames = static_cast<uint64_t>(store_.FrameSize()) * kSendBufferFrames;
  const uint64_t bytes = std::min<uint64_t>(std::max<uint64_t>(frames, kMinSendBufferBytes), INT_MAX / 2);
  platform::LimitSendBuffer(connection, static_cast<int>(bytes));
  // And a station that vanished (what we sent stays unacknowledged) is given
  // up after the same time, not after the system's many minutes of retries.
  platform::LimitUnacknowledgedTime(connection, settings_.stallLimitMs);
}

// Starts a stream thread for `connection`, or closes it when every slot is
// taken by a running stream or no thread can be made.
void Server::StartStream(platform::Socket connection, const platform::Endpoint& peer) {
  int free = FindFreeSlot();
  if (free < 0) {
    // A station that hung up and reconnected at once must not find its old
    // stream still holding a slot: streams notice a hang-up only at their
    // next send.
    EndStreamsOfHungUpStations();
    free = FindFreeSlot();
  }
  if (free < 0) {
    PostStatusMessage(status_, "Error - Too many BREV Server Connections (at most %d) - Connection Closed",
                      kMaxStreams);
    platform::CloseSocket(connection);
    return;
  }
  std::unique_lock<std::mutex> lock(mu_);
  StreamSlot& slot = slots_[free];  // only this thread claims slots
  slot.inUse = true;
  slot.socket = connection;
  slot.finished.store(false);
  try {
    slot.thread = std::thread(&Server::StreamThread, this, free, connection, peer);
  } catch (const std::exception&) {
    slot.inUse = false;
    platform::CloseSocket(slot.socket);
    lock.unlock();
    PostStatusMessage(status_, "Error - Could not start a thread for a BREV Server Connection - Connection Closed");
  }
}

int Server::FindFreeSlot() {
  ReapFinishedStreams();
  std::lock_guard<std::mutex> lock(mu_);
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!slots_[i].inUse) return i;
  }
  return -1;
}

// Joins the threads of streams that have ended, freeing their slots.
void Server::ReapFinishedStreams() {
  std::thread finished[kMaxStreams];
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (StreamSlot& slot : slots_) {
      if (slot.inUse && slot.finished.load(std::memory_order_acquire)) {
        finished[count++] = std::move(slot.thread);
        slot.inUse = false;
      }
    }
  }
  for (int i = 0; i < count; ++i) finished[i].join();
}

// Ends the streams whose stations closed their end, and waits until they
// are gone (one frame interval at most), so their slots are free.
void Server::EndStreamsOfHungUpStations() {
  std::thread ending[kMaxStreams];
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (StreamSlot& slot : slots_) {
      if (slot.inUse && !slot.finished.load() && platform::PeerHasHungUp(slot.socket)) {
        platform::ShutdownSocket(slot.socket);  // its next send fails at once
        ending[count++] = std::move(slot.thread);
        slot.inUse = false;
      }
    }
  }
  for (int i = 0; i < count; ++i) ending[i].join();
}

// ---- Stream threads ----

void Server::StreamThread(int slotIndex, platform::Socket socket, platform::Endpoint peer) noexcept {
  StreamEnd end;
  try {
    end = RunStream(socket, peer);
  } catch (...) {
    ReportCaughtException(status_, "BREV Server stream");
  }
  if (end.started) PostStatusMessage(status_, "BREV Server Terminated the Connection");
  FinishStream(slotIndex, end.stalled);
}

Server::StreamEnd Server::RunStream(platform::Socket socket, const platform::Endpoint& peer) {
  StreamEnd end;
  Hook(ServerHookPoint::kStreamStart);
  if (!KeepRunning()) return end;

  const uint8_t marker = kHelloMarker;
  uint8_t value[4];
  PutU32(value, kHelloValue);
  platform::SendStatus hello = Send(socket, &marker, 1);
  if (hello == platform::SendStatus::kSent) hello = Send(socket, value, sizeof value);
  if (hello != platform::SendStatus::kSent) {
    end.stalled = hello == platform::SendStatus::kStalled;
    if (end.stalled) ReportStalled(peer);
    PostStatusMessage(status_, "Connection Terminated - Thread Canceled");
    return end;
  }
  end.started = true;
  PostStatusMessage(status_, " ");
  PostStatusMessage(status_, "-- Start Data Acquisition -- ");

  const uint32_t frameSize = store_.FrameSize();
  std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[frameSize + kFrameBufferSlack]);
  if (frame == nullptr) {
    PostStatusMessage(status_, "Error - Unable to Allocate Buffer Memory - Thread Canceled");
    end.started = false;
    return end;
  }

  // Clock set-up: ticks per millisecond, the start count and the year base.
  const int64_t frequency = platform::HighResFrequency();
  const double ticksPerMs = frequency / 1000 != 0 ? static_cast<double>(frequency / 1000) : 1000.0;
  const int64_t start = platform::HighResCounter();
  const int64_t base = YearTimeBase();
  DisplayRegistration display(times_);
  platform::PreciseWaiter waiter;

  uint32_t sequence = 0;
  int64_t last = 0;
  do {
    int64_t now = platform::HighResCounter();
    int64_t elapsed = static_cast<int64_t>((static_cast<double>(now - start) / ticksPerMs) * 1000000.0);
    if (elapsed > last + kFrameIntervalNanoseconds) {
      // The schedule slips rather than catching up: the next frame is due
      // one interval after this one's build time.
      display.Publish(elapsed + base, elapsed);
      BuildFrame(store_, frame.get(), ++sequence, elapsed + base);
      platform::SendStatus sent = Send(socket, frame.get(), frameSize);
      if (sent == platform::SendStatus::kStalled) {
        ReportStalled(peer);
        end.stalled = true;
      }
      if (sent != platform::SendStatus::kSent) break;
      last = elapsed;
    } else {
      double dueMs = static_cast<double>(last + kFrameIntervalNanoseconds) / 1000000.0;
      waiter.WaitUntil(start + static_cast<int64_t>(dueMs * ticksPerMs) + 1);
    }
  } while (KeepRunning());
  return end;
}

platform::SendStatus Server::Send(platform::Socket socket, const void* data, size_t size) const {
  return platform::SendAll(socket, data, size, running_, kSendPollMs, settings_.stallLimitMs);
}

void Server::ReportStalled(const platform::Endpoint& peer) const {
  PostStatusMessage(status_, "Error - Ground station %s took no data for %g s - Connection Closed",
                    platform::EndpointText(peer).c_str(), settings_.stallLimitMs / 1000.0);
}

// Closes the stream's socket (under the lock, so that a stop never shuts
// down a descriptor that was closed and reused) and marks the slot done.
void Server::FinishStream(int slotIndex, bool reset) {
  StreamSlot& slot = slots_[slotIndex];
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (reset) {
      platform::AbortSocket(slot.socket);
    } else {
      platform::CloseSocket(slot.socket);
    }
  }
  slot.finished.store(true, std::memory_order_release);
}
