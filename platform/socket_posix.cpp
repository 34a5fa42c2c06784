/*
 * Implements the socket layer over POSIX file descriptors, with Socket holding the descriptor as
 * an integer. Listening and accepted sockets, and those ConnectTcp creates, are made non-blocking
 * and close-on-exec, so every blocking step is an explicit poll through WaitFor, which retries on
 * EINTR. SendAll, ReceiveExactly and ConnectTcp each loop on a non-blocking call and wait only
 * when it reports it would block, which lets time-outs, stop flags and stall limits be checked
 * between waits. Startup and cleanup do nothing here.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// Close-on-exec keeps child processes from inheriting the socket; false at the first fcntl that
// fails, leaving any flag already set in place.
bool SetNonBlockingCloseOnExec(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  int fdFlags = fcntl(fd, F_GETFD, 0);
  return fdFlags >= 0 && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

// Waits for `events` on `fd`; >0 ready, 0 timed out, <0 error.
int WaitFor(int fd, short events, int timeoutMs) {
  // poll fills revents; a negative timeoutMs waits without limit, and each retry after EINTR
  // starts the full timeout again.
  pollfd p{fd, events, 0};
  for (;;) {
    int rc = poll(&p, 1, timeoutMs);
    if (rc < 0 && errno == EINTR) continue;
    return rc;
  }
}

bool IsLoopback(uint32_t hostOrderAddress) { return (hostOrderAddress >> 24) == 127; }

bool ParseIPv4(const std::string& text, in_addr* out) {
  if (text.empty() || text == "0.0.0.0") {
    out->s_addr = htonl(INADDR_ANY);
    return true;
  }
  return inet_pton(AF_INET, text.c_str(), out) == 1;
}

}  // namespace

bool SocketStartup() { return true; }
void SocketCleanup() {}

std::string LastSocketErrorText() { return std::strerror(errno); }

int MaxListenBacklog() { return SOMAXCONN; }

Socket ListenTcp(const std::string& bindAddress, uint16_t port, int backlog, std::string* error) {
  in_addr address{};
  if (!ParseIPv4(bindAddress, &address)) {
    if (error != nullptr) *error = "not an IPv4 address: " + bindAddress;
    return kInvalidSocket;
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    if (error != nullptr) *error = std::string("socket: ") + std::strerror(errno);
    return kInvalidSocket;
  }
  int one = 1;
  // Set before bind so a port whose earlier connections still sit in TIME_WAIT can be bound at
  // once; the result is not used.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = address;
  // step names the first call that failed; errno is formatted before close, which could change it.
  const char* step = nullptr;
  if (!SetNonBlockingCloseOnExec(fd)) {
    step = "fcntl";
  } else if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    step = "bind";
  } else if (listen(fd, backlog) != 0) {
    step = "listen";
  }
  if (step != nullptr) {
    if (error != nullptr) *error = std::string(step) + ": " + std::strerror(errno);
    close(fd);
    return kInvalidSocket;
  }
  return fd;
}

uint16_t LocalPort(Socket socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

AcceptStatus AcceptConnection(Socket listener, int timeoutMs, Socket* connection, Endpoint* peerEndpoint) {
  *connection = kInvalidSocket;
  int fd = static_cast<int>(listener);
  // The listener is non-blocking, so readiness is polled before accept.
  int rc = WaitFor(fd, POLLIN, timeoutMs);
  if (rc == 0) return AcceptStatus::kTimedOut;
  if (rc < 0) return AcceptStatus::kFailed;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int c = accept(fd, reinterpret_cast<sockaddr*>(&peer), &len);
  if (c < 0) {
    // The connection went away between the wake-up and the accept.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) {
      // The caller treats this as an empty wait and polls again.
      return AcceptStatus::kTimedOut;
    }
    return AcceptStatus::kFailed;
  }
  // On failure the accepted descriptor is closed so it does not leak.
  if (!SetNonBlockingCloseOnExec(c)) {
    close(c);
    return AcceptStatus::kFailed;
  }
  *connection = c;
  if (peerEndpoint != nullptr) {
    // Endpoint holds host byte order.
    peerEndpoint->address = ntohl(peer.sin_addr.s_addr);
    peerEndpoint->port = ntohs(peer.sin_port);
  }
  return AcceptStatus::kAccepted;
}

bool PeerIsLocal(Socket connection) {
  sockaddr_in peer{}, self{};
  socklen_t pl = sizeof peer, sl = sizeof self;
  int fd = static_cast<int>(connection);
  // An unconnected or non-IPv4 peer counts as not local.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 || peer.sin_family != AF_INET) return false;
  uint32_t peerAddress = ntohl(peer.sin_addr.s_addr);
  if (IsLoopback(peerAddress)) return true;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &sl) != 0 || self.sin_family != AF_INET) return false;
  // Both addresses are in network order, so they compare directly.
  return self.sin_addr.s_addr == peer.sin_addr.s_addr;
}

int ReceiveBufferSize(Socket socket) {
  int size = 0;
  socklen_t len = sizeof size;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVBUF, &size, &len) != 0) return -1;
  return size;
}

bool EnsureReceiveBufferAtLeast(Socket socket, int bytes) {
  int current = ReceiveBufferSize(socket);
  // Never lowers the buffer: a size already at or above bytes is left alone.
  if (current >= bytes) return true;
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool LimitSendBuffer(Socket socket, int bytes) {
  return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
}

int SendBufferSize(Socket socket) {
  int size = 0;
  socklen_t len = sizeof size;
  if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_SNDBUF, &size, &len) != 0) return -1;
  return size;
}

bool LimitUnacknowledgedTime(Socket socket, int limitMs) {
#ifdef TCP_USER_TIMEOUT
  // A non-positive limit passes 0, which for TCP_USER_TIMEOUT means the system default.
  unsigned int ms = limitMs > 0 ? static_cast<unsigned int>(limitMs) : 0u;
  return setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms) == 0;
#else
  (void)socket;
  (void)limitMs;
  return false;
#endif
}

SendStatus SendAll(Socket socket, const void* data, size_t size, const std::atomic<bool>& keepGoing, int pollMs,
                   int stallLimitMs) {
  using Clock = std::chrono::steady_clock;
  if (socket == kInvalidSocket) return SendStatus::kFailed;
  int fd = static_cast<int>(socket);
  const char* next = static_cast<const char*>(data);
  size_t remaining = size;
  // lastProgress is refreshed and read only when a stall limit is set.
  Clock::time_point lastProgress = Clock::now();
  while (remaining > 0) {
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of SIGPIPE, and
    // MSG_DONTWAIT keeps the call from blocking.
    ssize_t n = send(fd, next, remaining, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      next += n;
      remaining -= static_cast<size_t>(n);
      if (stallLimitMs > 0) lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The stop flag is checked before and after each wait, so a stop takes effect within one
      // pollMs slice.
      if (!keepGoing.load(std::memory_order_relaxed)) return SendStatus::kStopped;
      int waitMs = pollMs;
      if (stallLimitMs > 0) {
        auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress).count();
        if (stalled >= stallLimitMs) return SendStatus::kStalled;
        // The wait is clipped to the time left before the stall limit: pollMs 500, limit 2000 and
        // 1800 ms stalled give a 200 ms wait.
        waitMs = std::min<int>(pollMs, static_cast<int>(stallLimitMs - stalled));
      }
      int rc = WaitFor(fd, POLLOUT, waitMs);
      // A poll time-out just loops so send is tried again.
      if (rc < 0) return SendStatus::kFailed;
      if (!keepGoing.load(std::memory_order_relaxed)) return SendStatus::kStopped;
      continue;
    }
    // The system gave up on data the peer never acknowledged: the peer
    // vanished. It reports a time-out, or the unreachable host or network
    // it learned of meanwhile.
    if (n < 0 && stallLimitMs > 0 &&
        (errno == ETIMEDOUT || errno == EHOSTUNREACH || errno == ENETUNREACH || errno == EHOSTDOWN)) {
      return SendStatus::kStalled;
    }
    return SendStatus::kFailed;
  }
  return SendStatus::kSent;
}

bool PeerHasHungUp(Socket socket) {
  if (socket == kInvalidSocket) return true;
  int fd = static_cast<int>(socket);
  // POLLRDHUP reports that the peer shut down its sending side.
  pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
  int rc = poll(&p, 1, 0);
  // Nothing pending, or a poll error, reads as not hung up.
  if (rc <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLNVAL)) != 0) return true;
  if ((p.revents & POLLIN) == 0) return false;
  // Readable: either the end of the stream (hung up) or bytes the peer sent.
  char c;
  // MSG_PEEK leaves a real byte queued for a later read; 0 bytes is the orderly end of stream.
  ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return true;
  // Any error but would-block or interrupt, such as a reset, counts as hung up.
  return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

Socket ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  // Resolves to IPv4 only and tries just the first result; the port goes in as a decimal service
  // string.
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    if (error != nullptr) *error = "cannot resolve " + host + ": " + gai_strerror(rc);
    return kInvalidSocket;
  }
  sockaddr_in target{};
  // Only the sockaddr_in is copied, so the result list can be freed at once.
  std::memcpy(&target, found->ai_addr, sizeof target);
  freeaddrinfo(found);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || !SetNonBlockingCloseOnExec(fd)) {
    if (error != nullptr) *error = std::string("socket: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return kInvalidSocket;
  }
  // A non-blocking connect normally fails with EINPROGRESS, and completion then shows as
  // writability.
  if (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS) {
      if (error != nullptr) *error = std::strerror(errno);
      close(fd);
      return kInvalidSocket;
    }
    int ready = WaitFor(fd, POLLOUT, timeoutMs);
    int soError = 0;
    socklen_t len = sizeof soError;
    if (ready <= 0) {
      if (error != nullptr) *error = ready == 0 ? "connection timed out" : std::strerror(errno);
      close(fd);
      return kInvalidSocket;
    }
    // Writability alone does not mean success: SO_ERROR holds the outcome of the connect.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
      if (error != nullptr) *error = std::strerror(soError != 0 ? soError : errno);
      close(fd);
      return kInvalidSocket;
    }
  }
  int one = 1;
  // Disables Nagle's algorithm so small writes go out without delay; failure is ignored.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

ReceiveStatus ReceiveExactly(Socket socket, void* data, size_t size, int timeoutMs, size_t* received) {
  // timeoutMs bounds each wait for new bytes, not the whole call; size 0 returns kReceived with
  // nothing read.
  size_t got = 0;
  char* out = static_cast<char*>(data);
  ReceiveStatus status = ReceiveStatus::kReceived;
  int fd = static_cast<int>(socket);
  while (got < size) {
    ssize_t n = recv(fd, out + got, size - got, MSG_DONTWAIT);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      status = ReceiveStatus::kClosed;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int rc = WaitFor(fd, POLLIN, timeoutMs);
      if (rc == 0) {
        status = ReceiveStatus::kTimedOut;
        break;
      }
      // Ready means try recv again; a poll error falls through to kFailed.
      if (rc > 0) continue;
    }
    status = ReceiveStatus::kFailed;
    break;
  }
  if (received != nullptr) *received = got;
  return status;
}

void ShutdownSocket(Socket socket) {
  // Shutting down, not closing, leaves the descriptor valid for its owner while waking a thread
  // polling or sending on it.
  if (socket != kInvalidSocket) shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void CloseSocket(Socket& socket) {
  if (socket != kInvalidSocket) {
    close(static_cast<int>(socket));
    socket = kInvalidSocket;
  }
}

void AbortSocket(Socket& socket) {
  if (socket == kInvalidSocket) return;
  // Lingering on with a zero time makes close discard unsent data and reset the connection.
  linger immediate{1, 0};
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
  CloseSocket(socket);
}

}  // namespace platform
