// The check of the local computer drivers' cars against their knowledge
// files before the ready mark, on the kit's sample site and files: the
// setup line, the mismatch refusal, the windy refusal, and the fuel plan
// (packet 56) sent only when it changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/report.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "race/headless_race.h"
#include "race/racestart.h"
#include "support/queued_packets.h"
#include "support/test_support.h"

namespace {

using testsupport::SampleFolder;

// Keeps the text of both message calls and ignores their number argument; a pair is joined with
// one space, so a test can match a whole line by its beginning.
class RecordingReports : public NullReports {
 public:
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  void ShowMessagePair(const char* a, const char* b, uint32_t) override { lines.push_back(std::string(a) + " " + b); }
  std::vector<std::string> lines;
};

// Puts one computer driver on the grid over the program's global race state. That state outlives a
// test, so SetUp saves the host's race settings and TearDown restores them, resets the session and
// takes the providers out again.
class AiSetups : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working folder changes before the race is made and, in TearDown, goes back only after
    // the race is gone.
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    race_ = std::make_unique<headless::HeadlessRace>();
    ASSERT_TRUE(race_->Ready()) << race_->error;
    savedRace_ = gHostRace;
    gHostRace = {0, 3, 0};
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    Provider<ReportProvider>::Install(&reports_);
    ResetMultiplayerSession(1, 0);
    CreateRaceState();
    gGameMode = GameMode::kRaceStopped;
    PlayerInfo info;
    char path[64] = {};
    gRaceState.FillAiPlayerInfo(&info, gAiDrivers[0], path);
    // The id is set before AddSlot takes the record; the join test later checks that a new driver
    // gets a different one.
    info.playerId = 5;
    RaceSlot* slot = gRaceState.AddSlot(info);
    ASSERT_TRUE(slot);
    // Ties the slot to entry 0 of gAiDrivers, the same entry its player info was filled from.
    slot->aiNameIndex = 0;
    slot->ChooseCar(0, gCarNames[0]);
    slot_ = slot;
    // Drops whatever the setup itself sent, so packet counts in the tests start from zero.
    sent_.Clear();
  }
  void TearDown() override {
    // reports_ belongs to the fixture, so the global pointer to it must be cleared before the
    // fixture dies.
    Provider<ReportProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    ResetMultiplayerSession(1, 0);
    gHostRace = savedRace_;
    race_.reset();
    cwd_.reset();
  }
  bool HasLineStarting(const std::string& start) const {
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test.
    for (const std::string& l : reports_.lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<headless::HeadlessRace> race_;
  testsupport::TransportLog sent_;  // what went through the transport
  RecordingReports reports_;
  HostRaceSettings savedRace_;
  // Points into gRaceState and is not owned here.
  RaceSlot* slot_ = nullptr;
};

TEST_F(AiSetups, AMatchingFileShowsItsLinesAndSendsTheFuelPlanOnlyOnAChange) {
  ASSERT_EQ(PrepareAiSetups(), 1);
  const std::string car = slot_->body.carName;
  EXPECT_TRUE(HasLineStarting(car + " : R ")) << "the setup line";
  EXPECT_TRUE(HasLineStarting(car + " : ")) << "the fuel line";
  // Both lines begin with the car's name, so the fuel line is told apart by text from its middle.
  bool fuelLine = false;
  for (const std::string& l : reports_.lines) fuelLine |= l.find(" l/lap - fuel ") != std::string::npos;
  EXPECT_TRUE(fuelLine);
  EXPECT_EQ(sent_.OfType(56).size(), 1u);

  // Applied at the next step, the plan is the slot's: no second packet.
  for (int i = 0; i < 3; ++i) {
    // Each pass moves the game clock on 10 ms and runs one setup step, in which queued packets can
    // take effect.
    gGameClock.gameTimeMs += 10;
    SetupSessionClock();
  }
  EXPECT_EQ(slot_->info.strategy[2], 30);
  EXPECT_EQ(slot_->info.strategy[3], 1);
  ASSERT_EQ(PrepareAiSetups(), 1);
  // The log was not cleared in between, so a count still at 1 means the second call sent nothing.
  EXPECT_EQ(sent_.OfType(56).size(), 1u);
}

TEST_F(AiSetups, AnotherWingAngleIsRefusedWithTheDriversName) {
  // The sum is an int and is cast back to a byte: 255 would wrap to 0, which still differs from
  // the old angle.
  slot_->body.setup.rearWing = static_cast<uint8_t>(slot_->body.setup.rearWing + 1);
  EXPECT_EQ(PrepareAiSetups(), 0);
  EXPECT_TRUE(HasLineStarting("ERROR : AI driver settings do not match -"));
  EXPECT_EQ(sent_.OfType(56).size(), 0u);
}

TEST_F(AiSetups, WindRefusesTheReadyMarkButNotTheDriver) {
  // Null means there is no refusal.
  EXPECT_EQ(AiRefusalText(gTrackWorld, 0), nullptr);
  gHostRace.wind = 1;
  EXPECT_EQ(AiRefusalText(gTrackWorld, 0), nullptr) << "adding a driver is allowed";
  EXPECT_EQ(PrepareAiSetups(), 0);
  EXPECT_TRUE(HasLineStarting("E2 ALPHA : AI drivers can't yet drive in windy conditions"));
}

}  // namespace

namespace {

TEST_F(AiSetups, AComputerDriversJoinRequestComesBackAsAParticipantWithItsJoinRecord) {
  char saved[sizeof gConfig.selectedCar];
  std::memcpy(saved, gConfig.selectedCar, sizeof saved);
  // Car 1 is chosen because the fixture's slot already has car 0, so the name found in the new
  // slot must come from this request.
  std::snprintf(gConfig.selectedCar, sizeof gConfig.selectedCar, "%s", gCarNames[1]);
  ASSERT_EQ(SendAiJoinRequest(3), 1);
  for (int i = 0; i < 5; ++i) {
    gGameClock.gameTimeMs += 10;
    SetupSessionClock();
  }
  ASSERT_EQ(gRaceState.slotCount, 2);
  // Slot 0 is the fixture's driver, so the joined one lands in slot 1.
  const RaceSlot& added = gRaceState.slots[1];
  EXPECT_EQ(added.info.kind, 2);
  EXPECT_STREQ(added.info.name, gAiDrivers[3].name);
  EXPECT_NE(added.info.playerId, slot_->info.playerId);
  EXPECT_TRUE(added.joinRecordSent);
  EXPECT_STREQ(added.body.carName, gCarNames[1]) << "the join record came back through the ring";
  EXPECT_EQ(added.joinFlags & 1, 0);
  std::memcpy(gConfig.selectedCar, saved, sizeof saved);
}

}  // namespace

namespace {

TEST_F(AiSetups, TheReadyMarkStartsTheSessionWithTheSetupsRaceSettings) {
  // A race length of 2 instead of the fixture's 3 shows below that the session takes the settings
  // in force at the start.
  gHostRace = {0, 2, 0};
  for (int i = 0; i < 3; ++i) {
    gGameClock.gameTimeMs += 10;
    SetupSessionClock();
  }
  ASSERT_EQ(PrepareAiSetups(), 1);
  for (GameConnection& c : gConnections) c.inRaceMark = 1;
  const uint8_t ready[4] = {14, 1, 0, 0};
  QueueGamePacket(ready, 4);
  FlushGamePackets(0);
  // Stops stepping as soon as the session exists, after three steps at most, so the checks see it
  // just started.
  for (int i = 0; i < 3 && !gGameSession; ++i) {
    gGameClock.gameTimeMs += 10;
    SetupSessionClock();
  }
  ASSERT_NE(gGameSession, nullptr);
  EXPECT_EQ(gGameMode, GameMode::kLive);
  EXPECT_EQ(gSessionKind, 1);
  EXPECT_EQ(gRaceState.raceLength, 2);
  EXPECT_NE(slot_->car, nullptr);
  // The start clears the in-race marks and keeps the ready marks apart.
  for (const GameConnection& c : gConnections) EXPECT_EQ(c.inRaceMark, 0);
  EXPECT_EQ(gReadyMarks[0], 1);
  // Stopped, the session ends the race: grid changes are taken again and
  // the setup screen asks for the ready mark anew.
  gGameSession->Stop();
  gGameSession->RunExitSequence();
  EXPECT_EQ(gSessionKind, 0);
  EXPECT_EQ(gReadyMarks[0], 0);
}

}  // namespace
