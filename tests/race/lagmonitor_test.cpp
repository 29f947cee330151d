// The lag monitor of the multiplayer clock: the rate report every 800th
// call, the host's packet delay following the late frames of each
// 400-frame window, and the emergency of a host whose own ring runs far
// ahead of its clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/connections.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "net/network.h"
#include "services/session.h"

namespace {

// The packets of the outgoing block, each as its bytes.
std::vector<std::vector<uint8_t>> Outgoing() {
  std::vector<std::vector<uint8_t>> out;
  for (int32_t at = kFrameBlockHead; at < gOutgoingUsed;) {
    const int32_t n = gOutgoingBlock[at];
    out.emplace_back(gOutgoingBlock + at + 1, gOutgoingBlock + at + 1 + n);
    at += n + 1;
  }
  return out;
}

class LagMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultiplayerSession(2, 0);
    gIsHost = 1;
    gFrameDelay = 3;
    gFramesDone = 1000;
    gSessionFrame = 1000 + 3;  // just in step
    gConnections[0].nextStep = 1050;
    gConnections[1].nextStep = 1020;
  }
  void TearDown() override {
    gIsHost = 1;
    gFrameDelay = 0;
    ResetMultiplayerSession(1, 0);
  }
  // `n` frames, `late` of them with the clock left behind.
  static void Frames(int n, int late) {
    for (int i = 0; i < n; ++i) {
      gSessionFrame = gFramesDone + static_cast<uint32_t>(gFrameDelay) + (i < late ? 5u : 0u);
      HostEmergencyRestart();
    }
  }
};

TEST_F(LagMonitor, TheDelayFollowsTheLateFramesOfEachWindow) {
  const struct {
    int late;
    int delay;  // the packet 12 queued, -1 none
  } cases[] = {{26, 4}, {25, -1}, {5, -1}, {4, 2}, {0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.late);
    gOutgoingUsed = kFrameBlockHead;
    const uint32_t lateBefore = gLateFrames;
    Frames(399, c.late);
    EXPECT_TRUE(Outgoing().empty()) << "nothing before the window is full";
    Frames(1, 0);
    EXPECT_EQ(gLateFrames - lateBefore, static_cast<uint32_t>(c.late));
    const auto packets = Outgoing();
    if (c.delay < 0) {
      EXPECT_TRUE(packets.empty());
    } else {
      ASSERT_EQ(packets.size(), 1u);
      EXPECT_EQ(packets[0], (std::vector<uint8_t>{12, static_cast<uint8_t>(c.delay), 0, 0}));
    }
  }
  // At the floor nothing is sent: the delay would not change.
  gFrameDelay = 0;
  gOutgoingUsed = kFrameBlockHead;
  Frames(400, 0);
  EXPECT_TRUE(Outgoing().empty());
  // A guest never adjusts the delay.
  gIsHost = 0;  // TearDown makes this copy the host again
  gFrameDelay = 3;
  Frames(400, 100);
  EXPECT_TRUE(Outgoing().empty());
}

TEST_F(LagMonitor, TheRateReportCarriesTheSmoothedLeadOfTheOthers) {
  // The other connection stays 20 steps ahead; the smoothed lead closes in
  // on 20 from 0.
  Frames(2000, 0);
  gOutgoingUsed = kFrameBlockHead;
  for (int i = 0; i < 799; ++i) SendRateReport();
  EXPECT_TRUE(Outgoing().empty());
  SendRateReport();
  const auto packets = Outgoing();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (std::vector<uint8_t>{13, 20, 0, 0}));
  EXPECT_EQ(gConnections[1].lead, 20u);
}

TEST_F(LagMonitor, AHostFarAheadOfItsClockAnnouncesAnEmergencyThenEndsTheSession) {
  gConnections[0].nextStep = gFramesDone + 4001;
  Frames(1, 0);
  EXPECT_EQ(gSessionEnded, 0) << "announced first";
  Frames(5, 0);
  EXPECT_EQ(gSessionEnded, 0) << "still below 4101";
  gConnections[0].nextStep = gFramesDone + 4101;
  Frames(1, 0);
  EXPECT_EQ(gSessionEnded, 1);
}

}  // namespace
