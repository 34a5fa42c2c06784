// The acquisition server: a listener thread that accepts ground-station
// connections on TCP port 49000 (every local IPv4 address) and one stream
// thread per connection that sends the hello and then a frame about every
// 20 ms, built from the latest snapshot of the sample store.
//
// Each stream owns its frame buffer, frame counter and times, so up to
// kMaxStreams ground stations are served at once, each with its own
// sequence numbers from 1; a further connection is closed at once with a
// status line. Between frames a stream sleeps precisely (no busy polling).
//
// Thread-safety: StartListener and StopListenerAndStreams on the simulator
// thread (start-up and stop); the rest runs on the server's own threads.
// A stream ends when its send fails, when Running is cleared, or at stop.
#pragma once

#include <cstdint>
#include <string>

#include "templatelib/core/status.h"

inline constexpr uint16_t kServerPort = 49000;
inline constexpr int kServerBacklog = 1;
inline constexpr int kMaxStreams = 8;
// Frames are built when more than this many nanoseconds have passed since
// the previous frame's build time.
inline constexpr int64_t kFrameIntervalNanoseconds = 20000000;
// Connections from this machine get a receive buffer of at least this.
inline constexpr int kLocalPeerReceiveBuffer = 262144;

// Prepares the sample store for the current VariableTable, resets the
// stream times, creates the listening socket on port 49000 and starts the
// listener thread. Posts "Ready for BREV Server Connection and
// Acquisition..." or "Error - Could not createt a socket for BREV Server
// Connection" (then kE_FAIL; sampling still works).
HResult StartListener();

// As StartListener, on a given address and port (0 = any free port; tests
// use "127.0.0.1" and 0).
HResult StartListenerOn(const std::string& bindAddress, uint16_t port);

// Stops accepting, wakes and joins the listener and every stream thread
// (also one blocked sending to a client that stopped reading), closes every
// socket and releases the sample store. Returns within about 100 ms
// whatever the clients do. Safe to call when nothing was started.
void StopListenerAndStreams();

// The port being listened on, 0 when not listening.
uint16_t ListeningPort();

// Stream threads currently running (for tests and diagnostics).
int RunningStreamCount();
