// The transport records on loopback: framing and the receive buffer, the
// overflow store, the error texts, the host's door, the guest's handshake
// and the connect workers.
#include "net/connections.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/checksum.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "net/admission.h"
#include "support/recording_reports.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// One polling step of 5 ms. The loops below count in these steps, so 200 rounds is about one
// second and 400 about two.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

struct Delivered {
  int32_t argument;
  std::vector<uint8_t> bytes;
};
std::vector<Delivered> gDelivered;
// When set, Record closes this client from inside the parse. It may point at a record on a test's
// stack, so SetUp puts it back to null before the next test delivers anything.
NetClient* gCloseInHandler = nullptr;

// The bytes are copied, so a recorded message stays good after the receive buffer is overwritten
// or its record is gone.
void Record(int32_t argument, int32_t n, const uint8_t* bytes) {
  gDelivered.push_back({argument, std::vector<uint8_t>(bytes, bytes + n)});
  if (gCloseInHandler) CloseNetClient(*gCloseInHandler, false);
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

int Count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

// A listening loopback socket that tests connect to as a peer would.
struct Listener {
  plat::SocketHandle socket = plat::OpenTcpSocket();
  plat::NetAddress address;
  // The constructor reads the address back after binding, because port 0 only turns into a real
  // port at that moment. Address and Port() both depend on it.
  explicit Listener(int backlog = 5) {
    EXPECT_TRUE(plat::BindSocket(socket, {kLoopback, 0}));
    EXPECT_TRUE(plat::ListenSocket(socket, backlog));
    EXPECT_TRUE(plat::LocalAddress(socket, &address));
  }
  ~Listener() { plat::CloseSocket(socket); }
  std::string Port() const { return std::to_string(address.port); }
  // Polls, because a connection may not have arrived yet. After about two seconds without one it
  // returns kNoSocket. The caller owns the socket returned and has to close it; the destructor
  // closes only the listening one.
  plat::SocketHandle Accept() {
    for (int i = 0; i < 400; ++i) {
      const plat::SocketHandle s = plat::AcceptSocket(socket, nullptr);
      if (s != plat::kNoSocket) return s;
      Pause();
    }
    return plat::kNoSocket;
  }
};

// A failed connect is recorded as a test failure, but the socket is still returned, so the caller
// closes it either way.
plat::SocketHandle ConnectTo(const plat::NetAddress& address) {
  const plat::SocketHandle s = plat::OpenTcpSocket();
  EXPECT_EQ(plat::ConnectTcp(s, address, 2000), plat::kNetOk);
  return s;
}

// Reads what a peer end has received, waiting up to about two seconds for
// at least `want` bytes.
std::vector<uint8_t> ReadAll(plat::SocketHandle s, size_t want) {
  // A result of 0 means the other end has closed, which ends the wait early; a negative one means
  // nothing is there yet. Reads take up to 4096 bytes at a time, so more than `want` can come
  // back, and fewer after a close or the time limit.
  std::vector<uint8_t> got;
  uint8_t buffer[4096];
  for (int i = 0; i < 400 && got.size() < want; ++i) {
    const int32_t r = plat::ReceiveBytes(s, buffer, sizeof buffer);
    if (r > 0)
      got.insert(got.end(), buffer, buffer + r);
    else if (r == 0)
      break;
    else
      Pause();
  }
  return got;
}

// The transport keeps its clients, counts and sockets in globals, so each test starts from the
// values set here and gives back what it opened, or the next test would inherit it.
class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    gDelivered.clear();
    gCloseInHandler = nullptr;
    gRunMode = RunMode::kInteractive;
    gNetLog = 1;
    // One connection makes 0 the only index in range; a test that gives a client a higher
    // connectionIndex raises this first, unless it wants the messages dropped.
    gConnectionCount = 1;
    std::snprintf(gConfig.gameIp, sizeof gConfig.gameIp, "127.0.0.1");
    // Port 0 lets NetInit listen on whatever port is free, so tests do not collide with each other
    // or with a running program. HostAddress finds the port chosen.
    std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "0");
  }
  void TearDown() override {
    NetShutdown();
    plat::NetCleanup(0);
    // Walks the whole table and not just the counted entries, since tests fill slots such as the
    // top joiner's directly. The assignment after the close also drops any overflow store left in
    // the record.
    for (NetClient& c : gClients) CloseNetClient(c, true), c = NetClient{};
    gClientCount = gJoinerCount = 0;
    gNetLog = 0;
    gConnectionCount = 0;
    gRunMode = RunMode::kInteractive;
  }
  // A connected stream held by gClients[index]; the peer's end is returned.
  plat::SocketHandle Connect(int32_t index, Listener& listener) {
    NetClient& c = gClients[index];
    c = NetClient{};
    // The connect completes before anyone accepts, because the system queues it on the listening
    // socket; one thread can therefore make both ends in turn.
    c.socket = ConnectTo(listener.address);
    c.active = 1;
    return listener.Accept();
  }
  // As a fixture member it is built before SetUp and destroyed after TearDown, so reports made
  // during the shutdown still have somewhere to go.
  testsupport::RecordingReports reports_;
};

TEST_F(Transport, MessagesAreDeliveredWholeAndInOrderWhateverTheReceivesCut) {
  const std::vector<uint8_t> stream = {2, 'a', 'b', 1, 'c', 3, 'd', 'e', 'f'};
  // Tries each split of the nine bytes, including nothing first and everything first. With cut 4
  // the first parse sees 2 a b 1: it delivers "ab" and keeps the lone length byte, so received is
  // 1. The other five bytes then complete "c" and "def".
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    gDelivered.clear();
    NetClient record;
    std::memcpy(record.receiveBuffer, stream.data(), cut);
    EXPECT_EQ(ParseReceivedMessages(record, 7, static_cast<int32_t>(cut), Record), 0);
    // The parse moves an unfinished message to the front of the buffer and counts it in received,
    // so new bytes must go right behind it. The count passed to the next parse covers only the new
    // bytes.
    std::memcpy(record.receiveBuffer + record.received, stream.data() + cut, stream.size() - cut);
    EXPECT_EQ(ParseReceivedMessages(record, 7, static_cast<int32_t>(stream.size() - cut), Record), 0);
    ASSERT_EQ(gDelivered.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(gDelivered[0].bytes, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(gDelivered[1].bytes, (std::vector<uint8_t>{'c'}));
    EXPECT_EQ(gDelivered[2].bytes, (std::vector<uint8_t>{'d', 'e', 'f'}));
    EXPECT_EQ(gDelivered[2].argument, 7);
    EXPECT_EQ(record.received, 0);
  }
}

TEST_F(Transport, ALengthOfZeroAsksForCloseAndAHandlerThatClosesStopsTheParse) {
  NetClient record;
  const uint8_t zero[] = {1, 'x', 0, 1, 'y'};
  std::memcpy(record.receiveBuffer, zero, sizeof zero);
  // The message before the zero is delivered, the one after it is not, and the result 1 tells the
  // caller to close the stream.
  EXPECT_EQ(ParseReceivedMessages(record, 0, sizeof zero, Record), 1);
  EXPECT_EQ(gDelivered.size(), 1u);

  gDelivered.clear();
  NetClient other;
  const uint8_t two[] = {1, 'x', 1, 'y'};
  std::memcpy(other.receiveBuffer, two, sizeof two);
  // The handler closes the record while a whole second message is still in the buffer. The parse
  // has to notice that on return and stop; it gives 0, as the close has already been done.
  gCloseInHandler = &other;
  EXPECT_EQ(ParseReceivedMessages(other, 0, sizeof two, Record), 0);
  EXPECT_EQ(gDelivered.size(), 1u);
  EXPECT_TRUE(Contains(reports_.messages, "Avoiding buffer crash (OK)"));
}

TEST_F(Transport, APeerClosingEndsAClientAsFatalAndAJoinerQuietly) {
  Listener listener;
  gClientCount = 1;
  gConnectionCount = 2;
  plat::SocketHandle peer = Connect(0, listener);
  gClients[0].connectionIndex = 1;
  const uint8_t bytes[] = {2, 9, 8, 1};  // a whole message and the start of one
  ASSERT_EQ(plat::SendBytes(peer, bytes, sizeof bytes), 4);
  for (int i = 0; i < 200 && gDelivered.empty(); ++i) PollClients(Record), Pause();
  ASSERT_EQ(gDelivered.size(), 1u);
  // PollClients passes the client's connectionIndex to the handler, here 1, and not its place in
  // gClients, which is 0.
  EXPECT_EQ(gDelivered[0].argument, 1);
  EXPECT_EQ(gClients[0].received, 1);
  // Something in the store survives the close.
  gClients[0].store = std::make_unique<OverflowNode>();
  gClients[0].storeCount = 1;
  plat::CloseSocket(peer);
  for (int i = 0; i < 200 && gClients[0].socket != plat::kNoSocket; ++i) PollClients(Record), Pause();
  EXPECT_EQ(gClients[0].socket, plat::kNoSocket);
  EXPECT_EQ(gClients[0].fatal, 1);
  EXPECT_EQ(gClients[0].storeCount, 1);

  gJoinerCount = 1;
  plat::SocketHandle joinerPeer = Connect(kTopJoinerIndex, listener);
  // Lingering for zero seconds makes the close send a reset instead of an orderly end. The
  // joiner's side therefore sees a connection error, and even that must leave fatal at 0.
  const linger abort{1, 0};
  setsockopt(joinerPeer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  plat::CloseSocket(joinerPeer);
  for (int i = 0; i < 200 && gClients[kTopJoinerIndex].socket != plat::kNoSocket; ++i)
    ReceiveOnClient(kTopJoinerIndex, 0, Record), Pause();
  EXPECT_EQ(gClients[kTopJoinerIndex].socket, plat::kNoSocket);
  EXPECT_EQ(gClients[kTopJoinerIndex].fatal, 0);
}

TEST_F(Transport, AConnectionIndexOutsideTheTableDropsTheMessages) {
  Listener listener;
  gClientCount = 1;
  plat::SocketHandle peer = Connect(0, listener);
  // SetUp left gConnectionCount at 1, so 5 lies outside the table.
  gClients[0].connectionIndex = 5;
  const uint8_t bytes[] = {1, 42};
  plat::SendBytes(peer, bytes, sizeof bytes);
  for (int i = 0; i < 200 && !Contains(reports_.messages, "Player number out of bounds"); ++i)
    PollClients(Record), Pause();
  EXPECT_TRUE(Contains(reports_.messages, "Player number out of bounds"));
  EXPECT_TRUE(gDelivered.empty());
  plat::CloseSocket(peer);
}

// The peer stops reading: messages go to the store (the tail of one cut short
// first), the 65th closes the client; once the peer reads again, the store and
// the next message arrive whole and in order.
TEST_F(Transport, FailedSendsAreKeptAndGoFirstInOrder) {
  Listener listener;
  gClientCount = 1;
  plat::SocketHandle peer = Connect(0, listener);
  // Small buffers at both ends make the stream fill after few messages; with the system's defaults
  // it would take far more sends to reach the store.
  const int small = 4096;
  setsockopt(gClients[0].socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

  uint8_t message[253];
  int sent = 0;
  auto next = [&] {
    // A message is its length byte, 252, and 252 bytes of content, 253 in all. Byte i holds the
    // message's number plus i, modulo 256, so byte 1 of message m must read m + 1, which the check
    // after draining uses.
    message[0] = 252;
    for (int i = 1; i < 253; ++i) message[i] = static_cast<uint8_t>(sent + i);
    ++sent;
  };
  while (gClients[0].storeCount == 0 && sent < 10000) {
    next();
    SendToJoiner(0, message, false);
  }
  ASSERT_EQ(gClients[0].storeCount, 1);
  // Counting from 0, this is both how many messages went before the first stored one and that
  // message's own number.
  const int beforeStore = sent - 1;
  for (int i = 0; i < 3; ++i) next(), SendToJoiner(0, message, false);
  EXPECT_EQ(gClients[0].storeCount, 4);
  // Only the first refused send is reported; the three after it join the store without another
  // line.
  EXPECT_EQ(Count(reports_.messages, "TCP ERROR : WOULDBLOCK"), 1);
  EXPECT_EQ(gClients[0].fatal, 0);

  // Drain and send once more: everything arrives, the stored ones first.
  std::vector<uint8_t> got;
  // The store is only tried again as part of a later send, so each round makes room by reading and
  // then sends one more message. Those extra messages count in `sent` too.
  for (int i = 0; i < 400 && gClients[0].storeCount > 0; ++i) {
    const std::vector<uint8_t> part = ReadAll(peer, 1);
    got.insert(got.end(), part.begin(), part.end());
    next();
    SendToJoiner(0, message, false);
  }
  ASSERT_EQ(gClients[0].storeCount, 0);
  EXPECT_TRUE(Contains(reports_.messages, "TCP : Cleared emergency store"));
  // What is still under way is the total of sent messages times 253, less what the loop above has
  // read.
  const std::vector<uint8_t> rest = ReadAll(peer, static_cast<size_t>(sent) * 253 - got.size());
  got.insert(got.end(), rest.begin(), rest.end());
  ASSERT_EQ(got.size(), static_cast<size_t>(sent) * 253);
  for (int m = 0; m < sent; ++m) {
    ASSERT_EQ(got[m * 253], 252) << "message " << m;
    ASSERT_EQ(got[m * 253 + 1], static_cast<uint8_t>(m + 1)) << "message " << m << " of " << beforeStore;
  }

  // Now fill the store to 64; the 65th closes the client as fatal.
  while (gClients[0].storeCount < kOverflowStoreLimit && sent < 20000) next(), SendToJoiner(0, message, false);
  ASSERT_EQ(gClients[0].storeCount, kOverflowStoreLimit);
  ASSERT_EQ(gClients[0].fatal, 0);
  next();
  SendToJoiner(0, message, false);
  EXPECT_EQ(gClients[0].fatal, 1);
  EXPECT_EQ(gClients[0].socket, plat::kNoSocket);
  // The message that closes the client is not added, and the 64 already kept survive the close.
  EXPECT_EQ(gClients[0].storeCount, kOverflowStoreLimit);
  plat::CloseSocket(peer);
}

TEST_F(Transport, ErrorNamesAndWhichEndTheStream) {
  // The numbers are Windows socket error codes, which the transport reports on this platform as
  // well. A code without a name of its own, such as 10061, shows as UNKNOWN and does not end the
  // stream.
  const struct {
    int32_t error;
    const char* name;
    bool fatal;
  } cases[] = {{10004, "INTR", false},       {10035, "WOULDBLOCK", false}, {10036, "INPROGRESS", false},
               {10055, "NOBUFS", false},     {10065, "HOSTUNREACH", false}, {10061, "UNKNOWN", false},
               {9999, "UNKNOWN", false},     {10054, "CONNRESET", true},  {10053, "CONNABORTED", true},
               {10057, "NOTCONN", true},     {10038, "NOTSOCK", true},    {10093, "NOTINITIALISED", true}};
  for (const auto& c : cases) {
    EXPECT_STREQ(NetErrorName(c.error), c.name);
    reports_.messages.clear();
    uint32_t last = 0;
    // NetErrorText is given only the failed result, -1, and reads the code from the last error, so
    // it has to be set before the call.
    plat::SetNetLastError(c.error);
    EXPECT_EQ(NetErrorText(-1, &last, false, "P :"), c.fatal ? 1 : 0) << c.error;
    const std::string shown = c.fatal ? std::string("FATAL P : ") + c.name : std::string("P : ") + c.name;
    EXPECT_TRUE(Contains(reports_.messages, shown)) << shown;
    EXPECT_EQ(last, static_cast<uint32_t>(c.error));
    // With `always` nothing is fatal.
    EXPECT_EQ(NetErrorText(-1, &last, true, "P :"), 0);
  }
  reports_.messages.clear();
  // A result of 0 is no error code but has a text of its own, and the place for the last error may
  // be null.
  EXPECT_EQ(NetErrorText(0, nullptr, false, "P :"), 0);
  EXPECT_TRUE(Contains(reports_.messages, "P : NO DATA SENT"));
}

// Stands in for the game's side of admission: it notes which joiner slots were handed over and can
// refuse the loopback address. Tests only need to construct one for the host to call it.
class CountingAdmission final : public testsupport::Installed<AdmissionProvider, NullAdmission> {
 public:
  void JoinerAccepted(int32_t index) override { accepted.push_back(index); }
  bool IsBannedAddress(const char* text) override { return banAll && std::strcmp(text, "127.0.0.1") == 0; }
  std::vector<int32_t> accepted;
  bool banAll = false;
};

// Needs a successful NetInit as host first, since the configured port is 0 and only the listening
// socket knows the real one.
plat::NetAddress HostAddress() {
  plat::NetAddress a;
  EXPECT_TRUE(plat::LocalAddress(gListenSocket, &a));
  return a;
}

TEST_F(Transport, TheHostTakesJoinersFromTheTopWhileFewerThan55) {
  ASSERT_EQ(NetInit(true, nullptr), 1);
  CountingAdmission admission;
  // Clients and joiners count together against 55. With 53 clients, 53 + 0 and 53 + 1 let two
  // joiners in, at slots 55 and 54; the third meets 53 + 2 = 55 and is turned away.
  gClientCount = 53;
  std::vector<plat::SocketHandle> peers;
  for (int i = 0; i < 3; ++i) peers.push_back(ConnectTo(HostAddress()));
  for (int i = 0; i < 100 && admission.accepted.size() < 2; ++i) HostAcceptJoiners(), Pause();
  // Further rounds after the second joiner give the third its chance to be wrongly accepted before
  // the list is checked.
  for (int i = 0; i < 20; ++i) HostAcceptJoiners(), Pause();
  EXPECT_EQ(admission.accepted, (std::vector<int32_t>{55, 54}));
  EXPECT_EQ(gJoinerCount, 2);
  EXPECT_STREQ(gClients[55].addressText, "127.0.0.1");
  EXPECT_EQ(gClients[55].joinerState, 1);
  EXPECT_TRUE(Contains(reports_.messages, "Too many clients"));
  // The joiner below the top closing leaves the rest in place; the top one
  // closing moves the next one up.
  RemoveJoiner(55);
  EXPECT_EQ(gJoinerCount, 1);
  // The joiner from slot 54 now sits in 55, so the joiners still fill the table from the top
  // without a gap.
  EXPECT_NE(gClients[55].socket, plat::kNoSocket);
  EXPECT_EQ(gClients[54].socket, plat::kNoSocket);
  for (plat::SocketHandle p : peers) plat::CloseSocket(p);
  gClientCount = 0;
}

TEST_F(Transport, WithoutAnAdmissionEachJoinerIsClosedAtOnceAndBannedOnesNeverEnter) {
  ASSERT_EQ(NetInit(true, nullptr), 1);
  plat::SocketHandle peer = ConnectTo(HostAddress());
  uint8_t b;
  int32_t r = -1;
  // -1 means no data yet and 0 means the host has closed the stream, so the loop ends only on a
  // close or after 200 rounds.
  for (int i = 0; i < 200 && r != 0; ++i) {
    HostAcceptJoiners();
    r = plat::ReceiveBytes(peer, &b, 1);
    Pause();
  }
  EXPECT_EQ(r, 0);  // the stream was closed by the host
  EXPECT_EQ(gJoinerCount, 0);
  plat::CloseSocket(peer);

  CountingAdmission admission;
  admission.banAll = true;
  peer = ConnectTo(HostAddress());
  for (int i = 0; i < 100 && !Contains(reports_.messages, "Banned IP address rejected"); ++i)
    HostAcceptJoiners(), Pause();
  EXPECT_TRUE(Contains(reports_.messages, "Banned IP address rejected"));
  EXPECT_TRUE(admission.accepted.empty());
  plat::CloseSocket(peer);
}

TEST_F(Transport, AnAddressOnTheBanListIsClosedAtAccept) {
  ASSERT_EQ(NetInit(true, nullptr), 1);
  // This entry is found by the transport's own check; no admission is installed in this test to
  // refuse the address.
  gBans.ip.push_back({kLoopback, BanClockNow()});
  plat::SocketHandle peer = ConnectTo(HostAddress());
  for (int i = 0; i < 2000 && !Contains(reports_.messages, "Banned IP address rejected"); ++i)
    HostAcceptJoiners(), Pause();
  EXPECT_TRUE(Contains(reports_.messages, "Banned IP address rejected"));
  EXPECT_EQ(gJoinerCount, 0);
  uint8_t b;
  int32_t r = -1;
  for (int i = 0; i < 2000 && r != 0; ++i) r = plat::ReceiveBytes(peer, &b, 1), Pause();
  EXPECT_EQ(r, 0);
  plat::CloseSocket(peer);
  // The fixture does not reset gBans itself, and a loopback entry left behind would have joiners
  // in later tests refused.
  gBans = BanLists{};
}

TEST_F(Transport, HostListenNamesWhatFailedAndClosesWhatItOpened) {
  // Holds a TCP port for the length of the test, so the host's bind to the same one has to fail.
  Listener taken;
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%s", taken.Port().c_str());
  EXPECT_EQ(NetInit(true, nullptr), 0);
  EXPECT_TRUE(Contains(reports_.boxes, "TCP Socket : bind failed"));
  EXPECT_EQ(gListenSocket, plat::kNoSocket);
  EXPECT_EQ(gNetInitialised, 0);

  // The UDP port taken: the TCP socket is closed again. Without graphics the
  // texts are message lines.
  plat::SocketHandle udp = plat::OpenUdpSocket();
  // TCP and UDP ports are separate, so holding only the UDP one lets the host's TCP bind succeed
  // and its UDP bind fail, which is the path that must close the TCP socket again.
  ASSERT_TRUE(plat::BindSocket(udp, {kLoopback, 0}));
  plat::NetAddress udpAddress;
  plat::LocalAddress(udp, &udpAddress);
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%u", udpAddress.port);
  gRunMode = RunMode::kInvisible;
  reports_.messages.clear();
  EXPECT_EQ(HostListen(nullptr), 0);
  EXPECT_TRUE(Contains(reports_.messages, "UDP Socket : bind failed"));
  EXPECT_EQ(gListenSocket, plat::kNoSocket);
  EXPECT_EQ(gUdpSocket, plat::kNoSocket);
  plat::CloseSocket(udp);

  plat::NetCleanup(0);
  // The switch stays on until it is turned off, and NetInit would fail in every later test.
  plat::SetNetStartFailureForTest(true);
  reports_.messages.clear();
  EXPECT_EQ(NetInit(true, nullptr), 0);
  plat::SetNetStartFailureForTest(false);
  EXPECT_TRUE(Contains(reports_.messages, "Init : WSAStartup failed"));
}

TEST_F(Transport, ShutdownClosesEveryStreamAndFreesBothPorts) {
  ASSERT_EQ(NetInit(true, nullptr), 1);
  plat::NetAddress tcp, udp;
  ASSERT_TRUE(plat::LocalAddress(gListenSocket, &tcp));
  ASSERT_TRUE(plat::LocalAddress(gUdpSocket, &udp));
  // Linux doubles the buffer size it is asked for and reports the doubled value, hence the factor
  // of 2.
  EXPECT_EQ(plat::SendBufferSize(gUdpSocket), 2 * kHostUdpSendBuffer);
  Listener peerHost;
  gClientCount = 1;
  plat::SocketHandle peer = Connect(0, peerHost);
  gClients[0].store = std::make_unique<OverflowNode>();
  gClients[0].storeCount = 1;
  // Set to the guest's value so that the return to 1 below shows the shutdown resetting it.
  gIsHost = 0;

  NetShutdown();
  EXPECT_EQ(gNetInitialised, 0);
  EXPECT_EQ(gIsHost, 1);
  EXPECT_EQ(gClientCount, 0);
  EXPECT_EQ(gClients[0].socket, plat::kNoSocket);
  EXPECT_EQ(gClients[0].storeCount, 0);
  EXPECT_EQ(gListenSocket, plat::kNoSocket);
  uint8_t b;
  EXPECT_EQ(ReadAll(peer, 1).size(), 0u);
  // ReadAll also comes back empty when it merely times out, so this read tells a closed stream, 0,
  // from a silent one.
  EXPECT_EQ(plat::ReceiveBytes(peer, &b, 1), 0);
  plat::SocketHandle again = plat::OpenTcpSocket(), againUdp = plat::OpenUdpSocket();
  // Binding the same addresses again proves that the shutdown released both ports.
  EXPECT_TRUE(plat::BindSocket(again, tcp));
  EXPECT_TRUE(plat::BindSocket(againUdp, udp));
  plat::CloseSocket(again);
  plat::CloseSocket(againUdp);
  plat::CloseSocket(peer);
}

TEST_F(Transport, TheGuestsUdpSocketSendsToTheHostAndTheHostsToItsClients) {
  plat::SocketHandle host = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(host, {kLoopback, 0}));
  plat::NetAddress hostAddress;
  plat::LocalAddress(host, &hostAddress);
  EXPECT_EQ(UDPConnect("127.0.0.1", "no-such-service-name"), 0);
  EXPECT_TRUE(Contains(reports_.messages, "UDPConnect : connect failed"));
  ASSERT_EQ(UDPConnect("127.0.0.1", std::to_string(hostAddress.port).c_str()), 1);
  // A datagram to the host is stamped with the game clock, so the odd value 4321 can only have
  // come from here.
  gGameClock.gameTimeMs = 4321;
  const uint8_t probe[3] = {7, 8, 9};
  EXPECT_EQ(SendUdpToHost(probe, 3), 3);
  EXPECT_EQ(gLastUdpSendMs, 4321u);
  uint8_t got[8];
  plat::NetAddress guest;
  int32_t r = -1;
  for (int i = 0; i < 200 && r < 0; ++i) r = plat::ReceiveDatagram(host, got, sizeof got, &guest), Pause();
  EXPECT_EQ(r, 3);

  // Back the other way, to the address the guest's datagrams came from.
  std::swap(host, gUdpSocket);
  NetClient record;
  // After the swap gUdpSocket is the host's socket and `host` the guest's, so the send leaves as
  // the host and the read below is at the guest's end.
  record.udpPeer = guest;
  EXPECT_EQ(SendUdpToClient(record, 4, probe, 2), 2);
  r = -1;
  for (int i = 0; i < 200 && r < 0; ++i) r = plat::ReceiveDatagram(host, got, sizeof got, nullptr), Pause();
  EXPECT_EQ(r, 2);
  plat::CloseSocket(host);
  plat::CloseSocket(gUdpSocket);
  // The socket is already closed, so its handle must not be left for the shutdown in TearDown to
  // close again.
  gUdpSocket = plat::kNoSocket;
}

TEST_F(Transport, HandshakeLayouts) {
  gMasterUserId = 0x01020304;
  gMasterSession[0] = 0x0506;
  gMasterSession[1] = 0x0708;
  std::snprintf(gMasterUserName, sizeof gMasterUserName, "driver");
  uint8_t out[52];
  const uint8_t head[8] = {2, 5, 'X', 36, 29, 3, 0x36, 0x4E};  // 20022 = 0x4E36
  ASSERT_EQ(BuildHandshake(kHandshakeJoinWithPassword, 0xA1B2C3D4, 0, "", out), 20);
  EXPECT_EQ(0, std::memcmp(out, head, 8));
  // Numbers go low byte first: D4 C3 B2 A1 is the value passed in, 4 3 2 1 is gMasterUserId, then
  // 6 5 and 8 7 are the two halves of gMasterSession.
  const uint8_t tail[12] = {0xD4, 0xC3, 0xB2, 0xA1, 4, 3, 2, 1, 6, 5, 8, 7};
  EXPECT_EQ(0, std::memcmp(out + 8, tail, 12));
  ASSERT_EQ(BuildHandshake(kHandshakeJoin, 0xA1B2C3D4, 0, "", out), 20);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[8] | out[9] | out[10] | out[11], 0);  // the value only with kind 3
  EXPECT_EQ(BuildHandshake(kHandshakePing, 0, 0, "", out), 12);
  EXPECT_EQ(BuildHandshake(kHandshakeNameRequest, 0, 0, "", out), 12);

  ASSERT_EQ(BuildHandshake(kHandshakeLocalGuest, 0, 0x1234, "secret", out), 52);
  EXPECT_STREQ(reinterpret_cast<const char*>(out + 12), "driver");
  EXPECT_EQ(out[46] | out[47] << 8, 0x1234);
  // The top byte is widened before the shift, because moving a set high bit into an int's sign bit
  // would spoil the value.
  const uint32_t crc = out[48] | out[49] << 8 | out[50] << 16 | static_cast<uint32_t>(out[51]) << 24;
  // The checksum starts from the value sent at bytes 46 and 47 and then runs over the password, so
  // the same password gives another proof when that value changes.
  EXPECT_EQ(crc, CrcAddString(0x1234, "secret"));
  ASSERT_EQ(BuildHandshake(kHandshakeLocalGuest, 0, 0x1234, "", out), 52);
  // Without a password the value 0x1234 is left out too, not just the proof.
  for (int i = 36; i < 52; ++i) EXPECT_EQ(out[i], 0) << i;

  // Without a stream to the host nothing is sent.
  EXPECT_EQ(SendHandshake(kHandshakeJoin, 0), 0);
}

// Waits for a connect worker to give its slot back.
ConnectSlot WaitForSlot(int32_t slot) {
  // Polls copies of the slot for about three seconds. A freed slot keeps its progress and error,
  // so callers can read the outcome afterwards; on a timeout the last copy is returned and their
  // checks fail on it.
  for (int i = 0; i < 600; ++i) {
    const ConnectSlot s = ReadConnectSlot(slot);
    if (s.use == kSlotFree) return s;
    Pause();
  }
  return ReadConnectSlot(slot);
}

TEST_F(Transport, AConnectWorkerOpensClientZeroAndSendsTheHandshake) {
  ASSERT_EQ(NetInit(false, nullptr), 1);
  EXPECT_EQ(gIsHost, 0);
  Listener host;
  std::snprintf(gConfig.serverPass, sizeof gConfig.serverPass, "hunter2");
  const int32_t slot = FindFreeConnectSlot();
  ASSERT_EQ(slot, 0);
  ASSERT_EQ(StartConnectThread(slot, "127.0.0.1", host.Port().c_str(), 0, true, kHandshakeLocalGuest, 0), 1);
  const ConnectSlot done = WaitForSlot(slot);
  EXPECT_EQ(done.progress, kConnectFinished);
  EXPECT_EQ(done.error, 0);
  EXPECT_EQ(LockedClientCount(), 1);
  EXPECT_STREQ(gClients[0].addressText, "127.0.0.1");
  // The worker finished before this accept; the system had queued the connection and its bytes.
  plat::SocketHandle peer = host.Accept();
  const std::vector<uint8_t> got = ReadAll(peer, 53);
  ASSERT_EQ(got.size(), 53u);
  EXPECT_EQ(got[0], 52);
  // The stream carries a length byte, 52, before the 52 bytes of the handshake, so the kind at
  // byte 5 of the layout arrives at byte 6.
  EXPECT_EQ(got[6], kHandshakeLocalGuest);
  // The password and its proof appear in no message.
  for (const std::string& line : reports_.messages) EXPECT_EQ(line.find("hunter2"), std::string::npos);
  // gConfig outlives the test, and a password left in it could end up in a later handshake.
  std::memset(gConfig.serverPass, 0, sizeof gConfig.serverPass);
  plat::CloseSocket(peer);

  // A name that cannot be resolved gives error 4 and its text.
  const int32_t second = FindFreeConnectSlot();
  ASSERT_EQ(StartConnectThread(second, "127.0.0.1", "no-such-service-name", 1, false, 0, 0), 1);
  EXPECT_EQ(WaitForSlot(second).error, kConnectResolveFailed);
  ShowConnectError(nullptr, second);
  EXPECT_TRUE(Contains(reports_.boxes, "ClientConnect : Cannot resolve address"));
  EXPECT_EQ(LockedClientCount(), 1);
}

TEST_F(Transport, ACancelledConnectSlotLeavesNoClient) {
  ASSERT_EQ(NetInit(false, nullptr), 1);
  // A host whose queue is full drops the connect, so the worker is still
  // waiting when the slot is cancelled.
  Listener host(0);
  std::vector<plat::SocketHandle> queued;
  for (int i = 0; i < 4; ++i) {
    queued.push_back(plat::OpenTcpSocket());
    // The results are ignored on purpose: the first attempts fill the queue and the rest may time
    // out after 50 ms.
    plat::ConnectTcp(queued.back(), host.address, 50);
  }
  const int32_t slot = FindFreeConnectSlot();
  ASSERT_EQ(StartConnectThread(slot, "127.0.0.1", host.Port().c_str(), 0, true, kHandshakeJoin, 0), 1);
  CancelConnectSlot(slot);
  const ConnectSlot done = WaitForSlot(slot);
  EXPECT_EQ(done.use, kSlotFree);
  EXPECT_EQ(done.error, 0);
  // A cancelled slot ends with error 0, just like a successful one, so only progress tells the two
  // apart.
  EXPECT_NE(done.progress, kConnectFinished);
  // Let the host take everything waiting: the worker's attempt is gone.
  for (int i = 0; i < 40; ++i) {
    const plat::SocketHandle s = plat::AcceptSocket(host.socket, nullptr);
    // Streams taken here join the list so that the last loop closes them with the others.
    if (s != plat::kNoSocket) queued.push_back(s);
    Pause();
  }
  EXPECT_EQ(LockedClientCount(), 0);
  EXPECT_EQ(gClients[0].socket, plat::kNoSocket);
  for (plat::SocketHandle q : queued) plat::CloseSocket(q);
}

TEST_F(Transport, RemovingAClientMovesTheOnesAboveDown) {
  gClientCount = 3;
  // The ids are 10, 11 and 12. Removing index 1 takes away 11, so 12 is found at index 1 instead
  // of 2 and looking for 11 gives -1.
  for (int i = 0; i < 3; ++i) gClients[i].connectionIndex = static_cast<uint8_t>(10 + i);
  EXPECT_EQ(FindClientById(12), 2);
  RemoveClient(1);
  EXPECT_EQ(gClientCount, 2);
  EXPECT_EQ(FindClientById(12), 1);
  EXPECT_EQ(FindClientById(11), -1);
  gJoinerState = 2;
  EXPECT_EQ(SettledConnectionCount(), 1);
  // The fixture does not reset this one itself, so the test puts it back.
  gJoinerState = JS_NONE;
}

}  // namespace
