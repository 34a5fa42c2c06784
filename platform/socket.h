// TCP sockets over IPv4 for the data link: a listening socket, accepting with
// a time-out, non-blocking sends that give up when asked to stop or when the
// peer takes no data for too long, a client connection for the receiver
// tool, the buffer and time-out tuning of streaming connections, and a probe
// for a peer that hung up. Flat functions returning a status; every socket
// is a plain handle value owned by whoever holds it.
//
// Thread-safety: the functions are thread-safe; a socket is used by one
// thread at a time, except ShutdownSocket, which another thread may call to
// wake a thread blocked in AcceptConnection or SendAll on that socket (the
// handle stays valid until its owner closes it).
//
// Winsock needs WSAStartup before use: SocketStartup/SocketCleanup count
// their calls, so any number of users may pair them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

using Socket = intptr_t;
inline constexpr Socket kInvalidSocket = -1;

// Pairs of these bracket every use of sockets in a component. False when
// the system's socket layer could not be started.
bool SocketStartup();
void SocketCleanup();

// The largest backlog of pending connections the system grants a listening
// socket (SOMAXCONN; the system may lower it further).
int MaxListenBacklog();

// A TCP socket listening on `bindAddress` (dotted IPv4; empty or "0.0.0.0"
// = every local IPv4 address) and `port` (0 = any free port), with the
// given backlog. On POSIX the address is reusable at once (SO_REUSEADDR);
// on Windows the port is held exclusively (SO_EXCLUSIVEADDRUSE), so that
// no other process can bind the same port beside us. Returns
// kInvalidSocket and fills `error` on failure.
Socket ListenTcp(const std::string& bindAddress, uint16_t port, int backlog, std::string* error);

// The local port a socket is bound to (0 when unknown).
uint16_t LocalPort(Socket socket);

// An IPv4 address and port, both in host byte order.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
};

// "a.b.c.d:port".
std::string EndpointText(const Endpoint& endpoint);

enum class AcceptStatus { kAccepted, kTimedOut, kFailed };

// Waits up to `timeoutMs` for a connection on `listener`. On kAccepted,
// `*connection` is the new socket (non-blocking, close-on-exec) and `*peer`
// (when not null) the peer's address and port.
AcceptStatus AcceptConnection(Socket listener, int timeoutMs, Socket* connection, Endpoint* peer);

// True when the peer of `connection` is on this machine: a loopback
// address, or the very address our end of the connection uses (a local
// client connecting to one of this host's own addresses sends from that
// address). Uses no name lookup, so it never waits on the network.
bool PeerIsLocal(Socket connection);

// Receive buffer size of a socket in bytes, or -1.
int ReceiveBufferSize(Socket socket);
// Raises the receive buffer to at least `bytes`; false when that failed.
bool EnsureReceiveBufferAtLeast(Socket socket, int bytes);

// Limits the socket's send buffer to about `bytes` (the system may round
// it up to its minimum), so that a peer that stops taking data blocks our
// sends soon instead of after megabytes. False when that failed.
bool LimitSendBuffer(Socket socket, int bytes);
// Send buffer size of a socket in bytes as the system reports it, or -1.
int SendBufferSize(Socket socket);

// Asks the system to give up on the connection when data it sent stays
// unacknowledged for `limitMs` (a peer that vanished without a word), so
// that a later send fails instead of the system retrying for many minutes.
// False when the system offers no such limit.
bool LimitUnacknowledgedTime(Socket socket, int limitMs);

enum class SendStatus { kSent, kFailed, kStopped, kStalled };

// Sends all `size` bytes, going on from the first byte not yet sent after
// a partial send. While the peer does not take data, waits in slices of at
// most `pollMs` and gives up with kStopped as soon as `keepGoing` reads
// false. With `stallLimitMs` > 0 it gives up with kStalled when the peer
// took no byte for that long, and also when the system gave up on data the
// peer never acknowledged (LimitUnacknowledgedTime). An invalid socket fails
// at once. Never raises SIGPIPE.
SendStatus SendAll(Socket socket, const void* data, size_t size, const std::atomic<bool>& keepGoing, int pollMs,
                   int stallLimitMs = 0);

// True when the peer of a connection we only send on has hung up: it closed
// its end (or reset it), so nothing we send will be read any more. A peer
// that sent bytes and is still connected is not hung up. Never waits.
bool PeerHasHungUp(Socket socket);

// Connects to `host` (dotted IPv4 or a name) and `port` within `timeoutMs`.
// The socket returned is non-blocking.
Socket ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string* error);

enum class ReceiveStatus { kReceived, kClosed, kTimedOut, kFailed };

// Receives exactly `size` bytes unless the peer closes, an error occurs or
// `timeoutMs` passes without any byte arriving. `*received` counts the
// bytes stored.
ReceiveStatus ReceiveExactly(Socket socket, void* data, size_t size, int timeoutMs, size_t* received);

// Disables further sends and receives; wakes a thread blocked on the socket.
void ShutdownSocket(Socket socket);

// Closes the socket if valid and sets it to kInvalidSocket.
void CloseSocket(Socket& socket);

// Closes the socket at once, discarding unsent data and resetting the
// connection (instead of the system trying on to deliver it to a peer that
// takes nothing); sets it to kInvalidSocket.
void AbortSocket(Socket& socket);

// The text of the last socket error of this thread.
std::string LastSocketErrorText();

}  // namespace platform
