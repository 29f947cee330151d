// The game session's start and exit on the first sample site with kit cars:
// which slots get cars, the clock's late start, the start delay, the viewed
// car, a car that cannot be loaded, a race joined while running, the kept
// replay and the exit's log lines and what it leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "gfx/frame.h"
#include "platform/files.h"
#include "race/gamesession.h"
#include "race/sessionpackets.h"
#include "services/input_devices.h"
#include "services/world.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "rules_fixture.h"
#include "support/test_support.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/catalogue.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

using testsupport::SampleFolder;

// The session provider with the kept replays recorded.
class ReplayRecordingSession final : public RaceSlotSession {
 public:
  void KeepAutoReplay(int32_t multiplayer) override { kept.push_back(multiplayer); }
  std::vector<int32_t> kept;
};

class GameSessionTest : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    Provider<SessionProvider>::Install(&session_);
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    oldMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    world_ = std::make_unique<TrackWorld>();
    bool ok = worldfix::OpenSampleWorld(*world_);
    ASSERT_TRUE(ok && !world_->loadFailed) << world_->errorLine;
    BodyWorldInstall(world_.get());
    gTrackWorld = world_.get();
    gGameMode = GameMode::kLive;
    gSessionStartMs = 5000;
    gGameClock.gameTimeMs = 5000;
    gRaceState.created = 1;
    gRaceState.raceLength = 5;
    std::snprintf(gLogFileName, sizeof gLogFileName, "%s", "session.log");
    plat::RemoveFile("session.log");
  }
  void TearDown() override {
    if (gGameSession) {
      gGameSession->Stop();
      gGameSession->RunExitSequence();
    }
    gRaceState.ReleaseSlots();
    gLogFileName[0] = 0;
    FreeCarDataBlobs();
    gTrackWorld = nullptr;
    BodyWorldInstall(nullptr);
    world_.reset();
    gRunMode = oldMode_;
    gGameMode = GameMode::kFrontEnd;
    gMultiplayerOn = 0;
    gIsHost = 1;
    gSessionPhase = SessionPhase::kOutsideRace;
    gSessionFrame = 0;
    gRaceStartFrame = 0;
    cwd_.reset();
    RulesTest::TearDown();
  }

  // A slot of this kind driving the first kit car (or `carName`).
  RaceSlot& AddSlot(uint8_t kind, const char* name, const char* carName = nullptr) {
    RaceSlot& slot = gRaceState.slots[gRaceState.slotCount];
    slot.info = PlayerInfo{};
    std::snprintf(slot.info.name, sizeof slot.info.name, "%s", name);
    slot.info.kind = kind;
    slot.info.playerId = static_cast<uint8_t>(gRaceState.slotCount + 1);
    slot.info.strategy[0] = 50;
    slot.ChooseCar(-1, carName ? carName : gCarNames[0]);
    if (carName) std::snprintf(slot.body.carName, sizeof slot.body.carName, "%s", carName);
    ++gRaceState.slotCount;
    return slot;
  }

  std::vector<std::string> LogLines() const {
    return plat::SplitLines(testsupport::ReadFileText(SampleFolder() + "/session.log"));
  }

  carfix::KitBodies bodies_;
  ReplayRecordingSession session_;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<TrackWorld> world_;
  RunMode oldMode_ = RunMode::kInteractive;
};

TEST_F(GameSessionTest, SlotsWithoutTheNoCarFlagGetCarsAndEachDelaysTheClock) {
  AddSlot(0, "Me");
  AddSlot(2, "Bot1");
  AddSlot(2, "Bot2").info.flags |= 0x0100;
  AddSlot(2, "Bot3");
  AddSlot(3, "Bot4");
  GameSession* session = StartGameSession(nullptr, 0, 0);
  ASSERT_EQ(session, gGameSession);
  EXPECT_EQ(session->running, 1u);
  EXPECT_EQ(gRaceState.slots[2].car, nullptr);
  for (int i : {0, 1, 3, 4}) EXPECT_NE(gRaceState.slots[i].car, nullptr) << i;
  EXPECT_EQ(gSessionStartMs, 5000u + 4 * 250u);  // four cars: one second late
  EXPECT_EQ(gRaceState.carsPending, 1);
  // Each car stands on its own grid place, remembered in the race state.
  for (int i : {0, 1, 3, 4}) {
    const Car& car = *gRaceState.slots[i].car;
    EXPECT_EQ(car.position.x, gRaceState.startPositions[i][0]) << i;
    EXPECT_EQ(car.position.y, gRaceState.startPositions[i][1]) << i;
    EXPECT_GE(car.pathNode, 0) << i;  // on the road, its follower located
  }
  EXPECT_TRUE(messages_.lines.empty());
  EXPECT_NE(gRaceState.startPositions[0][0], gRaceState.startPositions[1][0]);


  EXPECT_EQ(gRaceState.slots[4].car->remote, 1);
  EXPECT_EQ(gRaceState.slots[1].car->remote, 0);
  EXPECT_EQ(session->controls.car, gRaceState.slots[0].car);
  for (int k = 0; k < 4; ++k) EXPECT_EQ((&session->controls.resetLatch)[k], 1) << k;
}

TEST_F(GameSessionTest, AHotLapStartsOnTheLineAndAPitReturnTakesThePitBox) {
  gRaceState.hotLapMode = 1;
  AddSlot(0, "Me");
  GameSession* session = StartGameSession(nullptr, 0, 0);
  const Car& car = *gRaceState.slots[0].car;
  const TrackPath& path = *world_->racePath;
  ASSERT_GE(path.checkpointNodes[0], 0);
  const PathNode& line = path.nodes[static_cast<size_t>(path.checkpointNodes[0])];
  const float dx = (car.position.x - line.x) / 65536.0f, dy = (car.position.y - line.y) / 65536.0f;
  EXPECT_LT(dx * dx + dy * dy, 9.0f);  // within 3 m of the line's centre
  EXPECT_GE(car.pathNode, 0);
  ASSERT_NE(world_->pitBoxes[0], nullptr);
  session->PlaceCarInPit(0);
  EXPECT_EQ(car.position.x, world_->pitBoxes[0]->x);
  EXPECT_EQ(car.position.y, world_->pitBoxes[0]->y);
  // Facing the way the pit lane is driven (+x).
  EXPECT_GT(car.orientation.m[0][1], 0.99f);
  session->PlaceCarInPit(7);  // no such slot: nothing happens
}

TEST_F(GameSessionTest, StartDelayFollowsTheKindOfSession) {
  struct Case {
    const char* what;
    int32_t slots, raceLength, phase, multiplayer, layoutStart, expected;
  } cases[] = {
      {"race offline", 4, 5, 1, 0, 0, 10},  {"race offline, 5 slots", 5, 5, 1, 0, 0, 10},
      {"race online", 4, 5, 1, 1, 0, 14},   {"practice", 4, 0, 0, 0, 0, 3},
      {"qualifying", 4, 5, 2, 0, 0, 3},     {"layout start", 4, 5, 1, 0, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gRaceState.slotCount = 0;
    for (int i = 0; i < c.slots; ++i) {
      gRaceState.slots[i].info = PlayerInfo{};
      gRaceState.slots[i].info.flags = 0x0100;  // no cars: only the rule
    }
    gRaceState.slotCount = c.slots;
    gRaceState.raceLength = static_cast<uint8_t>(c.raceLength);
    gSessionPhase = static_cast<SessionPhase>(c.phase);
    gMultiplayerOn = c.multiplayer;
    gLayoutStart.defined = static_cast<uint32_t>(c.layoutStart);
    GameSession* session = StartGameSession(nullptr, 0, 0);
    EXPECT_EQ(gRaceState.delaySeconds, c.expected);
    EXPECT_EQ(world_->startLightState, 0);  // the lamps count the start in
    EXPECT_EQ(session->nextSkinCheck, gGameClock.gameTimeMs + (c.expected * 5u + 20u) * 200u);
    session->Stop();
    session->RunExitSequence();
    gLayoutStart.defined = 0;
  }
}

TEST_F(GameSessionTest, TheActiveHostSendsTheStartWord) {
  AddSlot(0, "Me");
  gMultiplayerOn = 1;
  StartGameSession(nullptr, 0, 0);
  const auto packets = net_.OfType(40);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 12u);
  EXPECT_EQ(packets[0][2] | packets[0][3] << 8, static_cast<int>(gRandom));
}

TEST_F(GameSessionTest, ViewedCarGoesByPriority) {
  struct Case {
    std::vector<uint8_t> kinds;
    int32_t viewed;  // slot index
    bool local;
  } cases[] = {
      {{3, 2, 1, 0}, 3, true}, {{3, 2, 1}, 2, false}, {{3, 2, 2}, 1, false},
      {{3, 3}, 0, false},      {{1, 0, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.kinds));
    for (uint8_t kind : c.kinds) AddSlot(kind, "D");
    GameSession* session = StartGameSession(nullptr, 0, 0);
    EXPECT_EQ(session->viewedCar, gRaceState.slots[c.viewed].car);
    EXPECT_EQ(session->localCar, c.local ? gRaceState.slots[c.viewed].car : nullptr);
    session->Stop();
    session->RunExitSequence();
    gRaceState.slotCount = 0;
  }
}

// A car that leaves the session is in none of its lists any more: the local
// and viewed car, the driver controls, the near-car list and the physics
// list. The session steps on after each (the sanitizer build sees any stale
// use).
TEST_F(GameSessionTest, ACarLeavingTheSessionLeavesEveryList) {
  Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
  gMultiplayerOn = 1;
  gConnections[0].vote = 2;
  gConnections[0].inRaceMark = 1;
  AddSlot(0, "Me").info.connectionIndex = 0;
  AddSlot(2, "Bot1").info.connectionIndex = 7;
  AddSlot(2, "Bot2").info.connectionIndex = 7;
  GameSession* session = StartGameSession(nullptr, 0, 0);
  ASSERT_TRUE(session);
  const Car* mine = gRaceState.slots[0].car;
  const Car* bot1 = gRaceState.slots[1].car;
  const Car* bot2 = gRaceState.slots[2].car;
  ASSERT_TRUE(mine && bot1 && bot2);
  ASSERT_EQ(session->localCar, mine);
  for (const Car* car : {bot2, mine, bot1}) {
    ASSERT_NE(session->physicsObjects.IndexOf(car), -1);
    session->nearCars.Insert(const_cast<Car*>(car), static_cast<float>(session->nearCars.count + 1));
  }
  auto stepOn = [session] {
    for (int i = 0; i < 5; ++i) session->PhysicsFrame(i == 4 ? 1 : 0, 5 - i);
  };

  // A viewed computer driver's car that leaves hands the view to the local car.
  session->SetViewedCar(gRaceState.slots[1].car);
  gRaceState.RemoveSlot(1);
  EXPECT_EQ(session->viewedCar, mine);
  EXPECT_EQ(session->physicsObjects.IndexOf(bot1), -1);
  EXPECT_FALSE(session->nearCars.Contains(bot1));
  ASSERT_EQ(session->nearCars.count, 2);
  EXPECT_EQ(session->nearCars.cars[0], bot2);  // the others keep their order
  EXPECT_EQ(session->nearCars.cars[1], mine);
  EXPECT_EQ(gConnections[0].vote, 2);  // not the local driver's connection
  stepOn();

  // The local driver goes to the pits: no local car is left, so the view
  // becomes the track camera on the car that remains.
  const uint8_t toPits[4] = {static_cast<uint8_t>(PacketType::kToPits), 0, 0, 0};
  ASSERT_EQ(PacketProcessors().ProcessSessionPacket(toPits, 4, 0), 1);
  EXPECT_EQ(gRaceState.slots[0].car, nullptr);
  EXPECT_EQ(session->localCar, nullptr);
  EXPECT_EQ(session->controls.car, nullptr);
  EXPECT_EQ(session->viewedCar, bot2);
  EXPECT_EQ(gViewMode, ViewMode::kTrackCamera);
  EXPECT_EQ(session->physicsObjects.IndexOf(mine), -1);
  EXPECT_FALSE(session->nearCars.Contains(mine));
  EXPECT_EQ(gConnections[0].vote, 0);
  EXPECT_EQ(gConnections[0].inRaceMark, 0);
  stepOn();
  Provider<PacketProcessorProvider>::Install(nullptr);
}

TEST_F(GameSessionTest, ACarThatCannotBeLoadedLeavesItsSlotEmpty) {
  AddSlot(0, "Me");
  AddSlot(2, "Odd", "..\\..\\etc\\passwd");
  AddSlot(2, "Gone", "No Such Car");
  StartGameSession(nullptr, 0, 0);
  EXPECT_NE(gRaceState.slots[0].car, nullptr);
  EXPECT_EQ(gRaceState.slots[1].car, nullptr);
  EXPECT_EQ(gRaceState.slots[2].car, nullptr);
  EXPECT_EQ(gRaceState.carsPending, 0);
  const std::vector<std::string> expected = {"Could not load Odd^8's car", "Could not load Gone^8's car"};
  EXPECT_EQ(messages_.lines, expected);
  EXPECT_EQ(gSessionStartMs, 5000u + 250u);  // only the one car made
}

TEST_F(GameSessionTest, JoiningARunningRaceRestoresEachCar) {
  RaceSlot& other = AddSlot(1, "Ahead");
  AddSlot(0, "Me");
  // The records as the host sent them: the first car finished, with one
  // pit stop and an impact.
  std::unique_ptr<Car> donor = carfix::LoadKitCar(0);
  ASSERT_TRUE(donor);
  donor->race.resultRecorded = 1;
  donor->race.pitStops = 1;
  donor->race.lapsDone = 3;
  donor->WritePitState(other.joinPitState);
  donor->fuel = 0.2f * donor->fuelTankCapacity;  // the slot's strategy starts at half a tank
  donor->WriteDamageState(other.joinDamageState, other.info.playerId);
  other.joinImpactsPresent = 1;
  other.joinImpacts[0][0] = 2;
  other.joinImpacts[0][1] = 200;
  gMultiplayerOn = 1;
  gIsHost = 0;
  gRaceStartFrame = 1000;
  gSessionFrame = 5000;  // 40 s into the race
  gRaceState.delaySeconds = 10;
  testsupport::PeerStream toHost(0, 0);
  StartGameSession(nullptr, 0, 1);
  const Car& car = *gRaceState.slots[0].car;
  EXPECT_EQ(car.race.finishedFlag, 1);
  EXPECT_EQ(car.race.pitStops, 1);
  EXPECT_EQ(car.pendingImpact, 1);
  EXPECT_NEAR(car.fuel / car.fuelTankCapacity, 0.2f, 0.01f);
  EXPECT_NEAR(gRaceState.slots[1].car->fuel / car.fuelTankCapacity, 0.5f, 0.01f);
  EXPECT_EQ(gRaceState.slots[1].car->race.finishedFlag, 0);
  EXPECT_EQ(gRaceState.waitingForFinishers, 0);
  EXPECT_EQ(gRaceState.raceFrame, 4000u);
  EXPECT_EQ(world_->startLightState, 4);
  // Only "in game", to the host.
  const std::vector<uint8_t> entered = {kMsgImmediate, 41, 0, 0, 0};
  EXPECT_TRUE(net_.sent().empty());
  EXPECT_EQ(toHost.Messages(), (std::vector<std::vector<uint8_t>>{entered}));
}

TEST_F(GameSessionTest, OnlyALongEnoughRaceKeepsItsReplay) {
  struct Case {
    uint32_t raceFrame, sessionFrame;
    int32_t autoSave;
    bool kept;
  } cases[] = {
      {3000, 3000, 2, true}, {2999, 5000, 2, false}, {5000, 2999, 2, false}, {5000, 5000, 1, false},
  };
  for (const Case& c : cases) {
    AddSlot(0, "Me");
    GameSession* session = StartGameSession(nullptr, 0, 0);
    gRaceState.raceFrame = c.raceFrame;
    session->sessionFrame = c.sessionFrame;
    gConfig.sprAutoSave = c.autoSave;
    gSprRecording = 1;
    session_.kept.clear();
    session->AutoSaveReplay();
    EXPECT_EQ(gSprRecording, 0);
    EXPECT_EQ(session_.kept.size(), c.kept ? 1u : 0u) << c.raceFrame << " " << c.sessionFrame;
    session->Stop();
    session->RunExitSequence();
    gRaceState.slotCount = 0;
  }
  gConfig.sprAutoSave = 0;
}

TEST_F(GameSessionTest, TheExitLogsItsStepsAndLeavesNothingBehind) {
  AddSlot(0, "Me");
  AddSlot(2, "Bot");
  const int32_t modeBefore = CurrentBackgroundMode();
  GameSession* session = StartGameSession(nullptr, 0, 0);
  EXPECT_EQ(gPhysicsList, &session->physicsObjects);
  EXPECT_EQ(CurrentBackgroundMode(), 1);
  session->logoReleased = 1;
  session->Stop();
  session->RunExitSequence();
  const std::vector<std::string> expected = {"Exit : clean up", "Exit : set up logo", "Exit : delete"};
  EXPECT_EQ(LogLines(), expected);
  EXPECT_EQ(gGameSession, nullptr);
  EXPECT_EQ(gPhysicsList, nullptr);
  EXPECT_EQ(CurrentBackgroundMode(), modeBefore);
  EXPECT_EQ(gRaceState.slots[0].car, nullptr);
  EXPECT_EQ(gRaceState.slots[1].car, nullptr);
  EXPECT_TRUE(gRaceState.created);  // a live session leaves the race state to its owner
}

TEST_F(GameSessionTest, AReplayBehindTheMenuFreesTheRaceStateAtItsExit) {
  AddSlot(1, "Recorded");
  ScreenBase screen{};
  screen.backgroundName = "menu";  // no picture of that name: nothing is loaded
  GameSession* session = StartGameSession(&screen, 2, 0);
  EXPECT_EQ(session->menuBackground, 1u);
  EXPECT_STREQ(screen.backgroundName, "garage");
  session->Stop();
  session->RunExitSequence();
  EXPECT_FALSE(gRaceState.created);
  EXPECT_EQ(gGameMode, GameMode::kRaceStopped);
  EXPECT_STREQ(screen.backgroundName, "menu");
}

// A head tracker that is in use and fails to start and to stop.
class FailingTracker final : public testsupport::Installed<InputDeviceProvider, NullInputDevices> {
 public:
  bool TrackIRInUse() override { return inUse; }
  int32_t TrackIrStartData() override { return 1; }
  int32_t TrackIrStopData() override { return 1; }
  void ReleaseTrackIR() override {
    ++released;
    inUse = false;
  }
  bool inUse = true;
  int32_t released = 0;
};

TEST_F(GameSessionTest, HeadTrackerFailuresAreLoggedAndTheSessionGoesOn) {
  FailingTracker tracker;
  AddSlot(0, "Me");
  GameSession* session = StartGameSession(nullptr, 0, 0);
  EXPECT_EQ(tracker.released, 1);
  EXPECT_EQ(session->running, 1u);
  tracker.inUse = true;
  session->Stop();
  session->RunExitSequence();
  EXPECT_EQ(tracker.released, 2);
  const std::vector<std::string> expected = {"TrackIR : could not start", "Exit : clean up",
                                             "TrackIR : could not stop", "Exit : delete"};
  EXPECT_EQ(LogLines(), expected);
}

// The world seam as the race start sees it: the world's random word, and the
// seeds the object instances are made from.
class SeedWorld final : public testsupport::Installed<WorldProvider, NullWorld> {
 public:
  uint32_t WorldRandom() override { return word; }
  void RecreateObjectInstances(uint32_t seed) override { seeds.push_back(seed); }
  uint32_t word = 4242;
  std::vector<uint32_t> seeds;
};

TEST_F(GameSessionTest, TheRaceSeedIsTheWorldsWordAndTheInstancesAreMadeFromIt) {
  SeedWorld world;
  AddSlot(0, "Me");
  ASSERT_NE(StartGameSession(nullptr, 0, 0), nullptr);
  EXPECT_EQ(gRaceState.randomSeed, 4242u);
  EXPECT_EQ(world.seeds, std::vector<uint32_t>{4242u});
}

}  // namespace
