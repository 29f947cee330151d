// The standings: finishers with their penalties, timed results, the
// announcements with their texts and sounds, the race order, the pit-finish
// check and the start check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "race/racestate.h"
#include "rules_fixture.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/pitstop.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

class Standings : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    gMaxRaceCars = kMaxRaceSlots;
    gRaceState.raceLength = 3;
    gSessionPhase = SessionPhase::kRace;
    savedAiSetup_ = gConfig.aiUsePlySetup;
  }
  void TearDown() override {
    gTrackWorld = nullptr;
    gMaxRaceCars = kMaxRaceSlots;
    gLayoutStart = LayoutStartPoint{};
    gFramesDone = 0;
    gConfig.aiUsePlySetup = savedAiSetup_;
    RulesTest::TearDown();
  }
  // Slot n: driver "D<n>" (player id 10 + n) of `kind` with a car.
  Car& Add(int32_t n, uint8_t kind = 1) {
    cars_.push_back(std::make_unique<Car>());
    Car& car = *cars_.back();
    Seat(car, n, static_cast<uint8_t>(10 + n));
    RaceSlot& s = gRaceState.slots[n];
    std::snprintf(s.info.name, sizeof s.info.name, "D%d", n);
    s.info.kind = kind;
    s.info.startPosition = static_cast<uint8_t>(n);
    car.race.raceTimeAtCrossing = 0;
    return car;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int32_t k = 0; k < gRaceState.resultCount; ++k) out.emplace_back(gRaceState.results[k].name);
    return out;
  }
  std::vector<std::unique_ptr<Car>> cars_;
  int32_t savedAiSetup_ = 0;
};

// Each finisher in turn: penalty kind, race time, laps.
struct Finisher {
  int32_t slot;
  uint8_t penalty;
  int32_t time, laps;
};
struct FinishCase {
  const char* what;
  std::vector<Finisher> finishers;
  std::vector<std::string> order;
  std::vector<uint8_t> flags;
  std::vector<uint32_t> times;
};

TEST_F(Standings, FinishersArePlacedByLapsTimeAndPenalty) {
  const std::vector<FinishCase> cases = {
      {"equal laps and time: the earlier stays in front",
       {{0, 0, 9000, 3}, {1, 0, 9000, 3}},
       {"D0", "D1"},
       {0, 0},
       {9000, 9000}},
      {"a 45 s penalty counts in the time and keeps its flag",
       {{0, kPenaltyAdd45, 9000, 3}, {1, 0, 10000, 3}, {2, 0, 13600, 3}},
       {"D1", "D0", "D2"},
       {0, 32, 0},
       {10000, 13500, 13600}},
      {"30 s penalty",
       {{0, kPenaltyAdd30, 9000, 3}, {1, 0, 11000, 3}},
       {"D1", "D0"},
       {0, 16},
       {11000, 12000}},
      {"an unserved drive-through goes after every other result",
       {{0, kPenaltyDriveThroughLater, 9000, 3}, {1, 0, 9900, 3}, {2, 0, 20000, 2}},
       {"D1", "D2", "D0"},
       {0, 0, 4},
       {9900, 20000, 9000}},
      {"stop-go; fewer laps behind more laps",
       {{0, kPenaltyStopGo, 9000, 3}, {1, 0, 9900, 2}, {2, 0, 9950, 3}},
       {"D2", "D1", "D0"},
       {0, 0, 8},
       {9950, 9900, 9000}},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGlobals();
    gSessionPhase = SessionPhase::kRace;
    cars_.clear();
    for (const Finisher& f : c.finishers) Add(f.slot).race.penalty = f.penalty;
    for (const Finisher& f : c.finishers) {
      gRaceState.slots[f.slot].car->race.raceTimeAtCrossing = f.time;
      gRaceState.AddResult(f.slot, f.time, f.laps);
    }
    EXPECT_EQ(Names(), c.order);
    for (size_t k = 0; k < c.order.size(); ++k) {
      EXPECT_EQ(gRaceState.results[k].resultFlags, c.flags[k]) << k;
      EXPECT_EQ(gRaceState.results[k].raceTime, c.times[k]) << k;
    }
  }
  // The disqualified car carries the text; grid place is start position + 1.
  EXPECT_STREQ(gRaceState.slots[0].car->statusText, "DISQUALIFIED");
  EXPECT_EQ(gRaceState.results[0].gridPlace, 3);
  EXPECT_EQ(gRaceState.results[0].playerId, 12);
}

TEST_F(Standings, FirstFinisherEndsEveryCarThatCrossedAfterIt) {
  Add(0);
  Car& later = Add(1);
  Car& earlier = Add(2);
  later.race.raceTimeAtCrossing = 9100;
  later.race.lapsDone = 2;
  earlier.race.raceTimeAtCrossing = 8000;
  gRaceState.AddResult(0, 9000, 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D0", "D1"}));
  EXPECT_TRUE(later.race.finishedFlag);
  EXPECT_TRUE(later.race.resultRecorded);
  EXPECT_FALSE(earlier.race.resultRecorded);
  EXPECT_EQ(gRaceState.results[1].laps, 2);
  EXPECT_EQ(gRaceState.resultsResendFrame, gFramesDone + 100);
}

TEST_F(Standings, CourseNotCompletedDisqualifies) {
  gLayoutCircleCount = 1;
  gLayoutCircles[0] = LayoutCircle{};  // a route checker of index 0
  Car& car = Add(0);
  car.race.routeChecker = 0;
  gRaceState.AddResult(0, 9000, 3);
  EXPECT_EQ(gRaceState.results[0].resultFlags, 64);
  EXPECT_EQ(gRaceState.results[0].routeFlag, 0);
  EXPECT_STREQ(car.statusText, "DISQUALIFIED");
}

TEST_F(Standings, FullTableIgnoresFinishersAndTimedResultsMustBeatTheLast) {
  gMaxRaceCars = 2;
  for (int n = 0; n < 3; ++n) Add(n).race.raceTimeAtCrossing = 100000;
  gRaceState.AddResult(0, 9000, 3);
  gRaceState.AddResult(1, 9100, 3);
  gRaceState.AddResult(2, 8000, 3);  // beyond the limit
  EXPECT_EQ(Names(), (std::vector<std::string>{"D0", "D1"}));

  ResetGlobals();
  gSessionPhase = SessionPhase::kQualifying;
  for (int n = 0; n < 3; ++n) Add(n);
  gRaceState.AddTimedResult(0, 6000, 0, 0);
  gRaceState.AddTimedResult(1, 6100, 0, 0);
  gRaceState.AddTimedResult(2, 6200, 0, 0);  // slower than the last: nothing
  EXPECT_EQ(Names(), (std::vector<std::string>{"D0", "D1"}));
  gRaceState.AddTimedResult(2, 6050, 0, 0);  // drops the last
  EXPECT_EQ(Names(), (std::vector<std::string>{"D0", "D2"}));
}

TEST_F(Standings, TimedResultsKeepEachDriversBestAndPlaySounds) {
  gSessionPhase = SessionPhase::kQualifying;
  for (int n = 0; n < 3; ++n) Add(n);
  gRaceState.AddTimedResult(0, 6000, 6000, 0);  // alone: appended
  gRaceState.AddTimedResult(1, 5900, 5900, 0);  // new first place
  gRaceState.AddTimedResult(2, 5950, 5950, 0);  // between
  gRaceState.AddTimedResult(0, 6100, 6100, 0);  // not better: nothing
  gRaceState.AddTimedResult(2, 5900, 5900, 0);  // equal to the first: behind it
  EXPECT_EQ(Names(), (std::vector<std::string>{"D1", "D2", "D0"}));
  EXPECT_EQ(gRaceState.results[1].raceTime, 5900u);
  EXPECT_EQ(sound_.played, (std::vector<int32_t>{2, 5, 6, 6}));
  // Without a total time there is no sound.
  sound_.played.clear();
  gRaceState.AddTimedResult(0, 5000, 0, 0);
  EXPECT_TRUE(sound_.played.empty());
}

TEST_F(Standings, AnnouncementsWaitForCarsOnTheSameLap) {
  Car& winner = Add(0, 0);  // the local driver
  Car& second = Add(1);
  Car& third = Add(2);
  second.race.lapsDone = 2;
  third.race.lapsDone = 1;
  second.race.raceTimeAtCrossing = 8900;
  third.race.raceTimeAtCrossing = 8800;
  gRaceState.AddResult(0, 9000, 3);
  gRaceState.AnnounceResults();
  EXPECT_EQ(messages_.lines, (std::vector<std::string>{"D0^8 won the race"}));
  EXPECT_STREQ(winner.statusText, "WINNER");
  EXPECT_EQ(sound_.played, (std::vector<int32_t>{5, 2}));
  EXPECT_EQ(gRaceState.waitingForFinishers, 0);

  // The third car finishes a lap down while the second still runs with as
  // many laps: it waits, with one message at once.
  messages_.lines.clear();
  sound_.played.clear();
  gRaceState.AddResult(2, 12000, 2);
  gRaceState.AnnounceResults();
  gRaceState.AnnounceResults();
  EXPECT_EQ(gRaceState.waitingForFinishers, 1);
  EXPECT_EQ(messages_.lines, (std::vector<std::string>{"D2^8 finished 1 lap behind"}));
  EXPECT_TRUE(sound_.played.empty());
  EXPECT_EQ(gRaceState.results[1].resultFlags, 1);

  // The second finishes on the lead lap: both are announced, the waiting
  // one as a final position.
  messages_.lines.clear();
  gRaceState.AddResult(1, 12500, 3);
  gRaceState.AnnounceResults();
  EXPECT_EQ(messages_.lines,
            (std::vector<std::string>{"D1^8 finished 2nd", "D2^8's final position is 3rd"}));
  EXPECT_STREQ(second.statusText, "2nd");
  EXPECT_STREQ(third.statusText, "3rd");
  EXPECT_EQ(gRaceState.results[2].resultFlags, 2);
  EXPECT_EQ(gRaceState.waitingForFinishers, 0);
  EXPECT_EQ(sound_.played, (std::vector<int32_t>{2}));
}

TEST_F(Standings, PenaltyResultWaitsForACarOneLapBehind) {
  Car& penalised = Add(0);
  Car& other = Add(1);
  penalised.race.penalty = kPenaltyAdd30;
  other.race.lapsDone = 2;
  other.race.raceTimeAtCrossing = 100;
  gRaceState.AddResult(0, 9000, 3);
  gRaceState.AnnounceResults();
  EXPECT_EQ(gRaceState.waitingForFinishers, 1);
  EXPECT_EQ(messages_.lines, (std::vector<std::string>{"D0^8 finished"}));
  other.race.lapsDone = 1;
  gRaceState.AnnounceResults();
  EXPECT_EQ(gRaceState.waitingForFinishers, 0);
  EXPECT_EQ(messages_.lines.back(), "D0^8 won the race");
}

TEST_F(Standings, PendingResultsSettleOnceTheDelayHasPassed) {
  Add(0);
  Add(1).race.raceTimeAtCrossing = 100;
  gFramesDone = 1000;
  gRaceState.AddResult(0, 9000, 3);
  ASSERT_EQ(gRaceState.resultsResendFrame, 1100u);
  SettleRaceResults(1103, 3, false);  // still within the delay
  EXPECT_TRUE(messages_.lines.empty());
  SettleRaceResults(1104, 3, false);
  EXPECT_EQ(messages_.lines, (std::vector<std::string>{"D0^8 won the race"}));
  EXPECT_EQ(gRaceState.resultsResendFrame, 0u);
  // Everything announced: a change asks for nothing more.
  gRaceState.ResultsChanged();
  EXPECT_EQ(gRaceState.resultsResendFrame, 0u);
}

TEST_F(Standings, AnnouncementTexts) {
  struct Case {
    const char* what;
    int32_t slots, place, lapsBehind;
    uint8_t flags;
    const char* line;
  } cases[] = {
      {"alone", 1, 0, 0, 0, "D0^8 finished"},
      {"placed first time", 3, 2, 0, 0, "D2^8 finished 3rd"},
      {"disqualified", 3, 1, 0, 4, "D1^8 is disqualified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGlobals();
    gSessionPhase = SessionPhase::kQualifying;  // qualifying announces at once
    cars_.clear();
    messages_.lines.clear();
    for (int n = 0; n < c.slots; ++n) Add(n);
    for (int n = 0; n < c.slots; ++n) {
      ResultRecord& r = gRaceState.results[n];
      std::snprintf(r.name, sizeof r.name, "D%d", n);
      r.playerId = static_cast<uint8_t>(10 + n);
      r.resultFlags = n == c.place ? c.flags : 2;
    }
    gRaceState.resultCount = static_cast<uint8_t>(c.slots);
    gRaceState.AnnounceResults();
    EXPECT_EQ(messages_.lines, (std::vector<std::string>{c.line}));
  }
  // The ordinal table and beyond it.
  char text[32];
  gMaxRaceCars = 20;
  const std::pair<int32_t, const char*> ordinals[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {11, "11th"},
                                                      {20, "20th"}, {21, "unclassified"}, {0, "unclassified"},
                                                      {-5, "unclassified"}};
  for (const auto& [place, want] : ordinals) {
    OrdinalText(text, sizeof text, place);
    EXPECT_STREQ(text, want) << place;
  }
}

// A closed path of 100 nodes with the lap line at node 10.
class Order : public Standings {
 protected:
  void SetUp() override {
    Standings::SetUp();
    path_.flags = 1;
    path_.nodes.resize(100);
    path_.checkpointNodes[0] = 10;
    world_.racePath = world_.currentPath = &path_;
    gTrackWorld = &world_;
  }
  TrackPath path_;
  TrackWorld world_;
};

TEST_F(Order, FinishersFirstThenLapsAndProgress) {
  struct Car_ {
    int32_t node, laps;
    uint8_t beforeLine;
  };
  const Car_ setup[] = {
      {20, 1, 0},   // 0: lap 1, progress 10
      {50, 1, 0},   // 1: lap 1, progress 40
      {5, 0, 1},    // 2: on the grid behind the line (progress 95 > 50): lap -1
      {15, 0, 0},   // 3: lap 0, progress 5
      {400, 1, 0},  // 4: node outside the path: progress 0
      {30, 2, 0},   // 5: finished and announced
  };
  for (int n = 0; n < 6; ++n) {
    Car& c = Add(n);
    c.pathNode = setup[n].node;
    c.race.lapsDone = static_cast<uint16_t>(setup[n].laps);
    c.race.beforeFirstCrossing = setup[n].beforeLine;
  }
  gRaceState.results[0].playerId = 15;
  gRaceState.results[0].resultFlags = 2;
  gRaceState.resultCount = 1;
  gRaceState.ComputeOrder();
  ASSERT_EQ(gRaceState.orderCount, 6);
  const std::vector<uint8_t> order(gRaceState.order, gRaceState.order + 6);
  EXPECT_EQ(order, (std::vector<uint8_t>{5, 1, 0, 4, 3, 2}));

  // Nothing is ordered without a lap line or nodes.
  path_.checkpointNodes[0] = -1;
  gRaceState.ComputeOrder();
  EXPECT_EQ(gRaceState.orderCount, 0);
  path_.checkpointNodes[0] = 10;
  path_.nodes.clear();
  gRaceState.ComputeOrder();
  EXPECT_EQ(gRaceState.orderCount, 0);
}

// Before the first line crossing, with the grid on either side of the line:
// only a car still behind the line it starts from counts a lap down; a car
// out on its first lap is placed by its progress.
TEST_F(Order, BeforeTheFirstCrossingOnlyACarBehindItsLineIsALapDown) {
  struct Car_ {
    int32_t node, laps;
    uint8_t beforeLine, halfPassed;
  };
  const Car_ setup[] = {
      {11, 0, 1, 0},  // 0: standing on its grid place past the line: progress 1
      {80, 0, 1, 1},  // 1: out on its first lap beyond the half: progress 70
      {40, 0, 1, 0},  // 2: out on its first lap, not yet at the half: progress 30
      {8, 0, 1, 0},   // 3: standing on its grid place behind the line: progress 98, a lap down
      {15, 1, 0, 1},  // 4: over the line once: lap 1, progress 5
  };
  for (int n = 0; n < 5; ++n) {
    Car& c = Add(n);
    c.pathNode = setup[n].node;
    c.race.lapsDone = static_cast<uint16_t>(setup[n].laps);
    c.race.beforeFirstCrossing = setup[n].beforeLine;
    c.race.firstLapHalfPassed = setup[n].halfPassed;
  }
  gRaceState.ComputeOrder();
  ASSERT_EQ(gRaceState.orderCount, 5);
  const std::vector<uint8_t> order(gRaceState.order, gRaceState.order + 5);
  EXPECT_EQ(order, (std::vector<uint8_t>{4, 1, 2, 0, 3}));
}

TEST_F(Order, PitFinishCheckEndsOneStuckCar) {
  Car& first = Add(0);
  Car& stuck = Add(1);
  Car& pitted = Add(2);
  first.race.raceTimeAtCrossing = 9000;
  stuck.race.raceTimeAtCrossing = 8000;
  pitted.race.raceTimeAtCrossing = 8000;
  gRaceState.AddResult(0, 9000, 3);
  stuck.race.lapsDone = pitted.race.lapsDone = 2;
  stuck.stepCounter = pitted.stepCounter = 8801;
  pitted.race.pitLaneState = kPitLaneIn;
  gRaceState.PitFinishCheck();
  EXPECT_TRUE(stuck.race.resultRecorded);
  EXPECT_FALSE(pitted.race.resultRecorded);
  EXPECT_EQ(Names(), (std::vector<std::string>{"D0", "D1"}));
  // A car that crossed within 800 frames is left alone.
  Car& racing = Add(3);
  racing.race.raceTimeAtCrossing = 8000;
  racing.stepCounter = 8800;
  gRaceState.PitFinishCheck();
  EXPECT_FALSE(racing.race.resultRecorded);
}

TEST_F(Order, StartCheckPacketsAndTyreWarnings) {
  world_.startPlaceCount = 8;
  path_.drivableFraction = 0.5f;  // rallycross: half the path off the drivable surfaces
  gConfig.aiUsePlySetup = 0;
  Add(0, 2);
  std::snprintf(gRaceState.slots[0].body.carName, 32, "%s", gCarNames[3]);  // not for rallycross
  Add(1, 2);
  std::snprintf(gRaceState.slots[1].body.carName, 32, "%s", gCarNames[0]);
  Add(2, 0);  // road tyres
  gRaceState.raceLength = 250;
  gRaceState.CheckStart();
  EXPECT_EQ(gRaceState.raceLength, 238);
  EXPECT_EQ(net_.OfType(11), (std::vector<std::vector<uint8_t>>{{11, 0, 10, 0}}));
  EXPECT_EQ(net_.OfType(86), (std::vector<std::vector<uint8_t>>{{86, 11, 0, 0}}));
  EXPECT_EQ(net_.sent().back().how, 'F');
  EXPECT_EQ(messages_.system, (std::vector<std::string>{"^6Warning : Road tyres on rallycross track"}));

  // Rallycross tyres on a road track.
  messages_.system.clear();
  path_.drivableFraction = 0.7f;
  for (AxleSetup& a : gRaceState.slots[2].body.setup.axles) a.tyreType = 6;
  gRaceState.CheckStart();
  EXPECT_EQ(messages_.system, (std::vector<std::string>{"^6Warning : Rallycross tyres on road track"}));

  // Too many cars for the start places: nothing is sent.
  world_.startPlaceCount = 2;
  net_.Clear();
  gRaceState.CheckStart();
  EXPECT_TRUE(net_.sent().empty());

  // An autocross layout makes the race one lap.
  gLayoutStart.defined = 1;
  gRaceState.SetRaceLength(20);
  EXPECT_EQ(gRaceState.raceLength, 1);
}

}  // namespace
