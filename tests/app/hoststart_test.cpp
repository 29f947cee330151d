// The command line's host start in this process: the network up as host,
// multiplayer on with the hosted lead, the session stepping alone frame by
// frame, and everything undone at the stop.
#include "app/hoststart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/config.h"
#include "base/frame.h"
#include "base/provider.h"
#include "base/runstate.h"
#include "net/connections.h"
#include "net/transport.h"
#include "race/gamepackets.h"
#include "platform/sockets.h"
#include "net/network.h"
#include "services/session.h"
#include "support/recording_reports.h"
#include "support/test_support.h"

namespace {

// The session packets the host's steps apply, with their step.
struct Applied final : CarCaseProcessors {
  // Copies the bytes into the record, so the test can compare them many frames later without
  // relying on the caller's buffer. gFramesDone is read during the call, which is how the test
  // learns the step a packet came out on.
  int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) override {
    packets.push_back({gFramesDone, std::vector<uint8_t>(packet, packet + length), connection});
    return 1;
  }
  struct Packet {
    uint32_t step;
    std::vector<uint8_t> bytes;
    int32_t connection;
  };
  std::vector<Packet> packets;
};

class HostStart : public ::testing::Test {
 protected:
  void SetUp() override {
    Provider<PacketProcessorProvider>::Install(&applied_);
    gRunMode = RunMode::kInvisible;
    std::snprintf(gConfig.gameIp, sizeof gConfig.gameIp, "127.0.0.1");
    // A starting value; both tests write a port of their own over it before they start the host.
    std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "0");
    gGameClock.gameTimeMs = 1000;
  }
  void TearDown() override {
    // Stops a host that a failed assertion left running; after the listening test it is a second
    // stop in a row. applied_ dies with the fixture, so the null processor has to replace it
    // below.
    StopLeastHost();
    ResetMultiplayerSession(1, 0);
    Provider<PacketProcessorProvider>::Install(&Provider<PacketProcessorProvider>::Null());
    Provider<NetworkProvider>::Install(&Provider<NetworkProvider>::Null());
    gRunMode = RunMode::kInteractive;
  }
  void RunFrames(int n) {
    for (int frame = 0; frame < n; ++frame) {
      // Each frame moves the game time by 10 ms and the test counts on one step for each: 20
      // frames leave gFramesDone at 20.
      gGameClock.gameTimeMs += 10;
      LeastHostFrame();
    }
  }
  testsupport::RecordingReports reports_;
  Applied applied_;
};

TEST_F(HostStart, TheHostListensAndStepsItsSessionAloneUntilItStops) {
  const uint16_t port = testsupport::FreeLoopbackPort();
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%u", port);
  ASSERT_TRUE(StartLeastHost(nullptr));
  EXPECT_EQ(gMultiplayerOn, 1);
  EXPECT_EQ(gIsHost, 1);
  EXPECT_EQ(gConnectionCount, 1);
  EXPECT_EQ(gOwnConnection, 0);
  EXPECT_EQ(gPacketLead, 50u);
  plat::NetAddress tcp, udp;
  ASSERT_TRUE(plat::LocalAddress(gListenSocket, &tcp));
  ASSERT_TRUE(plat::LocalAddress(gUdpSocket, &udp));
  EXPECT_EQ(tcp.port, port);
  EXPECT_EQ(udp.port, port);
  const plat::SocketHandle listening = gListenSocket;
  EXPECT_TRUE(StartLeastHost(nullptr));  // a second start keeps the running host
  EXPECT_EQ(gListenSocket, listening);

  // A frame a step; a packet queued by the host comes back through its own
  // ring 50 steps on.
  RunFrames(20);
  EXPECT_EQ(gFramesDone, 20u);
  const uint8_t rate[4] = {13, 3, 0, 0};
  QueueGamePacket(rate, 4);
  // Queued after step 20 with a lead of 50, the packet is due at step 70. Running on to step 100
  // would also show a second delivery.
  RunFrames(80);
  EXPECT_EQ(gFramesDone, 100u);
  ASSERT_EQ(applied_.packets.size(), 1u);
  EXPECT_EQ(applied_.packets[0].step, 70u);
  EXPECT_EQ(applied_.packets[0].bytes, std::vector<uint8_t>(rate, rate + 4));
  EXPECT_EQ(applied_.packets[0].connection, 0);

  StopLeastHost();
  EXPECT_EQ(gMultiplayerOn, 0);
  EXPECT_EQ(gNetInitialised, 0);
  EXPECT_EQ(gListenSocket, plat::kNoSocket);
  // Binding fresh sockets to the addresses read before the stop shows that both the TCP and the
  // UDP port were given up.
  const plat::SocketHandle again = plat::OpenTcpSocket(), againUdp = plat::OpenUdpSocket();
  EXPECT_TRUE(plat::BindSocket(again, tcp));
  EXPECT_TRUE(plat::BindSocket(againUdp, udp));
  plat::CloseSocket(again);
  plat::CloseSocket(againUdp);
  // Stopped, a frame does nothing.
  RunFrames(10);
  // RunFrames still moves the clock, so the unchanged count shows that the frame call itself is
  // idle.
  EXPECT_EQ(gFramesDone, 100u);
}

TEST_F(HostStart, AHostThatCannotListenStaysOff) {
  const plat::SocketHandle taken = plat::OpenTcpSocket();
  // Port 0 has the system pick a free port, and LocalAddress then writes the picked one into at.
  // The socket stays listening through the start, so the host's bind to the same port fails.
  plat::NetAddress at{0x7F000001u, 0};
  ASSERT_TRUE(plat::BindSocket(taken, at));
  ASSERT_TRUE(plat::ListenSocket(taken, 1));
  ASSERT_TRUE(plat::LocalAddress(taken, &at));
  std::snprintf(gConfig.gamePort, sizeof gConfig.gamePort, "%u", at.port);
  EXPECT_FALSE(StartLeastHost(nullptr));
  EXPECT_EQ(gMultiplayerOn, 0);
  EXPECT_EQ(gNetInitialised, 0);
  // The failed start has undone itself, since StopLeastHost has not been called yet.
  EXPECT_FALSE(plat::NetStarted());
  EXPECT_NE(std::find(reports_.messages.begin(), reports_.messages.end(), "TCP Socket : bind failed"),
            reports_.messages.end());
  plat::CloseSocket(taken);
}

}  // namespace
