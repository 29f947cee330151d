// Single play from the race setup: requests and settings go out as game
// packets, come back through the copy's own ring at the next step of the
// setup screen's session clock and change the race there; the start waits
// for every connection that has a participant.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/report.h"
#include "net/connections.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"

namespace {

class RecordingReports : public NullReports {
 public:
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  void ShowFailure(const char* text) override { lines.emplace_back(text); }
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
  void ShowMessageSystem(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class SetupSession : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRace_ = gHostRace;
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    Provider<ReportProvider>::Install(&reports_);
    ResetMultiplayerSession(1, 0);
    gGameClock.gameTimeMs = 1000;
    gSessionStartMs = 1000;
    gFramesDone = gSessionFrame = gFlushedFrame = 0;
    CreateRaceState();
    gGameMode = GameMode::kRaceStopped;
    gSessionKind = 0;
    gFixedRaceSettings = 0;
    std::memset(gReadyMarks, 0, sizeof gReadyMarks);
  }
  void TearDown() override {
    DestroyRaceState();
    ResetMultiplayerSession(1, 0);
    gGameMode = GameMode::kFrontEnd;
    gSessionKind = 0;
    gFixedRaceSettings = 0;
    gHostRace = savedRace_;
    Provider<ReportProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    Provider<NetworkProvider>::Install(nullptr);
  }
  // The setup screen's frames: `ms` game milliseconds, 10 at a time.
  static void Idle(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      gGameClock.gameTimeMs += 10;
      SetupSessionClock();
    }
  }
  static void Queue(std::vector<uint8_t> packet) {
    QueueGamePacket(packet.data(), static_cast<int32_t>(packet.size()));
    FlushGamePackets(0);
  }
  static std::vector<uint8_t> JoinRequest(const char* name) {
    std::vector<uint8_t> p(68, 0);
    p[0] = 3;
    PlayerInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.connectionIndex = 0;
    info.kind = 0;
    info.WriteBytes(p.data() + 4);
    return p;
  }

  RecordingReports reports_;
  HostRaceSettings savedRace_;
};

TEST_F(SetupSession, AJoinRequestAddsTheDriverWithANewIdAtTheNextStep) {
  const std::vector<uint8_t> request = JoinRequest("Driver");
  ASSERT_EQ(PacketProcessors().ProcessGamePacket(request.data(), 68, 0), 1);
  EXPECT_EQ(gRaceState.slotCount, 0) << "packet 4 waits for its step";
  Idle(20);
  ASSERT_EQ(gRaceState.slotCount, 1);
  EXPECT_STREQ(gRaceState.slots[0].info.name, "Driver");
  EXPECT_NE(gRaceState.slots[0].info.playerId, 0);

  // Without a track there is one start place: a second driver is dropped.
  ASSERT_EQ(PacketProcessors().ProcessGamePacket(JoinRequest("Other").data(), 68, 0), 0);
  Idle(20);
  EXPECT_EQ(gRaceState.slotCount, 1);

  // A name not ended inside its field is refused.
  std::vector<uint8_t> bad = JoinRequest("Driver");
  std::memset(bad.data() + 4, 'x', 24);
  EXPECT_EQ(PacketProcessors().ProcessGamePacket(bad.data(), 68, 0), 0);
}

TEST_F(SetupSession, SettingPacketsAreClampedAndAppliedAtTheirStep) {
  const struct {
    std::vector<uint8_t> packet;
    int32_t HostRaceSettings::*field;
    int32_t expected;
  } cases[] = {
      {{27, 99, 0, 0}, &HostRaceSettings::qualMinutes, 60},
      {{27, 12, 0, 0}, &HostRaceSettings::qualMinutes, 12},
      {{29, 7, 0, 0}, &HostRaceSettings::wind, 2},
      {{29, 1, 0, 0}, &HostRaceSettings::wind, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.packet[0]) * 1000 + c.packet[1]);
    gHostRace.*c.field = -1;
    Queue(c.packet);
    EXPECT_EQ(gHostRace.*c.field, -1);
    Idle(20);
    EXPECT_EQ(gHostRace.*c.field, c.expected);
  }
  EXPECT_EQ(gRaceState.qualifyingMinutes, 12);
  EXPECT_EQ(gRaceState.wind, 1);

  // The race length needs a track; fixed settings keep all three.
  gHostRace.raceLength = 5;
  Queue({28, 0, 20, 0});
  gFixedRaceSettings = 1;
  Queue({27, 30, 0, 0});
  Queue({29, 0, 0, 0});
  Idle(30);
  EXPECT_EQ(gHostRace.raceLength, 5);
  EXPECT_EQ(gHostRace.qualMinutes, 12);
  EXPECT_EQ(gHostRace.wind, 1);
}

TEST_F(SetupSession, GridChangesFollowPlayerIdsAndIgnoreUnknownOnes) {
  for (uint8_t id : {4, 9, 13}) {
    PlayerInfo info{};
    std::snprintf(info.name, sizeof info.name, "P%d", id);
    info.playerId = id;
    info.kind = 2;
    ASSERT_TRUE(gRaceState.AddSlot(info));
  }
  gRaceState.slots[1].info.strategy[0] = 7;
  Queue({11, 1, 4, 13});   // swap the first and the last
  Queue({11, 0, 77, 0});   // an id nobody has: nothing
  Queue({56, 9, 0, 0, 250, 40, 30, 1});
  Idle(30);
  ASSERT_EQ(gRaceState.slotCount, 3);
  EXPECT_EQ(gRaceState.slots[0].info.playerId, 13);
  EXPECT_EQ(gRaceState.slots[2].info.playerId, 4);
  const uint8_t plan[4] = {100, 40, 30, 1};
  EXPECT_EQ(std::memcmp(gRaceState.slots[1].info.strategy, plan, 4), 0) << "each strategy byte at most 100";

  Queue({11, 0, 9, 0});
  Idle(20);
  ASSERT_EQ(gRaceState.slotCount, 2);
  EXPECT_EQ(gRaceState.slots[1].info.playerId, 4);

  // Outside the setup screen the grid stays as it is.
  gGameMode = GameMode::kLive;
  Queue({11, 2, 0, 0});
  Idle(20);
  gGameMode = GameMode::kRaceStopped;
  EXPECT_EQ(gRaceState.slotCount, 2);
  Queue({11, 2, 0, 0});
  Idle(20);
  EXPECT_EQ(gRaceState.slotCount, 0);
}

// Ids name connections in packets; a driver record's byte 32 is its
// connection's index in the table. The host's two guests here get ids that
// are not their indices: the participants' player ids 1 and 2 are taken.
class GuestConnections : public SetupSession {
 protected:
  void SetUp() override {
    SetupSession::SetUp();
    for (uint8_t id : {1, 2}) {
      PlayerInfo info{};
      std::snprintf(info.name, sizeof info.name, "Host%d", id);
      info.playerId = id;
      info.kind = 2;
      ASSERT_TRUE(gRaceState.AddSlot(info));
    }
    ASSERT_EQ(AddGuestConnection(), 1);
    ASSERT_EQ(AddGuestConnection(), 2);
  }
  static std::vector<uint8_t> Record(const char* name, uint8_t playerId, uint8_t connection) {
    std::vector<uint8_t> p(68, 0);
    p[0] = 4;
    PlayerInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.playerId = playerId;
    info.connectionIndex = connection;
    info.kind = 1;
    info.WriteBytes(p.data() + 4);
    return p;
  }
};

TEST_F(GuestConnections, EachGuestGetsAFreshIdThatIsNotItsIndex) {
  EXPECT_EQ(gConnectionCount, 3);
  EXPECT_EQ(gConnections[0].id, 0) << "the host";
  EXPECT_EQ(gConnections[1].id, 3);
  EXPECT_EQ(gConnections[2].id, 4);
  // A freed id is not given again at once.
  gConnectionCount = 2;
  EXPECT_EQ(AddGuestConnection(), 2);
  EXPECT_EQ(gConnections[2].id, 5);
  // A full table takes nobody.
  gConnectionCount = kMaxConnections;
  EXPECT_EQ(AddGuestConnection(), -1);
  gConnectionCount = 3;
}

TEST_F(GuestConnections, ADriverRecordNamesItsConnectionByIndex) {
  // Byte 32 = 2: the second guest (id 4) takes the first participant over.
  // Byte 32 = 4 is no index of the table, though a connection has that id.
  Queue(Record("Second", 1, 2));
  Queue(Record("Nobody", 2, 4));
  Idle(20);
  ASSERT_EQ(gRaceState.slotCount, 2);
  EXPECT_STREQ(gRaceState.slots[0].info.name, "Second");
  EXPECT_EQ(gRaceState.slots[0].info.connectionIndex, 2);
  EXPECT_STREQ(gRaceState.slots[1].info.name, "Host2");
  EXPECT_EQ(gRaceState.slots[1].info.connectionIndex, 0);
}

TEST_F(GuestConnections, AConnectionWithAParticipantThatIsNotReadyHoldsTheStart) {
  PlayerInfo info{};
  std::snprintf(info.name, sizeof info.name, "Guest");
  info.playerId = 5;
  info.connectionIndex = 2;
  info.kind = 1;
  ASSERT_TRUE(gRaceState.AddSlot(info));
  // The first guest has no participant: never holds the start.
  gReadyMarks[0] = 1;
  StartRaceFromSetup();
  EXPECT_EQ(gSessionKind, 0) << "the second guest is not ready";
  gReadyMarks[2] = 1;
  StartRaceFromSetup();
  EXPECT_EQ(gSessionKind, 1) << "without a track the race kind is set and nothing opens";
  EXPECT_EQ(gGameMode, GameMode::kRaceStopped);
}

TEST_F(SetupSession, TheReadyMarkOfPacket14AndTheSetupReturnOfPacket18) {
  PlayerInfo info{};
  info.playerId = 2;
  ASSERT_TRUE(gRaceState.AddSlot(info));
  gConnections[0].id = 0;
  Queue({14, 1, 0, 0});
  Idle(20);
  EXPECT_EQ(gSessionKind, 1);
  EXPECT_EQ(gReadyMarks[0], 1) << "the start keeps the ready marks";
  gSessionKind = 0;
  Queue({18, 0, 0, 0});
  Idle(20);
  EXPECT_EQ(gReadyMarks[0], 0);
}

TEST_F(SetupSession, AfterAMinuteAloneEveryStepCountShrinksByWholeSeconds) {
  gGameClock.gameTimeMs = 75430;
  gSessionStartMs = 1234;
  SetupSessionClock();
  ASSERT_EQ(gFramesDone, 7419u);
  // A packet queued before the rebase is applied after it, once.
  Queue({27, 33, 0, 0});
  gGameClock.gameTimeMs += 10;
  SetupSessionClock();
  EXPECT_EQ(gSessionStartMs, 34u);
  EXPECT_EQ(gGameClock.gameTimeMs, 75440u - 75200u);
  EXPECT_EQ(gFramesDone, 20u) << "the step due after the rebase, no jump";
  EXPECT_EQ(gSessionFrame, gFramesDone);
  EXPECT_EQ(gHostRace.qualMinutes, 33);
  Idle(100);
  EXPECT_EQ(gFramesDone, 30u);
}

TEST(AiRefusal, NoPathThenWind) {
  EXPECT_STREQ(AiRefusalText(nullptr, 0), "AI can't drive on this configuration");
  EXPECT_STREQ(AiRefusalText(nullptr, 1), "AI can't drive on this configuration");
  EXPECT_NEAR(FinalDriveRatio(0), 0.5f, 1e-6f);
  EXPECT_NEAR(FinalDriveRatio(65534), 7.5f, 1e-5f);
  EXPECT_NEAR(FinalDriveRatio(32767), 4.0f, 1e-4f);
}

}  // namespace
