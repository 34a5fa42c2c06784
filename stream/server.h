// The acquisition server: a listener thread that accepts ground-station
// connections on TCP port 49000 (every local IPv4 address) and one stream
// thread per connection that sends the hello and then a frame about every
// 20 ms, built from the latest snapshot of the sample store.
//
// Each stream owns its frame buffer, frame counter and times, so up to
// kMaxStreams ground stations are served at once, each with its own
// sequence numbers from 1. Every station is a stranger, and none may lock
// out the others:
// - the listening socket holds as many pending connections as the system
//   allows, so a burst of stations (all retrying after a reload) is served
//   at once, not after the system's retries;
// - a stream that ended, or whose station hung up, frees its slot before
//   the next connection is judged, so a station that reconnects at once is
//   served; only when kMaxStreams streams are really running is a further
//   connection closed at once with a status line;
// - a station that takes no data for kStallLimitMs (it stopped reading, or
//   vanished so that what was sent stays unacknowledged) is disconnected
//   with a status line naming its address and port. Each connection's send
//   buffer holds only a few frames, so a blocked send shows soon. A station
//   that falls behind and catches up within the limit keeps its stream.
// Between frames a stream sleeps precisely (no busy polling).
//
// The plug-in holds one Server (the shell's); tests make their own.
//
// Thread-safety: StartListener, StopListenerAndStreams and
// DisplayedStreamTimes on one thread (the simulator's: start-up, stop and
// the flight loop); ListeningPort and RunningStreamCount from any thread;
// the rest runs on the server's own threads. A stream ends when its send
// fails or stalls, when the running flag is cleared, or at stop. The
// listener and stream threads catch everything: an exception there ends
// that thread with one status line, never the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "status/status_sink.h"
#include "stream/sample_store.h"
#include "stream/stream_times.h"
#include "templatelib/core/status.h"

inline constexpr uint16_t kServerPort = 49000;
// Each stream pins one snapshot of the sample store while it builds a frame.
inline constexpr int kMaxStreams = tSampleStore::kMaxReaders;
// Frames are built when more than this many nanoseconds have passed since
// the previous frame's build time.
inline constexpr int64_t kFrameIntervalNanoseconds = 20000000;
// Connections from this machine get a receive buffer of at least this.
inline constexpr int kLocalPeerReceiveBuffer = 262144;
// A station that takes no data for this long is disconnected.
inline constexpr int kStallLimitMs = 10000;
// A connection's send buffer holds this many frames, and at least
// kMinSendBufferBytes, so that small frames still cover the round trip of a
// distant station (at 50 frames a second 16 kB of 200-byte frames last
// 1.6 s) while a station that stops reading blocks our sends soon.
inline constexpr int kSendBufferFrames = 4;
inline constexpr int kMinSendBufferBytes = 16384;

// Points at which the server's threads call ServerSettings::testHook.
enum class ServerHookPoint {
  kListenerBeforeAccept,  // the listener, before each wait for a connection
  kStreamStart,           // a stream thread, before it sends the hello
};

struct ServerSettings {
  std::string bindAddress;  // dotted IPv4; empty = every local IPv4 address
  uint16_t port = kServerPort;  // 0 = any free port
  int stallLimitMs = kStallLimitMs;
  // Tests only: called on the server's threads at the points above; may
  // wait or throw.
  std::function<void(ServerHookPoint)> testHook;
};

class Server {
 public:
  // The streams send what `store` holds, report to `status` and end when
  // `running` is cleared. All three outlive the server.
  Server(tSampleStore& store, tStatusSink& status, const std::atomic<bool>& running);
  ~Server();  // StopListenerAndStreams
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Resets the stream times, creates the listening socket and starts the
  // listener thread. Posts "Ready for BREV Server Connection and
  // Acquisition..." or "Error - Could not createt a socket for BREV Server
  // Connection" (then kE_FAIL). REQUIRES: the store is built (a store left
  // empty gives frames of the header only) and stays as it is until
  // StopListenerAndStreams returns.
  HResult StartListener(const ServerSettings& settings = ServerSettings{});

  // Stops accepting, wakes and joins the listener and every stream thread
  // (also one blocked sending to a client that stopped reading) and closes
  // every socket. Returns within about 100 ms whatever the clients do. Safe
  // to call when nothing was started.
  void StopListenerAndStreams();

  // The port being listened on, 0 when not listening.
  uint16_t ListeningPort() const { return listeningPort_.load(); }

  // Stream threads currently running (for tests and diagnostics).
  int RunningStreamCount();

  // The times of the stream the debug window shows.
  StreamTimes DisplayedStreamTimes() { return times_.Displayed(); }

 private:
  struct StreamSlot {
    std::thread thread;                                  // guarded by mu_
    platform::Socket socket = platform::kInvalidSocket;  // guarded by mu_
    bool inUse = false;                                  // guarded by mu_
    std::atomic<bool> finished{false};
  };
  // How a stream thread ended: whether it had started streaming (and so
  // owes the "terminated" line) and whether its station stalled (its
  // connection is then reset rather than closed, so the system does not go
  // on trying to deliver what the station does not take).
  struct StreamEnd {
    bool started = false;
    bool stalled = false;
  };

  bool KeepRunning() const {
    return running_.load(std::memory_order_relaxed) && !stopRequested_.load(std::memory_order_relaxed);
  }
  void Hook(ServerHookPoint point) const {
    if (settings_.testHook) settings_.testHook(point);
  }

  void ListenerThread() noexcept;
  void AcceptLoop();
  void TuneConnection(platform::Socket connection);
  void StartStream(platform::Socket connection, const platform::Endpoint& peer);
  int FindFreeSlot();
  void ReapFinishedStreams();
  void EndStreamsOfHungUpStations();

  void StreamThread(int slotIndex, platform::Socket socket, platform::Endpoint peer) noexcept;
  StreamEnd RunStream(platform::Socket socket, const platform::Endpoint& peer);
  platform::SendStatus Send(platform::Socket socket, const void* data, size_t size) const;
  void ReportStalled(const platform::Endpoint& peer) const;
  void FinishStream(int slotIndex, bool reset);

  tSampleStore& store_;
  tStatusSink& status_;
  const std::atomic<bool>& running_;
  StreamTimesDisplay times_;

  // Written by StartListener and StopListenerAndStreams while no server
  // thread runs; read-only for the threads.
  ServerSettings settings_;
  platform::Socket listenSocket_ = platform::kInvalidSocket;  // the listener's while it runs
  bool socketsStarted_ = false;
  std::thread listenerThread_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<uint16_t> listeningPort_{0};

  std::mutex mu_;
  StreamSlot slots_[kMaxStreams];
};
