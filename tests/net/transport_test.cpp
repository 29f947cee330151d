// The game-packet transport with fake clients: each client's socket is one
// end of a socket pair whose other end the test reads and writes. The
// processors are replaced by a recorder that notes every packet that passed
// the gate with the step (session clock) and the connection it came from.
// Packet 30 (4 bytes, anyone's) is the stream packet, 44 the immediate one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/frame.h"
#include "net/connections.h"
#include "net/transport.h"
#include "services/session.h"
#include "support/installed.h"
#include "support/recording_reports.h"

namespace {

struct Applied {
  uint32_t step;
  int32_t connection;
  std::vector<uint8_t> bytes;
  bool operator==(const Applied&) const = default;
};

class RecordingProcessors final : public testsupport::Installed<PacketProcessorProvider, NullPacketProcessors> {
 public:
  int32_t ProcessGamePacket(const uint8_t* p, int32_t n, int32_t c) override {
    immediate.push_back({gFramesDone, c, {p, p + n}});
    return 1;
  }
  int32_t ProcessSessionPacket(const uint8_t* p, int32_t n, int32_t c) override {
    session.push_back({gFramesDone, c, {p, p + n}});
    return 1;
  }
  // The participants' player ids (each on the host's connection).
  int32_t PlayerConnection(int32_t playerId) override {
    for (int32_t id : playerIds)
      if (id == playerId) return 0;
    return -1;
  }
  std::vector<Applied> immediate, session;
  std::vector<int32_t> playerIds;
};

class RecordingPositions final : public testsupport::Installed<PositionBatchProvider, NullPositionBatches> {
 public:
  void TakePositionPacket(int32_t c, const uint8_t* p) override { taken.push_back({0, c, {p, p + 68}}); }
  bool TakeDatagram(const uint8_t* p, int32_t n, const plat::NetAddress&) override {
    datagrams.emplace_back(p, p + n);
    return datagrams.size() < 3;
  }
  std::vector<Applied> taken;
  std::vector<std::vector<uint8_t>> datagrams;
};

std::vector<uint8_t> Packet(uint8_t type, size_t length, uint8_t fill = 0) {
  std::vector<uint8_t> p(length, fill);
  p[0] = type;
  return p;
}

// A frame block message body: kind 0, stamp, lag there, packets.
std::vector<uint8_t> Block(uint16_t stamp, const std::vector<std::vector<uint8_t>>& packets, uint16_t lagThere = 0) {
  std::vector<uint8_t> b = {0, static_cast<uint8_t>(stamp), static_cast<uint8_t>(stamp >> 8),
                            static_cast<uint8_t>(lagThere), static_cast<uint8_t>(lagThere >> 8)};
  for (const auto& p : packets) {
    b.push_back(static_cast<uint8_t>(p.size()));
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

void Receive(int32_t connection, const std::vector<uint8_t>& body) {
  HostReceiveTcp(connection, static_cast<int32_t>(body.size()), body.data());
}

class FrameTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {gMultiplayerOn, gIsHost, gGameClock.gameTimeMs};
    ResetMultiplayerSession(1, 0);
  }
  void TearDown() override {
    for (int fd : peers_) ::close(fd);
    {
      std::lock_guard<std::mutex> lock(gNetLock);
      CloseAllClients();
    }
    Provider<NetworkProvider>::Install(nullptr);
    gMultiplayerOn = saved_.multiplayer;
    gIsHost = saved_.host;
    ResetMultiplayerSession(1, 0);
    gGameClock.gameTimeMs = saved_.time;
  }

  // A host with `guests` connections (ids 10, 11, ...), each on a client
  // whose other end the test holds.
  void Host(int32_t guests) {
    gMultiplayerOn = 1;
    gIsHost = 1;
    ResetMultiplayerSession(1 + guests, 0);
    for (int32_t k = 1; k <= guests; ++k) AddClient(k, static_cast<uint8_t>(9 + k));
    for (int32_t k = 0; k <= guests; ++k) gConnections[k].numberToForward = static_cast<uint8_t>(gClientCount);
  }
  // A guest (own index `own`) of a host at client 0; connection k has id 10 + k - 1 (the host 0).
  void Guest(int32_t connections, int32_t own) {
    gMultiplayerOn = 1;
    gIsHost = 0;
    ResetMultiplayerSession(connections, own);
    for (int32_t k = 1; k < connections; ++k) gConnections[k].id = static_cast<uint8_t>(9 + k);
    AddClient(0, 0);
  }
  int AddClient(int32_t connection, uint8_t id) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    NetClient& c = gClients[gClientCount];
    c = NetClient{};
    c.socket = fds[0];
    c.active = 1;
    c.connectionIndex = static_cast<uint8_t>(connection);
    gConnections[connection].id = id;
    {
      std::lock_guard<std::mutex> lock(gNetLock);
      ++gClientCount;
    }
    peers_.push_back(fds[1]);
    return fds[1];
  }
  // The messages (bodies) waiting at the peer end of client i.
  std::vector<std::vector<uint8_t>> Sent(int32_t client) {
    std::vector<uint8_t> bytes(65536);
    const ssize_t got = ::recv(peers_[static_cast<size_t>(client)], bytes.data(), bytes.size(), MSG_DONTWAIT);
    std::vector<std::vector<uint8_t>> out;
    for (ssize_t at = 0; at < got;) {
      const int n = bytes[static_cast<size_t>(at)];
      out.emplace_back(bytes.begin() + at + 1, bytes.begin() + at + 1 + n);
      at += n + 1;
    }
    return out;
  }
  // One frame of the online loop at the given game time.
  void OnlineFrame(uint32_t timeMs) {
    gGameClock.gameTimeMs = timeMs;
    NetworkFrame(0);
    while (static_cast<int64_t>(gFramesDone) < static_cast<int64_t>(gSessionFrame) - gFrameDelay &&
           AllConnectionsAhead())
      MultiplayerStep();
  }
  bool Said(const std::string& line) const {
    return std::find(reports_.messages.begin(), reports_.messages.end(), line) != reports_.messages.end();
  }

  RecordingProcessors processors_;
  RecordingPositions positions_;
  testsupport::RecordingReports reports_;
  std::vector<int> peers_;
  struct {
    int32_t multiplayer, host;
    uint32_t time;
  } saved_{};
};

// Single play as the session frame runs it offline: each frame counts the
// frame, flushes when behind and steps.
TEST_F(FrameTransport, SinglePlayAppliesAQueuedPacketAtTheNextStep) {
  const auto frame = [] {
    ++gSessionFrame;
    if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
    MultiplayerStep();
  };
  for (int i = 0; i < 5; ++i) frame();
  const uint32_t queuedAt = gFramesDone - 1;  // the step whose physics frame queues
  const auto p = Packet(30, 4, 7), wrongLength = Packet(30, 6, 7);
  QueueGamePacket(p.data(), 4);
  QueueGamePacket(wrongLength.data(), 6);  // stopped by the gate
  EXPECT_EQ(RingBytesUsed(0), 0);
  frame();
  frame();
  ASSERT_EQ(processors_.session.size(), 1u);
  EXPECT_EQ(processors_.session[0], (Applied{queuedAt + 1, 0, p}));
  // No clients: nothing else ever left, and the ring is empty again.
  EXPECT_EQ(RingBytesUsed(0), 0);

  // A copy whose session was never reset (no connection counted) still
  // takes its own ring's blocks: a long session never fills it.
  gConnectionCount = 0;
  reports_.messages.clear();
  for (int i = 0; i < 5000; ++i) frame();
  EXPECT_EQ(RingBytesUsed(0), 0);
  EXPECT_TRUE(reports_.messages.empty());
}

TEST_F(FrameTransport, WithALeadOf50APacketIsAppliedFiftyStepsLater) {
  gMultiplayerOn = 1;
  const uint32_t start = 1000000;
  gGameClock.gameTimeMs = start;
  ResetMultiplayerSession(1, 0);
  gPacketLead = 50;
  for (uint32_t f = 1; f <= 20; ++f) OnlineFrame(start + 10 * f);
  const uint32_t queuedAt = gFramesDone;
  const auto p = Packet(30, 4, 3);
  QueueGamePacket(p.data(), 4);
  for (uint32_t f = 21; f <= 100; ++f) OnlineFrame(start + 10 * f);
  ASSERT_EQ(processors_.session.size(), 1u);
  EXPECT_EQ(processors_.session[0].step, queuedAt + 50);
  // The host alone steps only to the frame it has blocks for.
  EXPECT_EQ(gFramesDone, 100u);
  EXPECT_EQ(gFlushedFrame, 150u);
}

// With a guest the session steps only while every connection that is not
// leaving has its block: the guest's first block, received by the frame's
// poll, lets it run on.
TEST_F(FrameTransport, AStepWaitsForEveryConnectionsBlock) {
  const uint32_t start = 2000000;
  gGameClock.gameTimeMs = start;
  Host(1);
  gPacketLead = 50;
  for (uint32_t f = 1; f <= 10; ++f) OnlineFrame(start + 10 * f);
  EXPECT_EQ(gFramesDone, 0u);
  EXPECT_EQ(Sent(0).size(), 10u);  // a block a frame all the same

  const auto p = Packet(30, 4, 6);
  auto message = Block(10, {p});
  message.insert(message.begin(), static_cast<uint8_t>(message.size()));
  ASSERT_EQ(::send(peers_[0], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  OnlineFrame(start + 110);
  EXPECT_EQ(gFramesDone, 11u);
  EXPECT_EQ(gConnections[1].nextStep, 60u);
  const std::vector<Applied> fromGuest = {{0, 1, p}};
  EXPECT_EQ(processors_.session, fromGuest);

  // A leaving connection is not waited for.
  for (uint32_t f = 12; f <= 80; ++f) OnlineFrame(start + 10 * f);
  EXPECT_EQ(gFramesDone, 60u);
  gConnections[1].leaving = 1;
  OnlineFrame(start + 810);
  EXPECT_EQ(gFramesDone, 81u);
}

TEST_F(FrameTransport, QueueFlushesEarlyAndRefusesPastTheBacklog) {
  // 246 bytes fill an empty block to 253; one byte more sends it first.
  const auto big = Packet(30, 246);
  QueueGamePacket(big.data(), 246);
  EXPECT_EQ(gOutgoingUsed, 253);
  EXPECT_EQ(RingBytesUsed(0), 0);
  const auto small = Packet(30, 4);
  QueueGamePacket(small.data(), 4);
  EXPECT_EQ(gOutgoingUsed, 6 + 5);
  EXPECT_EQ(RingBytesUsed(0), 1 + 247);
  const auto tooLong = Packet(30, 247);
  QueueGamePacket(tooLong.data(), 247);
  EXPECT_EQ(gOutgoingUsed, 6 + 5);

  // The own ring's bytes and the block count against 2048.
  while (RingBytesUsed(0) + gOutgoingUsed + 248 < 2048) {
    QueueGamePacket(big.data(), 246);
    FlushGamePackets(0);
  }
  const int32_t room = 2048 - RingBytesUsed(0) - gOutgoingUsed - 1;  // n + 1 reaching 2048 is full
  EXPECT_FALSE(SendBacklogFull(room - 1));
  EXPECT_TRUE(SendBacklogFull(room));
  EXPECT_EQ(QueueGamePacketIfRoom(big.data(), room), 0);
  EXPECT_TRUE(Said("Avoiding buffer overflow"));
  EXPECT_EQ(QueueGamePacketIfRoom(small.data(), 4), 1);
}

TEST_F(FrameTransport, RingStepsFollowTheStamps) {
  Guest(2, 1);
  const auto a = Packet(30, 4, 1), b = Packet(30, 4, 2), c = Packet(30, 4, 3);
  // The first block fixes the ring's base: stamp 100, D 0.
  Receive(0, Block(100, {a}));
  EXPECT_EQ(gConnections[0].firstStamp, 100u);
  EXPECT_EQ(gConnections[0].nextStep, 101u);
  // A block stamped S on a ring at S - 3 is stored at S - 3 followed by two
  // empty steps; the next one then goes to step S.
  gConnections[0].nextStep = 101;
  Receive(0, Block(104, {b}));
  EXPECT_EQ(gConnections[0].nextStep, 104u);
  Receive(0, Block(105, {c}));
  EXPECT_EQ(gConnections[0].nextStep, 105u);

  gFramesDone = 100;
  while (gFramesDone < 105) MultiplayerStep();
  const std::vector<Applied> expected = {{100, 0, a}, {101, 0, b}, {104, 0, c}};
  EXPECT_EQ(processors_.session, expected);

  // A block for a step already applied is dropped but still advances the ring.
  gConnections[0].nextStep = 103;
  const int32_t before = RingBytesUsed(0);
  Receive(0, Block(104, {a}));
  EXPECT_EQ(RingBytesUsed(0), before);
  EXPECT_EQ(gConnections[0].nextStep, 104u);
}

TEST_F(FrameTransport, RingOverflowLosesTheBlockAndKeepsTheRing) {
  Host(1);
  // Blocks of 49 packets, 246 bytes each in the ring: 16 take 3936 bytes.
  const auto full = [](uint16_t stamp, uint8_t fill) {
    return Block(stamp, std::vector<std::vector<uint8_t>>(49, Packet(30, 4, fill)));
  };
  for (int i = 0; i < 16; ++i) Receive(1, full(static_cast<uint16_t>(i), static_cast<uint8_t>(i)));
  EXPECT_EQ(RingBytesUsed(1), 16 * 246);
  const uint32_t write = gConnections[1].ringWrite, next = gConnections[1].nextStep;
  Receive(1, full(16, 16));
  EXPECT_TRUE(Said("STORE : OVERFLOW - "));
  EXPECT_EQ(gConnections[1].ringWrite, write);
  EXPECT_EQ(gConnections[1].nextStep, next);
  EXPECT_TRUE(gClients[0].fatal);
  // What was stored comes back whole and in order.
  while (gFramesDone < next) MultiplayerStep();
  ASSERT_EQ(processors_.session.size(), 16u * 49u);
  for (size_t i = 0; i < processors_.session.size(); ++i) ASSERT_EQ(processors_.session[i].bytes[1], i / 49);

  // A ring filled to its last byte by empty steps reports BLANK.
  ResetMultiplayerSession(2, 0);
  for (int i = 0; i < kPacketRingBytes - 2; ++i) ASSERT_TRUE(RingWriteEmpty(1));
  EXPECT_TRUE(RingWriteEmpty(1));
  EXPECT_FALSE(RingWriteEmpty(1));
  EXPECT_TRUE(Said("BLANK : OVERFLOW - "));
  EXPECT_EQ(RingFree(1), 0);
}

TEST_F(FrameTransport, HostSendsItsBlocksAndRelaysEachGuestsToTheOthers) {
  Host(3);
  gSessionFrame = 7;
  gConnections[2].lagHere = 5;
  gConnections[3].leaving = 1;
  const auto p = Packet(30, 4, 9);
  QueueGamePacket(p.data(), 4);
  FlushGamePackets(0);
  const std::vector<uint8_t> toGuest2 = {0, 7, 0, 5, 0, 4, 30, 9, 9, 9};
  EXPECT_EQ(Sent(1), (std::vector<std::vector<uint8_t>>{toGuest2}));
  EXPECT_TRUE(Sent(2).empty());  // leaving
  ASSERT_EQ(Sent(0).size(), 1u);

  // Guest 1's block goes to guest 2 as forwarded from id 10, and into ring 1.
  const auto block = Block(3, {p}, 2);
  Receive(1, block);
  std::vector<uint8_t> forwarded = {2, 10};
  forwarded.insert(forwarded.end(), block.begin(), block.end());
  EXPECT_EQ(Sent(1), (std::vector<std::vector<uint8_t>>{forwarded}));
  EXPECT_TRUE(Sent(0).empty());
  EXPECT_TRUE(Sent(2).empty());
  EXPECT_EQ(gConnections[1].lagThere, 2);
  EXPECT_EQ(gConnections[1].lagHere, 4);
  EXPECT_EQ(RingBytesUsed(1), 1 + 5);
}

TEST_F(FrameTransport, HostForwardsToATarget) {
  Host(2);
  const std::vector<uint8_t> ask = {2, 11, 1, 44, 1, 2};  // guest 1 to id 11: immediate 44
  Receive(1, ask);
  EXPECT_EQ(Sent(1), (std::vector<std::vector<uint8_t>>{{2, 10, 1, 44, 1, 2}}));

  // To a leaving target: the sender is reminded with packet 25.
  gConnections[2].leaving = 1;
  Receive(1, ask);
  EXPECT_TRUE(Sent(1).empty());
  EXPECT_EQ(Sent(0), (std::vector<std::vector<uint8_t>>{{1, 25, 11, 0, 0}}));

  const struct {
    std::vector<uint8_t> body;
    const char* said;
  } refused[] = {
      {{2, 77, 1, 44}, "No guest with UCID 77"},
      {{2, 11, 3, 0}, "Unknown packet type"},
      {{2, 11}, "Unknown packet type"},
  };
  for (const auto& r : refused) {
    reports_.messages.clear();
    Receive(1, r.body);
    EXPECT_TRUE(Said(r.said)) << r.said;
    EXPECT_TRUE(Sent(0).empty() && Sent(1).empty());
  }
}

TEST_F(FrameTransport, GuestTakesForwardedMessagesAsFromTheirOrigin) {
  Guest(3, 1);
  const auto p = Packet(30, 4, 5);
  std::vector<uint8_t> fromGuest2 = {2, 11};
  const auto block = Block(1, {p});
  fromGuest2.insert(fromGuest2.end(), block.begin(), block.end());
  Receive(0, fromGuest2);
  Receive(0, {2, 11, 1, 44, 1, 0, 0});
  EXPECT_EQ(processors_.immediate, (std::vector<Applied>{{0, 2, {44, 1, 0, 0}}}));
  MultiplayerStep();
  EXPECT_EQ(processors_.session, (std::vector<Applied>{{0, 2, p}}));

  Receive(0, {2, 99, 1, 44});
  EXPECT_TRUE(Said("Packet for unknown connection"));
  reports_.messages.clear();
  Receive(0, {2, 11, 3, 0});  // a forwarded position batch
  EXPECT_TRUE(Said("Unknown packet type"));
}

TEST_F(FrameTransport, BadMessagesAreRefused) {
  Host(2);
  std::vector<uint8_t> batch(1 + 136, 0);
  batch[0] = 3;
  Receive(2, batch);
  EXPECT_EQ(positions_.taken.size(), 2u);
  batch.resize(1 + 100);
  Receive(2, batch);
  EXPECT_EQ(positions_.taken.size(), 2u);
  Receive(9, {1, 44});
  EXPECT_TRUE(Said("Player number out of bounds"));
  Receive(1, {9});
  EXPECT_TRUE(Said("Unknown packet type"));

  // Frame blocks whose entries do not end at the block's end reject their origin.
  const std::vector<std::vector<uint8_t>> bad = {{0, 1, 0, 0}, {0, 1, 0, 0, 0, 3, 30, 1}, {0, 1, 0, 0, 0, 0, 2}};
  for (const auto& body : bad) {
    gClients[0].fatal = 0;
    reports_.messages.clear();
    Receive(1, body);
    EXPECT_TRUE(Said("Invalid (0) - rejecting (1)"));
    EXPECT_EQ(RingBytesUsed(1), 0);
    EXPECT_TRUE(Sent(1).empty());  // nothing relayed
  }
  EXPECT_TRUE(FrameBlockWellFormed(Block(1, {{30, 1}, {30}}).data(), 5 + 3 + 2));
}

// A host and a guest in one process, one after the other, at the two ends
// of one socket pair: the host's block reaches the guest's ring and is
// applied at its step; the guest's packet to the host reaches the host's
// immediate processor.
TEST_F(FrameTransport, HostAndGuestPassPacketsBothWays) {
  Host(1);
  gPacketLead = 50;
  gSessionFrame = 20;
  const auto p = Packet(30, 4, 1);
  QueueGamePacket(p.data(), 4);
  FlushGamePackets(0);
  const int hostEnd = gClients[0].socket, guestEnd = peers_[0];
  gClients[0].socket = plat::kNoSocket;
  peers_.clear();

  // The guest (own index 1, id 10) on the other end.
  gIsHost = 0;
  ResetMultiplayerSession(2, 1);
  gPacketLead = 50;
  gConnections[1].id = 10;
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    CloseAllClients();
    gClients[0].socket = guestEnd;
    gClients[0].active = 1;
    gClientCount = 1;
  }
  PollClients(HostReceiveTcp);
  EXPECT_EQ(gConnections[0].nextStep, 20u + 50u);
  while (processors_.session.empty() && gFramesDone < 100) MultiplayerStep();
  EXPECT_EQ(processors_.session, (std::vector<Applied>{{0, 0, p}}));
  const auto q = Packet(44, 4, 2);
  SendToHost(q.data(), 4);
  EXPECT_TRUE(processors_.immediate.empty());

  // The host again, its client on the first end.
  gIsHost = 1;
  ResetMultiplayerSession(2, 0);
  {
    std::lock_guard<std::mutex> lock(gNetLock);
    gClients[0].socket = plat::kNoSocket;
    CloseAllClients();
  }
  peers_.push_back(guestEnd);
  gClients[0].socket = hostEnd;
  gClients[0].active = 1;
  gClients[0].connectionIndex = 1;
  gClientCount = 1;
  PollClients(HostReceiveTcp);
  EXPECT_EQ(processors_.immediate, (std::vector<Applied>{{0, 1, q}}));
}

// The frame's UDP poll hands each waiting datagram to the positions
// provider, the empty keep-alive too, until the provider says stop.
TEST_F(FrameTransport, TheFramesUdpPollTakesDatagramsUntilTold) {
  constexpr uint32_t kLoopback = 0x7F000001u;
  gUdpSocket = plat::OpenUdpSocket();
  ASSERT_TRUE(plat::BindSocket(gUdpSocket, {kLoopback, 0}));
  plat::NetAddress address;
  ASSERT_TRUE(plat::LocalAddress(gUdpSocket, &address));
  const plat::SocketHandle sender = plat::OpenUdpSocket();
  const std::vector<uint8_t> sizes = {68, 0, 4, 136};
  const uint8_t bytes[136] = {};
  for (uint8_t n : sizes) ASSERT_EQ(plat::SendDatagram(sender, bytes, n, address), n);
  for (int i = 0; i < 200 && !plat::PollSocket(gUdpSocket).read; ++i) ::usleep(1000);
  ::usleep(20000);  // the rest of them on their way
  PollUdp();
  ASSERT_EQ(positions_.datagrams.size(), 3u);
  EXPECT_EQ(positions_.datagrams[1].size(), 0u);
  PollUdp();
  ASSERT_EQ(positions_.datagrams.size(), 4u);
  EXPECT_EQ(positions_.datagrams[3].size(), 136u);
  plat::CloseSocket(sender);
  plat::CloseSocket(gUdpSocket);
  gUdpSocket = plat::kNoSocket;
}

// An exit while hosting holds the views; the next session starts unheld.
TEST_F(FrameTransport, ANewSessionClearsTheHold) {
  gNetHoldWord = 1;
  gNetHoldFlag = 1;
  ResetMultiplayerSession(1, 0);
  EXPECT_EQ(gNetHoldWord, 0);
  EXPECT_EQ(gNetHoldFlag, 0);
}

TEST_F(FrameTransport, NewIdsSkipRecentlyUsedOnes) {
  Host(0);
  RecordingProcessors participants;
  EXPECT_EQ(NewConnectionId(), 1);
  EXPECT_EQ(NewConnectionId(), 2);  // 1 is recent
  ResetMultiplayerSession(1, 0);
  for (int i = 0; i < 2; ++i) PushRecentId(i + 1);
  EXPECT_EQ(NewConnectionId(), 3);
  participants.playerIds = {4};
  EXPECT_EQ(NewConnectionId(), 5);
}

}  // namespace
