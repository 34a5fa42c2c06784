// TCP sockets over IPv4 for the data link: a listening socket, accepting with
// a time-out, non-blocking sends that give up when asked to stop, a client
// connection for the receiver tool, and the receive-buffer tuning of
// connections from this machine. Flat functions returning a status; every
// socket is a plain handle value owned by whoever holds it.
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

// A TCP socket listening on `bindAddress` (dotted IPv4; empty or "0.0.0.0"
// = every local IPv4 address) and `port` (0 = any free port), with the
// given backlog. On POSIX the address is reusable at once (SO_REUSEADDR);
// on Windows the port is held exclusively (SO_EXCLUSIVEADDRUSE), so that
// no other process can bind the same port beside us. Returns
// kInvalidSocket and fills `error` on failure.
Socket ListenTcp(const std::string& bindAddress, uint16_t port, int backlog, std::string* error);

// The local port a socket is bound to (0 when unknown).
uint16_t LocalPort(Socket socket);

enum class AcceptStatus { kAccepted, kTimedOut, kFailed };

// Waits up to `timeoutMs` for a connection on `listener`. On kAccepted,
// `*connection` is the new socket (non-blocking, close-on-exec) and
// `*peerAddress` the peer's IPv4 address in host byte order.
AcceptStatus AcceptConnection(Socket listener, int timeoutMs, Socket* connection, uint32_t* peerAddress);

// True when the peer of `connection` is on this machine: a loopback
// address, or the very address our end of the connection uses (a local
// client connecting to one of this host's own addresses sends from that
// address). Uses no name lookup, so it never waits on the network.
bool PeerIsLocal(Socket connection);

// Receive buffer size of a socket in bytes, or -1.
int ReceiveBufferSize(Socket socket);
// Raises the receive buffer to at least `bytes`; false when that failed.
bool EnsureReceiveBufferAtLeast(Socket socket, int bytes);

enum class SendStatus { kSent, kFailed, kStopped };

// Sends all `size` bytes, going on from the first byte not yet sent after
// a partial send. While the peer does not take data, waits in slices of at
// most `pollMs` and gives up with kStopped as soon as `keepGoing` reads
// false. An invalid socket fails at once. Never raises SIGPIPE.
SendStatus SendAll(Socket socket, const void* data, size_t size, const std::atomic<bool>& keepGoing, int pollMs);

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

// The text of the last socket error of this thread.
std::string LastSocketErrorText();

}  // namespace platform
