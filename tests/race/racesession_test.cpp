// The participant entries the car's step reads answer from the race slots.
#include <gtest/gtest.h>

#include <cstring>

#include "base/provider.h"
#include "base/frame.h"
#include "race/gamesession.h"
#include "race/racesession.h"
#include "net/network.h"
#include "race/racestate.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"

namespace {

// Each test starts from a default race state with no slot selected and reaches the program's race
// session through Session(). That session answers from globals, so a test sets up its case by
// writing to gRaceState and the related globals directly. The whole race state is saved by value
// and put back afterwards.
class RaceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gRaceState;
    gRaceState = RaceState{};
    gRaceState.selectedSlot = -1;
    Provider<SessionProvider>::Install(&ProgramRaceSession());
  }
  void TearDown() override {
    Provider<SessionProvider>::Install(nullptr);
    gRaceState = saved_;
    // The row test points this at a BodyWorld on its own stack, which no longer exists once the
    // test body has returned.
    gBodyWorld = nullptr;
  }
  RaceState saved_{};
};

TEST_F(RaceSessionTest, SlotsGiveTheirCarsAndKindsAndNothingOutsideTheCount) {
  Car local, remote, stray;
  gRaceState.slotCount = 2;
  gRaceState.slots[0].car = &local;
  gRaceState.slots[0].info.kind = 0;
  gRaceState.slots[1].car = &remote;
  gRaceState.slots[1].info.kind = 1;
  gRaceState.slots[2].car = &stray;  // beyond the participant count
  gRaceState.slots[2].info.kind = 2;

  EXPECT_EQ(Session().ParticipantCount(), 2);
  EXPECT_EQ(Session().ParticipantCar(0), &local);
  EXPECT_EQ(Session().ParticipantPlayerKind(1), 1);
  // With a count of 2, slot 2 is the first index outside it and still holds a car, so the count
  // must decide and not the pointer. Index 32 is the first beyond the slots themselves.
  for (int32_t slot : {-1, 2, 32, 1000}) {
    EXPECT_EQ(Session().ParticipantCar(slot), nullptr) << slot;
    EXPECT_EQ(Session().ParticipantPlayerKind(slot), -1) << slot;
  }
  gRaceState.slots[1].car = nullptr;  // a slot without a car has no player
  EXPECT_EQ(Session().ParticipantPlayerKind(1), -1);

  gRaceState.slotCount = 99;  // a damaged count never reaches past the slots
  EXPECT_EQ(Session().ParticipantCount(), 32);
}

TEST_F(RaceSessionTest, ACarFindsItsRowOnlyWithATrackWorld) {
  Car first, second;
  gRaceState.slotCount = 2;
  gRaceState.slots[0].car = &first;
  gRaceState.slots[1].car = &second;
  // The car is already seated in slot 1 here, so -1 comes from the missing world alone. Once a
  // world is set, the row equals the slot index.
  EXPECT_EQ(second.PlayerRow(), -1);  // no track world
  BodyWorld flat;
  gBodyWorld = &flat;
  EXPECT_EQ(second.PlayerRow(), 1);
  EXPECT_EQ(first.PlayerRow(), 0);
}

// The session's answers with and without a session and a race state.
class SessionAnswersTest : public RaceSessionTest {
 protected:
  // The session pointer may refer to session_, which dies with the fixture, so it is cleared here
  // before the base puts the race state back.
  void TearDown() override {
    gGameSession = nullptr;
    gGameMode = GameMode::kFrontEnd;
    gMultiplayerOn = 0;
    gSessionPhase = SessionPhase::kOutsideRace;
    gGameClock.gameSpeed = 1.0f;
    RaceSessionTest::TearDown();
  }
  GameSession session_;
};

TEST_F(SessionAnswersTest, MenuPacingWhileStoppedOrWithNothingToView) {
  Car car;
  struct Case {
    int32_t gameMode;
    bool session, viewed, paced;
  } cases[] = {
      {0, false, false, false}, {1, false, false, true}, {2, true, true, false},
      {2, true, false, true},   {1, true, true, true},
  };
  for (const Case& c : cases) {
    gGameMode = static_cast<GameMode>(c.gameMode);
    session_.viewedCar = c.viewed ? &car : nullptr;
    gGameSession = c.session ? &session_ : nullptr;
    EXPECT_EQ(Session().SessionWantsMenuPacing(), c.paced) << c.gameMode << c.session << c.viewed;
  }
}

TEST_F(SessionAnswersTest, TheWorldStepReadsTheRaceValues) {
  StartRace race;
  EXPECT_FALSE(Session().CurrentRace(&race));  // no race state
  gRaceState.created = 1;
  gRaceState.delaySeconds = 11;
  gRaceState.wind = 2;
  gRaceState.raceLength = 0;
  gSessionPhase = SessionPhase::kQualifying;
  gMultiplayerOn = 1;
  // An assertion stops the test here, because the fields below mean something only when a race was
  // reported. The start time is expected to be the delay of 11 seconds, unchanged.
  ASSERT_TRUE(Session().CurrentRace(&race));
  EXPECT_EQ(race.startTime, 11);
  EXPECT_EQ(race.wind, 2);
  EXPECT_EQ(race.raceLength, 0);
  EXPECT_TRUE(race.qualifying);
  EXPECT_TRUE(race.multiplayer);
}

TEST_F(SessionAnswersTest, EndingTheRaceStopsTheSessionOnlyOffline) {
  gGameSession = &session_;
  session_.running = 1;
  // The same request is made twice and only the multiplayer flag differs: online the session keeps
  // running, offline its running word drops to 0.
  gMultiplayerOn = 1;
  Session().RequestEndRace();
  EXPECT_EQ(session_.running, 1u);
  gMultiplayerOn = 0;
  Session().RequestEndRace();
  EXPECT_EQ(session_.running, 0u);
}

TEST_F(SessionAnswersTest, TheSpeedNoticeSnapsANearSpeedOnlyInASession) {
  gGameClock.gameSpeed = 1.05f;
  Session().ShowSpeedNotice();
  EXPECT_EQ(gGameClock.gameSpeed, 1.05f);  // no session
  gGameSession = &session_;
  Session().ShowSpeedNotice();
  EXPECT_EQ(gGameClock.gameSpeed, 1.0f);
  // A speed 0.05 away from normal was snapped to exactly 1, while one 0.2 away must stay as it is.
  gGameClock.gameSpeed = 1.2f;
  Session().ShowSpeedNotice();
  EXPECT_EQ(gGameClock.gameSpeed, 1.2f);
}

TEST_F(SessionAnswersTest, TheGreenLightStartsEveryCarsTimingFromTheRaceFrame) {
  // Two cars whose own step counters differ, as on a copy that joined late:
  // both time the race from the race's start second and the race frame.
  Car first, second;
  // Slot 1 lies within the count but has no car, so the walk over the participants must pass over
  // an empty slot and still reach slot 2.
  gRaceState.slotCount = 3;
  gRaceState.slots[0].car = &first;
  gRaceState.slots[2].car = &second;
  gRaceState.delaySeconds = 6;
  gRaceState.raceFrame = 612;
  first.stepCounter = 120;
  second.stepCounter = 340;
  first.race.beforeFirstCrossing = second.race.beforeFirstCrossing = 0;
  first.race.firstLapHalfPassed = 1;  // driven half a lap before the green
  Session().StartParticipantsRaceTiming();
  for (const Car* car : {&first, &second}) {
    // The start step comes from the delay at 100 steps a second: 6 seconds give 600. It is neither
    // the race frame, 612, nor a car's old counter of 120 or 340.
    EXPECT_EQ(car->race.raceStartStep, 600);
    EXPECT_EQ(car->race.lapStartStep, 600);
    // Both counters jump to the race frame, so each car is already 12 steps into its first lap.
    EXPECT_EQ(car->stepCounter, 612);
    EXPECT_EQ(car->race.beforeFirstCrossing, 1);
    EXPECT_EQ(car->race.firstLapHalfPassed, 0);
    EXPECT_EQ(car->race.nextCheckpoint, 2);
  }
  // A race state that keeps the timing leaves every car's alone.
  gRaceState.timingKept = 1;
  // The frame and the car's values are all changed first, so a retiming would show as a counter of
  // 900 and a start step other than 77.
  gRaceState.raceFrame = 900;
  second.stepCounter = 345;
  second.race.raceStartStep = 77;
  Session().StartParticipantsRaceTiming();
  EXPECT_EQ(second.stepCounter, 345);
  EXPECT_EQ(second.race.raceStartStep, 77);
  gRaceState.timingKept = 0;
}

}  // namespace
