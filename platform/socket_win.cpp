/*
 * Implements the socket layer over Winsock, with Socket holding the SOCKET value and
 * INVALID_SOCKET mapped to kInvalidSocket. Listening and accepted sockets are made non-inheritable
 * with SetHandleInformation, and these, like those ConnectTcp creates, are made non-blocking with
 * ioctlsocket. Every wait goes through select in WaitFor, which also watches the exception set.
 * SendAll, ReceiveExactly and ConnectTcp loop on a non-blocking call and wait only on
 * WSAEWOULDBLOCK, capping each call so its length fits an int. SocketStartup must succeed before
 * any other call here, and each SocketStartup is paired with one SocketCleanup.
 */
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

namespace platform {
namespace {

// FromNative maps INVALID_SOCKET to kInvalidSocket so callers compare against one value on both
// platforms.
SOCKET ToNative(Socket s) { return static_cast<SOCKET>(s); }
Socket FromNative(SOCKET s) { return s == INVALID_SOCKET ? kInvalidSocket : static_cast<Socket>(s); }

// Gives "socket error N" plus the system message in parentheses when FormatMessageA finds one,
// with trailing newlines and spaces stripped; the buffer keeps one byte back for the terminator.
std::string ErrorText(int code) {
  char buffer[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(code), 0, buffer, sizeof buffer - 1, nullptr);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ')) buffer[--n] = '\0';
  std::string text = "socket error " + std::to_string(code);
  if (n > 0) text += std::string(" (") + buffer + ")";
  return text;
}

bool SetNonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Waits until `s` is readable (forWrite false) or writable; >0 ready,
// 0 timed out, <0 error. A failed connect shows as an exception.
int WaitFor(SOCKET s, bool forWrite, int timeoutMs) {
  fd_set set, errors;
  FD_ZERO(&set);
  FD_ZERO(&errors);
  FD_SET(s, &set);
  FD_SET(s, &errors);
  // timeoutMs is split into seconds and microseconds: 2500 gives 2 s and 500000 us.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // Winsock ignores select's first argument; the count returned includes sockets flagged in the
  // exception set.
  int rc = forWrite ? select(0, nullptr, &set, &errors, &tv) : select(0, &set, nullptr, &errors, &tv);
  if (rc == SOCKET_ERROR) return -1;
  return rc;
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

bool SocketStartup() {
  WSADATA data;
  // Requests Winsock 2.2; Winsock counts these calls, so each needs its own SocketCleanup.
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void SocketCleanup() { WSACleanup(); }

std::string LastSocketErrorText() { return ErrorText(WSAGetLastError()); }

int MaxListenBacklog() { return SOMAXCONN; }

Socket ListenTcp(const std::string& bindAddress, uint16_t port, int backlog, std::string* error) {
  in_addr address{};
  if (!ParseIPv4(bindAddress, &address)) {
    if (error != nullptr) *error = "not an IPv4 address: " + bindAddress;
    return kInvalidSocket;
  }
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    if (error != nullptr) *error = "socket: " + LastSocketErrorText();
    return kInvalidSocket;
  }
  // SO_REUSEADDR on Windows would let another process bind the same port
  // and take our connections; exclusive use keeps the port ours.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  // Non-inheritable so child processes do not hold the listening socket.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = address;
  const char* step = nullptr;
  if (!SetNonBlocking(s)) {
    step = "ioctlsocket";
  } else if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    step = "bind";
  } else if (listen(s, backlog) != 0) {
    step = "listen";
  }
  // LastSocketErrorText is read before closesocket, which could change the last error.
  if (step != nullptr) {
    if (error != nullptr) *error = std::string(step) + ": " + LastSocketErrorText();
    closesocket(s);
    return kInvalidSocket;
  }
  return FromNative(s);
}

uint16_t LocalPort(Socket socket) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (getsockname(ToNative(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

AcceptStatus AcceptConnection(Socket listener, int timeoutMs, Socket* connection, Endpoint* peerEndpoint) {
  *connection = kInvalidSocket;
  SOCKET ls = ToNative(listener);
  int rc = WaitFor(ls, false, timeoutMs);
  if (rc == 0) return AcceptStatus::kTimedOut;
  if (rc < 0) return AcceptStatus::kFailed;
  sockaddr_in peer{};
  int len = sizeof peer;
  SOCKET c = accept(ls, reinterpret_cast<sockaddr*>(&peer), &len);
  if (c == INVALID_SOCKET) {
    int code = WSAGetLastError();
    // A reset before accept, a would-block or an interrupt is reported as kTimedOut so the caller
    // polls again.
    if (code == WSAEWOULDBLOCK || code == WSAECONNRESET || code == WSAEINTR) return AcceptStatus::kTimedOut;
    return AcceptStatus::kFailed;
  }
  // Accepted sockets are made non-inheritable too.
  SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  if (!SetNonBlocking(c)) {
    closesocket(c);
    return AcceptStatus::kFailed;
  }
  *connection = FromNative(c);
  if (peerEndpoint != nullptr) {
    peerEndpoint->address = ntohl(peer.sin_addr.s_addr);
    peerEndpoint->port = ntohs(peer.sin_port);
  }
  return AcceptStatus::kAccepted;
}

bool PeerIsLocal(Socket connection) {
  sockaddr_in peer{}, self{};
  int pl = sizeof peer, sl = sizeof self;
  SOCKET s = ToNative(connection);
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &pl) != 0 || peer.sin_family != AF_INET) return false;
  // Any 127.x.x.x peer counts as local; otherwise the peer must use the same address as our end.
  if (IsLoopback(ntohl(peer.sin_addr.s_addr))) return true;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&self), &sl) != 0 || self.sin_family != AF_INET) return false;
  return self.sin_addr.s_addr == peer.sin_addr.s_addr;
}

int ReceiveBufferSize(Socket socket) {
  int size = 0;
  int len = sizeof size;
  if (getsockopt(ToNative(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &len) != 0) return -1;
  return size;
}

bool EnsureReceiveBufferAtLeast(Socket socket, int bytes) {
  // Never lowers the buffer.
  if (ReceiveBufferSize(socket) >= bytes) return true;
  return setsockopt(ToNative(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                    sizeof bytes) == 0;
}

bool LimitSendBuffer(Socket socket, int bytes) {
  return setsockopt(ToNative(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

int SendBufferSize(Socket socket) {
  int size = 0;
  int len = sizeof size;
  if (getsockopt(ToNative(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&size), &len) != 0) return -1;
  return size;
}

bool LimitUnacknowledgedTime(Socket socket, int limitMs) {
  // How long, in whole seconds, the system retransmits unacknowledged data
  // before it aborts the connection (Windows Vista and later).
  constexpr int kTcpMaxRetransmitSeconds = 5;  // TCP_MAXRT
  // Milliseconds round up to whole seconds, so 1500 gives 2 and 1 gives 1; a non-positive limit
  // passes 0.
  DWORD seconds = limitMs > 0 ? static_cast<DWORD>((limitMs + 999) / 1000) : 0;
  return setsockopt(ToNative(socket), IPPROTO_TCP, kTcpMaxRetransmitSeconds, reinterpret_cast<const char*>(&seconds),
                    sizeof seconds) == 0;
}

SendStatus SendAll(Socket socket, const void* data, size_t size, const std::atomic<bool>& keepGoing, int pollMs,
                   int stallLimitMs) {
  if (socket == kInvalidSocket) return SendStatus::kFailed;
  SOCKET s = ToNative(socket);
  const char* next = static_cast<const char*>(data);
  size_t remaining = size;
  // GetTickCount64 counts milliseconds in 64 bits, so the differences below stay non-negative.
  ULONGLONG lastProgress = GetTickCount64();
  while (remaining > 0) {
    // Each send gets at most 0x40000000 bytes because its length is an int; the loop sends the
    // rest.
    int chunk = remaining > 0x40000000u ? 0x40000000 : static_cast<int>(remaining);
    int n = send(s, next, chunk, 0);
    if (n > 0) {
      next += n;
      remaining -= static_cast<size_t>(n);
      if (stallLimitMs > 0) lastProgress = GetTickCount64();
      continue;
    }
    // A return of 0 gives code 0, which reaches kFailed below.
    int code = n == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (code == WSAEWOULDBLOCK) {
      if (!keepGoing.load(std::memory_order_relaxed)) return SendStatus::kStopped;
      int waitMs = pollMs;
      if (stallLimitMs > 0) {
        ULONGLONG stalled = GetTickCount64() - lastProgress;
        if (stalled >= static_cast<ULONGLONG>(stallLimitMs)) return SendStatus::kStalled;
        // The wait is clipped to the time left before the stall limit: pollMs 500 and 300 ms left
        // give a 300 ms wait.
        ULONGLONG left = static_cast<ULONGLONG>(stallLimitMs) - stalled;
        if (left < static_cast<ULONGLONG>(waitMs)) waitMs = static_cast<int>(left);
      }
      // A select time-out just loops so send is tried again; the stop flag is checked after every
      // wait.
      if (WaitFor(s, true, waitMs) < 0) return SendStatus::kFailed;
      if (!keepGoing.load(std::memory_order_relaxed)) return SendStatus::kStopped;
      continue;
    }
    // The system gave up on data the peer never acknowledged: the peer
    // vanished. It reports a time-out or an aborted connection, or the
    // unreachable host or network it learned of meanwhile.
    if (stallLimitMs > 0 && (code == WSAETIMEDOUT || code == WSAECONNABORTED || code == WSAEHOSTUNREACH ||
                             code == WSAENETUNREACH)) {
      return SendStatus::kStalled;
    }
    return SendStatus::kFailed;
  }
  return SendStatus::kSent;
}

bool PeerHasHungUp(Socket socket) {
  if (socket == kInvalidSocket) return true;
  SOCKET s = ToNative(socket);
  // With a zero time-out select only samples state; a socket flagged only as an exception also
  // passes, and recv then decides.
  if (WaitFor(s, false, 0) <= 0) return false;
  // Readable: either the end of the stream (hung up), a reset, or bytes the
  // peer sent.
  char c;
  // MSG_PEEK leaves a real byte queued; any error but would-block, such as a reset, counts as hung
  // up.
  int n = recv(s, &c, 1, MSG_PEEK);
  if (n == 0) return true;
  return n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

Socket ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || found == nullptr) {
    // The getaddrinfo code is formatted through the same system message lookup as socket errors.
    if (error != nullptr) *error = "cannot resolve " + host + ": " + ErrorText(rc);
    return kInvalidSocket;
  }
  sockaddr_in target{};
  std::memcpy(&target, found->ai_addr, sizeof target);
  freeaddrinfo(found);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET || !SetNonBlocking(s)) {
    if (error != nullptr) *error = "socket: " + LastSocketErrorText();
    if (s != INVALID_SOCKET) closesocket(s);
    return kInvalidSocket;
  }
  // A non-blocking connect in progress reports WSAEWOULDBLOCK.
  if (connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
      if (error != nullptr) *error = ErrorText(code);
      closesocket(s);
      return kInvalidSocket;
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // A failed pending connect shows in the exception set, not as writability, so both sets are
    // watched.
    int ready = select(0, nullptr, &writable, &failed, &tv);
    if (ready <= 0 || FD_ISSET(s, &failed)) {
      int soError = 0;
      int len = sizeof soError;
      // On time-out the message is fixed; otherwise SO_ERROR supplies the failure code.
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
      if (error != nullptr) *error = ready == 0 ? std::string("connection timed out") : ErrorText(soError);
      closesocket(s);
      return kInvalidSocket;
    }
  }
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return FromNative(s);
}

ReceiveStatus ReceiveExactly(Socket socket, void* data, size_t size, int timeoutMs, size_t* received) {
  size_t got = 0;
  char* out = static_cast<char*>(data);
  ReceiveStatus status = ReceiveStatus::kReceived;
  SOCKET s = ToNative(socket);
  while (got < size) {
    size_t want = size - got;
    // Each recv asks for at most 0x40000000 bytes so the length fits its int parameter.
    int chunk = want > 0x40000000u ? 0x40000000 : static_cast<int>(want);
    int n = recv(s, out + got, chunk, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      status = ReceiveStatus::kClosed;
      break;
    }
    // Any other error, or a select error, ends with kFailed.
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
      int rc = WaitFor(s, false, timeoutMs);
      if (rc == 0) {
        status = ReceiveStatus::kTimedOut;
        break;
      }
      if (rc > 0) continue;
    }
    status = ReceiveStatus::kFailed;
    break;
  }
  if (received != nullptr) *received = got;
  return status;
}

void ShutdownSocket(Socket socket) {
  // SD_BOTH stops both directions and wakes a thread blocked on the socket without closing it.
  if (socket != kInvalidSocket) shutdown(ToNative(socket), SD_BOTH);
}

void CloseSocket(Socket& socket) {
  if (socket != kInvalidSocket) {
    closesocket(ToNative(socket));
    socket = kInvalidSocket;
  }
}

void AbortSocket(Socket& socket) {
  if (socket == kInvalidSocket) return;
  // Lingering on with a zero time makes closesocket discard unsent data and reset the connection.
  linger immediate{1, 0};
  setsockopt(ToNative(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&immediate), sizeof immediate);
  CloseSocket(socket);
}

}  // namespace platform
