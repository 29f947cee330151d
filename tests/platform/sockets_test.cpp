/*
 * Exercises the socket layer over the real loopback interface: error numbers, shared start-up, TCP
 * streams, UDP datagrams and address text. Listeners and receivers bind to port 0 and read the
 * chosen port back, so no fixed port has to be free. Calls that would have to wait return at once,
 * so the tests poll with short sleeps until the other end's bytes or close arrive. Failed sends
 * and receives return -1 and leave their number in NetLastError.
 */
#include "platform/sockets.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A connected loopback stream: the listener, our end and the accepted end.
struct TcpPair {
  plat::SocketHandle listener = plat::kNoSocket, near = plat::kNoSocket, far = plat::kNoSocket;
  TcpPair() {
    listener = plat::OpenTcpSocket();
    EXPECT_TRUE(plat::BindSocket(listener, {kLoopback, 0}));
    EXPECT_TRUE(plat::ListenSocket(listener, 5));
    plat::NetAddress bound;
    EXPECT_TRUE(plat::LocalAddress(listener, &bound));
    near = plat::OpenTcpSocket();
    EXPECT_EQ(plat::ConnectTcp(near, bound, 2000), plat::kNetOk);
    // Accepting returns kNoSocket until the connection is queued, so it is retried up to 200
    // times, 5 ms apart, about one second.
    for (int i = 0; i < 200 && far == plat::kNoSocket; ++i) {
      far = plat::AcceptSocket(listener, nullptr);
      if (far == plat::kNoSocket) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(far, plat::kNoSocket);
  }
  // A test that closes an end early must set it to kNoSocket, or this would close the same handle
  // twice, and by then the number may belong to another socket.
  ~TcpPair() {
    plat::CloseSocket(near);
    plat::CloseSocket(far);
    plat::CloseSocket(listener);
  }
};

// Polls up to 400 times, 5 ms apart, and after about two seconds returns a default value, so
// callers check the flag they need.
plat::SocketEvents WaitForEvent(plat::SocketHandle s) {
  for (int i = 0; i < 400; ++i) {
    const plat::SocketEvents e = plat::PollSocket(s);
    if (e.read || e.close) return e;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {};
}

TEST(SocketErrors, ErrnoValuesTakeTheTransportNumbers) {
  const struct {
    int error;
    // Two errnos may share a number, as ECONNRESET and EPIPE do. One without a counterpart becomes
    // 20000 plus itself, so an ENOENT of 2 gives 20002.
    int32_t expected;
  } cases[] = {{0, plat::kNetOk},           {EAGAIN, 10035},       {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036},
               {ECONNRESET, 10054},         {EPIPE, 10054},        {EINTR, 10004},       {ENOTCONN, 10057},
               {ECONNREFUSED, 10061},       {ETIMEDOUT, 10060},    {EHOSTUNREACH, 10065}, {ENOBUFS, 10055},
               {EADDRINUSE, 10048},         {EMSGSIZE, 10040},     {ENOENT, 20000 + ENOENT}};
  for (const auto& c : cases) EXPECT_EQ(plat::NetErrorFromErrno(c.error), c.expected) << "errno " << c.error;
}

TEST(SocketStart, FiveUsersShareOneStartAndAFailedStartMarksNothing) {
  plat::SetNetStartFailureForTest(true);
  EXPECT_FALSE(plat::NetStartup(0));
  EXPECT_FALSE(plat::NetStarted());
  plat::SetNetStartFailureForTest(false);

  for (int slot = 0; slot < plat::kNetUserSlots; ++slot) EXPECT_TRUE(plat::NetStartup(slot));
  EXPECT_FALSE(plat::NetStartup(plat::kNetUserSlots));
  // While started, another user joins without a new start.
  plat::SetNetStartFailureForTest(true);
  // Slot 2 leaves and rejoins while the other slots keep the layer started. Real starts are set to
  // fail here, so the success shows that none was attempted.
  plat::NetCleanup(2);
  EXPECT_TRUE(plat::NetStartup(2));
  plat::SetNetStartFailureForTest(false);
  // Releases all slots but the last; the layer has to stay started until that one goes too.
  for (int slot = 0; slot < plat::kNetUserSlots - 1; ++slot) {
    plat::NetCleanup(slot);
    EXPECT_TRUE(plat::NetStarted());
  }
  plat::NetCleanup(plat::kNetUserSlots - 1);
  EXPECT_FALSE(plat::NetStarted());
}

TEST(TcpSocket, StreamCarriesBytesAndSignalsThePeerClosing) {
  TcpPair pair;
  int flag = 0;
  socklen_t size = sizeof flag;
  ASSERT_TRUE(plat::SetNoDelay(pair.near));
  getsockopt(pair.near, IPPROTO_TCP, TCP_NODELAY, &flag, &size);
  EXPECT_EQ(flag, 1);

  uint8_t buffer[16];
  // With nothing sent yet the result is -1 and "would block"; 0 is kept for an orderly close.
  EXPECT_EQ(plat::ReceiveBytes(pair.far, buffer, sizeof buffer), -1);
  EXPECT_EQ(plat::NetLastError(), plat::kNetWouldBlock);
  EXPECT_FALSE(plat::PollSocket(pair.far).read);

  const uint8_t hello[3] = {2, 'h', 'i'};
  EXPECT_EQ(plat::SendBytes(pair.near, hello, 3), 3);
  ASSERT_TRUE(WaitForEvent(pair.far).read);
  EXPECT_EQ(plat::ReceiveBytes(pair.far, buffer, sizeof buffer), 3);

  // An orderly close reads as 0 bytes.
  plat::CloseSocket(pair.near);
  pair.near = plat::kNoSocket;
  ASSERT_TRUE(WaitForEvent(pair.far).read);
  EXPECT_EQ(plat::ReceiveBytes(pair.far, buffer, sizeof buffer), 0);
}

TEST(TcpSocket, ResetByThePeerIsACloseEventAndSendsRaiseNoSignal) {
  TcpPair pair;
  // Lingering switched on with zero seconds makes the close send a reset instead of the normal end
  // of stream.
  const linger abort{1, 0};
  setsockopt(pair.near, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  plat::CloseSocket(pair.near);
  pair.near = plat::kNoSocket;
  const plat::SocketEvents e = WaitForEvent(pair.far);
  EXPECT_TRUE(e.close);
  EXPECT_EQ(e.error, plat::kNetConnReset);
  // A send on the dead stream fails with an error number, not SIGPIPE.
  const uint8_t byte = 1;
  int32_t r = 0;
  // Allows up to three sends in case an early one is still accepted, and stops at the first
  // failure. Whether the system then says reset or broken pipe, the number is the same.
  for (int i = 0; i < 3 && r >= 0; ++i) r = plat::SendBytes(pair.far, &byte, 1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(plat::NetLastError(), plat::kNetConnReset);
}

TEST(TcpSocket, ANonBlockingSendWritesPartOfAMessageOnceThePeerStopsReading) {
  TcpPair pair;
  // Small buffers on both ends fill up soon, as the far end never reads. The cap on sends keeps
  // the loop finite should they not.
  const int small = 4096;
  setsockopt(pair.near, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair.far, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::vector<uint8_t> message(253, 0x5A);
  int32_t r = 253;
  int sends = 0;
  while (r == 253 && sends < 100000) {
    r = plat::SendBytes(pair.near, message.data(), 253);
    ++sends;
  }
  // Either a short write or, on the next try, nothing at all.
  ASSERT_NE(r, 253);
  // After a short write, say 100 of 253 bytes, the buffer is full and the next send must fail. If
  // the loop ended on -1 instead, the error is already set.
  if (r > 0) {
    EXPECT_LT(r, 253);
    EXPECT_EQ(plat::SendBytes(pair.near, message.data(), 253), -1);
  }
  EXPECT_EQ(plat::NetLastError(), plat::kNetWouldBlock);
}

TEST(TcpSocket, ConnectFailsOnAClosedPortAndEndsWhenCancelled) {
  // Binding and closing a probe yields a port that nobody listens on, so the connect is refused
  // rather than left waiting.
  plat::SocketHandle probe = plat::OpenTcpSocket();
  ASSERT_TRUE(plat::BindSocket(probe, {kLoopback, 0}));
  plat::NetAddress closed;
  ASSERT_TRUE(plat::LocalAddress(probe, &closed));
  plat::CloseSocket(probe);
  plat::SocketHandle s = plat::OpenTcpSocket();
  EXPECT_EQ(plat::ConnectTcp(s, closed, 2000), plat::kNetConnRefused);
  plat::CloseSocket(s);

  // A listener with a full queue drops further connects; a cancel ends the wait.
  plat::SocketHandle listener = plat::OpenTcpSocket();
  ASSERT_TRUE(plat::BindSocket(listener, {kLoopback, 0}));
  ASSERT_TRUE(plat::ListenSocket(listener, 0));
  plat::NetAddress bound;
  ASSERT_TRUE(plat::LocalAddress(listener, &bound));
  std::vector<plat::SocketHandle> queued;
  int32_t result = plat::kNetOk;
  // Nobody accepts, so connects succeed only until the queue is full; how many fit is up to the
  // system, hence up to eight tries.
  for (int i = 0; i < 8 && result == plat::kNetOk; ++i) {
    queued.push_back(plat::OpenTcpSocket());
    int asks = 0;
    // The callback is asked repeatedly during the wait and says yes on the sixth ask, which ends
    // the connect with kNetIntr before its own limit of 3000.
    result = plat::ConnectTcp(queued.back(), bound, 3000, [&asks] { return ++asks > 5; });
  }
  EXPECT_EQ(result, plat::kNetIntr);
  for (plat::SocketHandle q : queued) plat::CloseSocket(q);
  plat::CloseSocket(listener);
}

TEST(UdpSocket, SendBufferReadsBackDoubledAndEmptyDatagramsArrive) {
  plat::SocketHandle a = plat::OpenUdpSocket(), b = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::SetSendBufferSize(a, 12288));
  // Linux doubles the requested size for its own bookkeeping: 12288 reads back as 24576.
  EXPECT_EQ(plat::SendBufferSize(a), 24576);
  ASSERT_TRUE(plat::BindSocket(b, {kLoopback, 0}));
  plat::NetAddress to;
  ASSERT_TRUE(plat::LocalAddress(b, &to));
  // For datagrams 0 is a success: an empty packet is sent and later received as 0 bytes, unlike on
  // a stream, where 0 means closed.
  EXPECT_EQ(plat::SendDatagram(a, nullptr, 0, to), 0);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(plat::SendDatagram(a, bytes, 4, to), 4);
  ASSERT_TRUE(WaitForEvent(b).read);
  uint8_t got[8];
  plat::NetAddress from;
  EXPECT_EQ(plat::ReceiveDatagram(b, got, sizeof got, &from), 0);
  EXPECT_EQ(from.ip, kLoopback);
  // Both packets were sent before the wait above, so this one is read without waiting again.
  EXPECT_EQ(plat::ReceiveDatagram(b, got, sizeof got, &from), 4);

  // A connected UDP socket sends with a plain send.
  ASSERT_TRUE(plat::ConnectUdp(a, to));
  EXPECT_EQ(plat::SendBytes(a, bytes, 2), 2);
  ASSERT_TRUE(WaitForEvent(b).read);
  EXPECT_EQ(plat::ReceiveDatagram(b, got, sizeof got, nullptr), 2);
  plat::CloseSocket(a);
  plat::CloseSocket(b);
}

TEST(Addresses, ResolveTakesIpv4AndTextIsDotted) {
  plat::NetAddress a;
  ASSERT_TRUE(plat::ResolveAddress("127.0.0.1", "63392", &a));
  EXPECT_EQ(a.ip, kLoopback);
  EXPECT_EQ(a.port, 63392);
  ASSERT_TRUE(plat::ResolveAddress("localhost", "1", &a));
  // Checks only the first part, so any 127.x.x.x address for localhost passes.
  EXPECT_EQ(a.ip >> 24, 127u);
  EXPECT_FALSE(plat::ResolveAddress("127.0.0.1", "no-such-service-name", &a));
  char text[16];
  // Top byte first: C0 is 192, A8 is 168, 0A is 10 and 0B is 11.
  plat::AddressText({0xC0A80A0Bu, 0}, text);
  EXPECT_STREQ(text, "192.168.10.11");
  plat::AddressText({0xFFFFFFFFu, 0}, text);
  EXPECT_STREQ(text, "255.255.255.255");
}

}  // namespace
