// IPv4 TCP and UDP sockets for the multiplayer transport, on POSIX.
//
// Every socket is non-blocking and is polled once a frame from the main
// thread with one zero-timeout poll (PollSocket); only ConnectTcp waits, and
// it gives up after a time-out or when its caller cancels it. Sends never
// raise SIGPIPE. Errors are reported with the numbers the multiplayer code
// names (NetError, the same numbers the other platform's socket layer uses),
// kept per thread and read with NetLastError.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// An IPv4 socket address, both words in host order.
struct NetAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// The error numbers of the transport.
enum NetError : int32_t {
  kNetOk = 0,
  kNetIntr = 10004,
  kNetAcces = 10013,
  kNetFault = 10014,
  kNetInval = 10022,
  kNetWouldBlock = 10035,
  kNetInProgress = 10036,
  kNetAlready = 10037,
  kNetNotSock = 10038,
  kNetMsgSize = 10040,
  kNetOpNotSupp = 10045,
  kNetAddrInUse = 10048,
  kNetAddrNotAvail = 10049,
  kNetNetDown = 10050,
  kNetNetUnreach = 10051,
  kNetNetReset = 10052,
  kNetConnAborted = 10053,
  kNetConnReset = 10054,
  kNetNoBufs = 10055,
  kNetIsConn = 10056,
  kNetNotConn = 10057,
  kNetShutdown = 10058,
  kNetTimedOut = 10060,
  kNetConnRefused = 10061,
  kNetHostUnreach = 10065,
  kNetNotInitialised = 10093,
};

// The transport's number for a POSIX errno value; an errno without one comes
// back as 20000 + errno (outside the named range).
int32_t NetErrorFromErrno(int error);
// The error of this thread's last failed call of this layer.
int32_t NetLastError();
void SetNetLastError(int32_t error);

// The transport's users (0 multiplayer, 1 to 4 the program's other network
// users) share one start: the first user starts it, the last one to leave
// ends it. NetStartup is false (and nothing is marked) when the start fails.
inline constexpr int kNetUserSlots = 5;
bool NetStartup(int slot);
void NetCleanup(int slot);
bool NetStarted();
// Tests: makes every later start fail (a machine without IPv4 sockets).
void SetNetStartFailureForTest(bool fail);

// New non-blocking sockets; kNoSocket on failure (NetLastError says why).
SocketHandle OpenTcpSocket();
SocketHandle OpenUdpSocket();
void CloseSocket(SocketHandle socket);

bool SetNoDelay(SocketHandle socket);
bool SetSendBufferSize(SocketHandle socket, int32_t bytes);
// The send buffer size the system reports (Linux doubles what was set).
int32_t SendBufferSize(SocketHandle socket);

// Binds to the address (ip 0 = any). TCP sockets may take a port whose last
// connections are still closing.
bool BindSocket(SocketHandle socket, const NetAddress& address);
bool ListenSocket(SocketHandle socket, int backlog);
// The bound address (the port chosen for port 0).
bool LocalAddress(SocketHandle socket, NetAddress* out);
// A waiting connection, non-blocking, with its peer; kNoSocket when none is
// waiting (kNetWouldBlock) or on failure.
SocketHandle AcceptSocket(SocketHandle listening, NetAddress* peer);

// Connects a TCP socket, waiting at most timeoutMs; `cancelled`, when given,
// is asked every few milliseconds and ends the wait early (kNetIntr). The
// socket stays non-blocking. kNetOk or the error.
int32_t ConnectTcp(SocketHandle socket, const NetAddress& address, int32_t timeoutMs,
                   const std::function<bool()>& cancelled = {});
// Fixes the peer of a UDP socket.
bool ConnectUdp(SocketHandle socket, const NetAddress& address);

// Bytes written (possibly fewer than asked) or -1 (NetLastError: kNetWouldBlock
// when nothing could be written now).
int32_t SendBytes(SocketHandle socket, const void* bytes, int32_t count);
// Bytes read, 0 when the peer closed the stream, -1 on error or when nothing
// waits (kNetWouldBlock).
int32_t ReceiveBytes(SocketHandle socket, void* buffer, int32_t capacity);
// One datagram (count 0 sends an empty one).
int32_t SendDatagram(SocketHandle socket, const void* bytes, int32_t count, const NetAddress& to);
// One datagram and its sender; -1 when none waits.
int32_t ReceiveDatagram(SocketHandle socket, void* buffer, int32_t capacity, NetAddress* from);

// What one zero-timeout poll of a socket found: data (or, on a listening
// socket, a connection) waiting; the stream closed or failed.
struct SocketEvents {
  bool read = false;
  bool close = false;
  int32_t error = kNetOk;  // the socket's pending error with `close`
};
SocketEvents PollSocket(SocketHandle socket);

// The first IPv4 address of a host name or dotted address and a port text.
bool ResolveAddress(const char* host, const char* port, NetAddress* out);
// Dotted text of an address ("127.0.0.1"), at most 15 characters.
void AddressText(const NetAddress& address, char out[16]);

}  // namespace plat
