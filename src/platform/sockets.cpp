/*
 * Wraps the POSIX IPv4 socket calls and turns their failures into the transport's own numbers. A
 * failing call goes through Fail or Check, which map errno and keep the result per thread for
 * NetLastError; ConnectTcp stores its result there on success too. PollSocket instead returns a
 * socket's error in its events and leaves the kept value alone. Addresses are in host order for
 * callers and are swapped by ToSockaddr and FromSockaddr next to the system call. NetStartup and
 * NetCleanup keep a locked table of users beside all this, which opening a socket does not
 * consult.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

// Most successful calls leave the old value in place, so it means something only right after a
// call that reported failure.
thread_local int32_t tLastError = kNetOk;

// Guards the three variables below.
std::mutex gStartLock;
bool gUserSlots[kNetUserSlots] = {};
bool gStarted = false;
bool gFailStart = false;

// Must run directly after the failed call, before anything else can change errno. The -1 lets
// callers return it as their own result.
int32_t Fail() {
  tLastError = NetErrorFromErrno(errno);
  return -1;
}

// A call that answers 0 on success.
bool Check(int result) {
  if (result == 0) return true;
  Fail();
  return false;
}

sockaddr_in ToSockaddr(const NetAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(a.ip);
  s.sin_port = htons(a.port);
  return s;
}

NetAddress FromSockaddr(const sockaddr_in& s) {
  NetAddress a;
  a.ip = ntohl(s.sin_addr.s_addr);
  a.port = ntohs(s.sin_port);
  return a;
}

bool MakeNonBlocking(int fd) {
  // The current flags are read first because F_SETFL replaces the whole set. On failure errno is
  // left for the caller to map.
  const int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

SocketHandle OpenSocket(int type) {
  // Both flags are set in the call that makes the socket, so there is no moment in which another
  // thread's fork and exec could inherit it.
  const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail();
    return kNoSocket;
  }
  return fd;
}

// The start of the transport: IPv4 sockets can be made here.
bool StartTransport() {
  if (gFailStart) {
    tLastError = kNetNotInitialised;
    return false;
  }
  // A throwaway datagram socket shows whether IPv4 sockets can be made at all; it sends nothing
  // and is closed at once.
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    Fail();
    return false;
  }
  close(probe);
  return true;
}

}  // namespace

// Several errno values may share one number, so the mapping cannot be reversed.
int32_t NetErrorFromErrno(int error) {
  switch (error) {
    case 0: return kNetOk;
    case EINTR: return kNetIntr;
    case EACCES: case EPERM: return kNetAcces;
    case EFAULT: return kNetFault;
    case EINVAL: return kNetInval;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two values differ; where they are equal, a second label would be a
    // duplicate case and would not build.
    case EWOULDBLOCK:
#endif
    case EAGAIN: return kNetWouldBlock;
    case EINPROGRESS: return kNetInProgress;
    case EALREADY: return kNetAlready;
    case EBADF: case ENOTSOCK: return kNetNotSock;
    case EMSGSIZE: return kNetMsgSize;
    case EOPNOTSUPP: return kNetOpNotSupp;
    case EADDRINUSE: return kNetAddrInUse;
    case EADDRNOTAVAIL: return kNetAddrNotAvail;
    case ENETDOWN: return kNetNetDown;
    case ENETUNREACH: return kNetNetUnreach;
    case ENETRESET: return kNetNetReset;
    case ECONNABORTED: return kNetConnAborted;
    case ECONNRESET: case EPIPE: return kNetConnReset;
    case ENOBUFS: case ENOMEM: return kNetNoBufs;
    case EISCONN: return kNetIsConn;
    case ENOTCONN: return kNetNotConn;
    case ESHUTDOWN: return kNetShutdown;
    case ETIMEDOUT: return kNetTimedOut;
    case ECONNREFUSED: return kNetConnRefused;
    case EHOSTUNREACH: case EHOSTDOWN: return kNetHostUnreach;
    // Example: ENOENT, which is 2, becomes 20002.
    default: return 20000 + error;
  }
}

int32_t NetLastError() { return tLastError; }
void SetNetLastError(int32_t error) { tLastError = error; }

// A slot is a flag and not a count: starting the same slot twice still takes only one NetCleanup
// to leave.
bool NetStartup(int slot) {
  if (slot < 0 || slot >= kNetUserSlots) return false;
  std::lock_guard<std::mutex> lock(gStartLock);
  if (!gStarted) {
    // Returning here leaves the slot unmarked and gStarted false, so the next call tries the start
    // again.
    if (!StartTransport()) return false;
    gStarted = true;
  }
  gUserSlots[slot] = true;
  return true;
}

void NetCleanup(int slot) {
  if (slot < 0 || slot >= kNetUserSlots) return;
  std::lock_guard<std::mutex> lock(gStartLock);
  gUserSlots[slot] = false;
  // With slots 0 and 2 in use, cleaning up 0 stops here at slot 2; cleaning up 2 then finds none
  // and clears gStarted. Open sockets are not touched.
  for (bool used : gUserSlots)
    if (used) return;
  gStarted = false;
}

bool NetStarted() {
  std::lock_guard<std::mutex> lock(gStartLock);
  return gStarted;
}

// Takes effect only while the transport is not started, since NetStartup skips StartTransport once
// gStarted is set.
void SetNetStartFailureForTest(bool fail) {
  std::lock_guard<std::mutex> lock(gStartLock);
  gFailStart = fail;
}

SocketHandle OpenTcpSocket() { return OpenSocket(SOCK_STREAM); }
SocketHandle OpenUdpSocket() { return OpenSocket(SOCK_DGRAM); }

void CloseSocket(SocketHandle socket) {
  // Negative handles, kNoSocket among them, are ignored, so a failed open can be passed here.
  if (socket >= 0) close(socket);
}

bool SetNoDelay(SocketHandle socket) {
  const int one = 1;
  return Check(setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one));
}

bool SetSendBufferSize(SocketHandle socket, int32_t bytes) {
  const int value = bytes;
  return Check(setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &value, sizeof value));
}

int32_t SendBufferSize(SocketHandle socket) {
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &value, &size) != 0) return Fail();
  return value;
}

bool BindSocket(SocketHandle socket, const NetAddress& address) {
  int type = 0;
  socklen_t typeSize = sizeof type;
  // Only stream sockets get SO_REUSEADDR. On Linux it would let two UDP sockets that both set it
  // share one port. If the type query fails the option is skipped and bind reports the trouble.
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM) {
    const int one = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  const sockaddr_in s = ToSockaddr(address);
  return Check(bind(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s));
}

bool ListenSocket(SocketHandle socket, int backlog) { return Check(listen(socket, backlog)); }

bool LocalAddress(SocketHandle socket, NetAddress* out) {
  sockaddr_in s{};
  socklen_t size = sizeof s;
  // Check(-1) records errno and gives false; out stays unwritten.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&s), &size) != 0) return Check(-1);
  *out = FromSockaddr(s);
  return true;
}

SocketHandle AcceptSocket(SocketHandle listening, NetAddress* peer) {
  sockaddr_in s{};
  socklen_t size = sizeof s;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both flags
  // are asked for again.
  const int fd = accept4(listening, reinterpret_cast<sockaddr*>(&s), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    Fail();
    return kNoSocket;
  }
  if (peer) *peer = FromSockaddr(s);
  return fd;
}

// Starts a non-blocking connect, then waits in short polls until it finishes, is cancelled or runs
// out of time. The socket is not closed on any path; after a failure it still belongs to the
// caller.
int32_t ConnectTcp(SocketHandle socket, const NetAddress& address, int32_t timeoutMs,
                   const std::function<bool()>& cancelled) {
  if (!MakeNonBlocking(socket)) return tLastError = NetErrorFromErrno(errno);
  const sockaddr_in s = ToSockaddr(address);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0) return tLastError = kNetOk;
  // EINPROGRESS means the handshake is under way; any other error is final.
  if (errno != EINPROGRESS) return tLastError = NetErrorFromErrno(errno);
  // The steady clock keeps the time-out right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Asked before the deadline is tested, so cancelling wins when both apply. An empty function
    // counts as not given.
    if (cancelled && cancelled()) return tLastError = kNetIntr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return tLastError = kNetTimedOut;
    pollfd p{socket, POLLOUT, 0};
    // Short slices keep cancelling responsive: with 50 ms left the waits are about 20, 20 and 10
    // ms.
    const int wait = left.count() < 20 ? static_cast<int>(left.count()) : 20;
    const int r = poll(&p, 1, wait);
    // A poll interrupted by a signal goes round again against the same deadline.
    if (r < 0 && errno != EINTR) return tLastError = NetErrorFromErrno(errno);
    if (r > 0) {
      int error = 0;
      socklen_t size = sizeof error;
      // Writable means only that the attempt has ended. SO_ERROR tells how: 0 maps to kNetOk, a
      // refusal to kNetConnRefused.
      getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
      return tLastError = NetErrorFromErrno(error);
    }
  }
}

// Sends no packet and finishes at once; afterwards SendBytes and ReceiveBytes work on this socket
// without an address.
bool ConnectUdp(SocketHandle socket, const NetAddress& address) {
  const sockaddr_in s = ToSockaddr(address);
  return Check(connect(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s));
}

int32_t SendBytes(SocketHandle socket, const void* bytes, int32_t count) {
  // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
  // process by default. With it the call fails with EPIPE, reported as kNetConnReset.
  const ssize_t n = send(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
  return n < 0 ? Fail() : static_cast<int32_t>(n);
}

int32_t ReceiveBytes(SocketHandle socket, void* buffer, int32_t capacity) {
  const ssize_t n = recv(socket, buffer, static_cast<size_t>(capacity), 0);
  return n < 0 ? Fail() : static_cast<int32_t>(n);
}

int32_t SendDatagram(SocketHandle socket, const void* bytes, int32_t count, const NetAddress& to) {
  const sockaddr_in s = ToSockaddr(to);
  const ssize_t n = sendto(socket, bytes, static_cast<size_t>(count), MSG_NOSIGNAL,
                           reinterpret_cast<const sockaddr*>(&s), sizeof s);
  return n < 0 ? Fail() : static_cast<int32_t>(n);
}

int32_t ReceiveDatagram(SocketHandle socket, void* buffer, int32_t capacity, NetAddress* from) {
  sockaddr_in s{};
  socklen_t size = sizeof s;
  // A datagram longer than capacity is cut to fit, and its remainder is lost.
  const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&s), &size);
  if (n < 0) return Fail();
  if (from) *from = FromSockaddr(s);
  return static_cast<int32_t>(n);
}

SocketEvents PollSocket(SocketHandle socket) {
  SocketEvents events;
  if (socket < 0) return events;
  pollfd p{socket, POLLIN, 0};
  const int r = poll(&p, 1, 0);
  if (r <= 0) return events;
  // Read and close can both be set, since data may still wait after the peer hangs up; a caller
  // that wants that data reads before closing.
  events.read = (p.revents & POLLIN) != 0;
  // poll reports these three without being asked for them.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
    events.close = true;
    int error = 0;
    socklen_t size = sizeof error;
    // The handle is not open, so there is no socket to ask; EBADF comes out as kNetNotSock.
    if (p.revents & POLLNVAL)
      error = EBADF;
    else
      getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
    events.error = NetErrorFromErrno(error);
  }
  return events;
}

bool ResolveAddress(const char* host, const char* port, NetAddress* out) {
  addrinfo hints{};
  // Restricting the family to AF_INET is what makes the sockaddr_in cast below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // May block while a name is looked up. getaddrinfo has its own error codes, so each failure is
  // given one number here and not mapped from errno.
  if (getaddrinfo(host, port, &hints, &found) != 0 || !found) {
    tLastError = kNetHostUnreach;
    return false;
  }
  *out = FromSockaddr(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
  freeaddrinfo(found);
  return true;
}

void AddressText(const NetAddress& address, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", (address.ip >> 24) & 255u, (address.ip >> 16) & 255u,
                (address.ip >> 8) & 255u, address.ip & 255u);
}

}  // namespace plat
