#include "stream/server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/precise_wait.h"
#include "platform/socket.h"
#include "plugin/shell_state.h"
#include "plugin/status_queue.h"
#include "stream/frame_builder.h"
#include "stream/frame_layout.h"
#include "stream/sampling.h"
#include "stream/stream_times.h"
#include "stream/year_time_base.h"

namespace {

constexpr int kAcceptPollMs = 50;   // the listener notices a stop within this
constexpr int kSendPollMs = 50;     // a stalled send checks Running this often
constexpr unsigned kAcceptFailureBackoffMs = 50;
constexpr size_t kFrameBufferSlack = 1024;

struct StreamSlot {
  std::thread thread;                             // guarded by serverMu
  platform::Socket socket = platform::kInvalidSocket;  // guarded by serverMu
  bool inUse = false;                             // guarded by serverMu
  std::atomic<bool> finished{false};
};

std::mutex serverMu;
StreamSlot streamSlots[kMaxStreams];
std::thread listenerThread;  // simulator thread only
platform::Socket listenSocket = platform::kInvalidSocket;  // listener thread while it runs
bool socketsStarted = false;                               // simulator thread only
std::atomic<bool> stopRequested{false};
std::atomic<uint16_t> listeningPort{0};

bool KeepRunning() { return Running.load(std::memory_order_relaxed) && !stopRequested.load(std::memory_order_relaxed); }

// Closes the stream's socket (under the lock, so that a stop never shuts
// down a descriptor that was closed and reused) and marks the slot done.
void FinishStream(int slotIndex) {
  StreamSlot& slot = streamSlots[slotIndex];
  {
    std::lock_guard<std::mutex> lock(serverMu);
    platform::CloseSocket(slot.socket);
  }
  slot.finished.store(true, std::memory_order_release);
}

bool SendHello(platform::Socket socket) {
  const uint8_t marker = kHelloMarker;
  uint8_t value[4];
  PutU32(value, kHelloValue);
  return platform::SendAll(socket, &marker, 1, Running, kSendPollMs) == platform::SendStatus::kSent &&
         platform::SendAll(socket, value, sizeof value, Running, kSendPollMs) == platform::SendStatus::kSent;
}

void StreamThread(int slotIndex, platform::Socket socket) {
  if (!KeepRunning()) {
    FinishStream(slotIndex);
    return;
  }
  if (!SendHello(socket)) {
    PostStatusMessage("Connection Terminated - Thread Canceled");
    FinishStream(slotIndex);
    return;
  }
  PostStatusMessage(" ");
  PostStatusMessage("-- Start Data Acquisition -- ");

  tSampleStore& store = SampleStore();
  const uint32_t frameSize = store.FrameSize();
  std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[frameSize + kFrameBufferSlack]);
  if (frame == nullptr) {
    PostStatusMessage("Error - Unable to Allocate Buffer Memory - Thread Canceled");
    FinishStream(slotIndex);
    return;
  }

  // Clock set-up: ticks per millisecond, the start count and the year base.
  const int64_t frequency = platform::HighResFrequency();
  const double ticksPerMs = frequency / 1000 != 0 ? static_cast<double>(frequency / 1000) : 1000.0;
  const int64_t start = platform::HighResCounter();
  const int64_t base = YearTimeBase();
  const uint64_t ticket = RegisterStreamForDisplay();
  platform::PreciseWaiter waiter;

  uint32_t sequence = 0;
  int64_t last = 0;
  do {
    int64_t now = platform::HighResCounter();
    int64_t elapsed = static_cast<int64_t>((static_cast<double>(now - start) / ticksPerMs) * 1000000.0);
    if (elapsed > last + kFrameIntervalNanoseconds) {
      // The schedule slips rather than catching up: the next frame is due
      // one interval after this one's build time.
      PublishStreamTimes(ticket, elapsed + base, elapsed);
      BuildFrame(store, frame.get(), ++sequence, elapsed + base);
      if (platform::SendAll(socket, frame.get(), frameSize, Running, kSendPollMs) != platform::SendStatus::kSent) {
        break;
      }
      last = elapsed;
    } else {
      double dueMs = static_cast<double>(last + kFrameIntervalNanoseconds) / 1000000.0;
      waiter.WaitUntil(start + static_cast<int64_t>(dueMs * ticksPerMs) + 1);
    }
  } while (KeepRunning());

  UnregisterStreamForDisplay(ticket);
  frame.reset();
  FinishStream(slotIndex);
  PostStatusMessage("BREV Server Terminated the Connection");
}

// Joins the threads of streams that have ended, freeing their slots.
void ReapFinishedStreams() {
  std::thread finished[kMaxStreams];
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(serverMu);
    for (StreamSlot& slot : streamSlots) {
      if (slot.inUse && slot.finished.load(std::memory_order_acquire)) {
        finished[count++] = std::move(slot.thread);
        slot.inUse = false;
      }
    }
  }
  for (int i = 0; i < count; ++i) finished[i].join();
}

// Starts a stream thread for `connection`, or closes it when every slot is
// taken or no thread can be made.
void StartStream(platform::Socket connection) {
  std::unique_lock<std::mutex> lock(serverMu);
  int free = -1;
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!streamSlots[i].inUse) {
      free = i;
      break;
    }
  }
  if (free < 0) {
    lock.unlock();
    PostStatusMessage("Error - Too many BREV Server Connections (at most %d) - Connection Closed", kMaxStreams);
    platform::CloseSocket(connection);
    return;
  }
  StreamSlot& slot = streamSlots[free];
  slot.inUse = true;
  slot.socket = connection;
  slot.finished.store(false);
  try {
    slot.thread = std::thread(StreamThread, free, connection);
  } catch (const std::exception&) {
    slot.inUse = false;
    platform::CloseSocket(slot.socket);
    lock.unlock();
    PostStatusMessage("Error - Could not start a thread for a BREV Server Connection - Connection Closed");
  }
}

void ListenerThread() {
  while (KeepRunning()) {
    ReapFinishedStreams();
    platform::Socket connection = platform::kInvalidSocket;
    uint32_t peer = 0;
    platform::AcceptStatus status = platform::AcceptConnection(listenSocket, kAcceptPollMs, &connection, &peer);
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
    // A ground station on this machine reads through loopback at full speed:
    // give it room to take bursts.
    if (platform::PeerIsLocal(connection)) {
      platform::EnsureReceiveBufferAtLeast(connection, kLocalPeerReceiveBuffer);
    }
    StartStream(connection);
  }
  platform::CloseSocket(listenSocket);
}

}  // namespace

HResult StartListener() { return StartListenerOn(std::string(), kServerPort); }

HResult StartListenerOn(const std::string& bindAddress, uint16_t port) {
  StopListenerAndStreams();  // a start after a start begins from a clean state
  stopRequested.store(false);
  ResetStreamTimes();
  PrepareSampling();  // on failure frames carry the header only

  socketsStarted = platform::SocketStartup();
  std::string error;
  listenSocket = platform::ListenTcp(bindAddress, port, kServerBacklog, &error);
  if (listenSocket == platform::kInvalidSocket) {
    PostStatusMessage("Error - Could not createt a socket for BREV Server Connection");
    return kE_FAIL;
  }
  listeningPort.store(platform::LocalPort(listenSocket));
  PostStatusMessage("Ready for BREV Server Connection and Acquisition...");
  try {
    listenerThread = std::thread(ListenerThread);
  } catch (const std::exception&) {
    platform::CloseSocket(listenSocket);
    listeningPort.store(0);
    PostStatusMessage("Error - Could not createt a socket for BREV Server Connection");
    return kE_FAIL;
  }
  return kS_OK;
}

void StopListenerAndStreams() {
  stopRequested.store(true);
  if (listenerThread.joinable()) listenerThread.join();
  platform::CloseSocket(listenSocket);  // when the listener never ran
  listeningPort.store(0);

  // Wake every stream, also one blocked on a client that stopped reading;
  // each closes its own socket on the way out.
  std::thread running[kMaxStreams];
  {
    std::lock_guard<std::mutex> lock(serverMu);
    for (int i = 0; i < kMaxStreams; ++i) {
      StreamSlot& slot = streamSlots[i];
      if (!slot.inUse) continue;
      platform::ShutdownSocket(slot.socket);
      running[i] = std::move(slot.thread);
      slot.inUse = false;
    }
  }
  for (std::thread& thread : running) {
    if (thread.joinable()) thread.join();
  }
  ReleaseSampling();
  if (socketsStarted) platform::SocketCleanup();
  socketsStarted = false;
}

uint16_t ListeningPort() { return listeningPort.load(); }

int RunningStreamCount() {
  std::lock_guard<std::mutex> lock(serverMu);
  int count = 0;
  for (const StreamSlot& slot : streamSlots) {
    if (slot.inUse && !slot.finished.load()) ++count;
  }
  return count;
}
