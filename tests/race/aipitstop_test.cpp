// The computer drivers' pit stops and fuel: the fuel strategy as a table,
// the fuel report's packet and line, the pit decision at the last split,
// the lap-line decisions after the race and in qualifying, the pit route on
// the kit's first sample site and its refusals, following the route to its
// end, the stages of the pit-box manoeuvre, and whole headless races on the
// kit site: a stop for fuel, penalties served, the cool-down lap and the
// garage, the pull-over on an open path, a qualifying run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "headless_race.h"
#include "race/aipitstop.h"
#include "support/installed.h"
#include "support/queued_packets.h"
#include "support/test_support.h"
#include "vehicle/pitstop.h"
#include "vehicle/tyre.h"
#include "vehicle/wheel.h"

namespace {

using testsupport::SampleFolder;

constexpr int32_t kOne = 65536;

// ---------------------------------------------------------------------------
// The fuel strategy

struct FuelCase {
  const char* name;
  int32_t length;  // race length code
  int32_t qualifying;
  bool pitBoxes, stopRequired, hasPath;
  float lapTime, fuelPerLap, tank;
  int32_t percent, stints;
};

TEST(FuelStrategy, Table) {
  const FuelCase cases[] = {
      // 1 stint: 61 x 2.5 x 1.05 = 160 %; 2 stints of 31 laps: round(81.375 + 0.5).
      {"sixty laps", 60, 0, true, false, true, 90, 2.5f, 100, 82, 2},
      {"no pit boxes", 60, 0, false, false, true, 90, 2.5f, 100, 100, 1},
      {"practice", 0, 0, true, false, true, 90, 2.5f, 100, 50, 7},
      {"no path", 60, 0, true, false, false, 90, 2.5f, 100, 0, 7},
      // One hour of 90 s laps: round(40 - 0.499999) = 40 laps, 41 x 1.05 -> 44 %.
      {"timed race", 191, 0, true, false, true, 90, 1.0f, 100, 44, 1},
      // Three laps on a closed track: 4 x 2.625 = 10.5 -> 11 %.
      {"qualifying", 60, 1, true, true, true, 90, 2.5f, 100, 11, 1},
      // A stop required: at least 2 stints, 6 laps each.
      {"stop required", 10, 0, true, true, true, 90, 2.5f, 100, 16, 2},
      // An hour of 3000 s laps is 1 lap: fewer than the 2 stints required.
      {"more stints than laps", 191, 0, true, true, true, 3000, 2.5f, 100, 1, 7},
      {"no lap time", 60, 0, true, false, true, 0, 2.5f, 100, 100, 1},
      {"no tank", 60, 0, true, false, true, 90, 2.5f, 0, 100, 1},
      {"fuel per lap below 0", 60, 0, true, false, true, 90, -1.0f, 100, 100, 1},
      {"laps code 101", 101, 0, true, false, true, 90, 0.5f, 100, 59, 1},
  };
  for (const FuelCase& c : cases) {
    SCOPED_TRACE(c.name);
    AiKnowledge k;
    k.lapTime = c.lapTime;
    k.fuelPerLap = c.fuelPerLap;
    k.tankCapacity = c.tank;
    FuelStrategyRace race;
    race.hasPath = c.hasPath;
    race.closed = true;
    race.pitBoxes = c.pitBoxes;
    race.stopRequired = c.stopRequired;
    race.raceLength = c.length;
    int32_t stints = 7;
    EXPECT_EQ(FuelStrategy(k, race, c.qualifying, &stints), c.percent);
    EXPECT_EQ(stints, c.stints);
  }
}

TEST(FuelStrategy, AQualifyingRunOnAnOpenTrackIsOneLap) {
  AiKnowledge k;
  k.lapTime = 90;
  k.fuelPerLap = 2.5f;
  k.tankCapacity = 100;
  FuelStrategyRace race;
  race.hasPath = true;
  race.closed = false;
  race.raceLength = 5;
  int32_t stints = 0;
  // 2 laps x 2.625 = 5.25 -> 6 %.
  EXPECT_EQ(FuelStrategy(k, race, 1, &stints), 6);
  EXPECT_EQ(stints, 1);
}

// ---------------------------------------------------------------------------
// On the kit's first sample site

class Lines final : public NullReports {
 public:
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class AiPitStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    NewRace();
    oldOptions_ = gHostOptions;
    Provider<ReportProvider>::Install(&lines_);
  }
  void TearDown() override {
    Provider<ReportProvider>::Install(nullptr);
    gHostOptions = oldOptions_;
    race_.reset();
    cwd_.reset();
  }
  void NewRace() {
    race_.reset();
    race_ = std::make_unique<headless::HeadlessRace>();
    ASSERT_TRUE(race_->Ready()) << race_->error;
  }
  // A race of `laps` laps with one driver of the hatch; one frame run, so
  // that its line and pit route are loaded; the driver racing.
  AiDriver& StartRacing(int32_t laps = 10) {
    EXPECT_TRUE(race_->Start({0}, 4, laps)) << race_->error;
    race_->Frame();
    AiDriver& d = *race_->DriverOf(0);
    d.SetState(AI_RACING);
    return d;
  }
  Car& CarOf() { return *race_->CarOf(0); }

  Lines lines_;
  uint32_t oldOptions_ = 0;
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<headless::HeadlessRace> race_;
};

// The route on the kit site's path: the pit lane proper (every node from its
// first flagged one) between two transitions of at least 5 nodes that stay
// on the road, from and back to line nodes, every node with a unit
// direction and an upward normal.
TEST_F(AiPitStopTest, ThePitRouteIsBuiltOnTheKitSite) {
  AiDriver& d = StartRacing();
  ASSERT_EQ(d.pitRouteOk, 1);
  const int32_t n = static_cast<int32_t>(d.line.nodes.size());
  const int32_t count = static_cast<int32_t>(d.pitRoute.nodes.size());
  const std::vector<PathNode>& lane = race_->World().aiPath->secondNodes;
  int32_t flagged = 0;
  for (const PathNode& p : lane) flagged += (p.kind & 8) ? 1 : 0;
  ASSERT_GE(flagged, 20);
  EXPECT_EQ(lane.front().kind & 8, 0) << "a lead-in node before the pit lane proper";
  EXPECT_LT(d.pitEntryNode, static_cast<uint32_t>(n));
  EXPECT_LT(d.pitExitNode, static_cast<uint32_t>(n));
  EXPECT_EQ(d.pitRoute.nodes.front().x, d.line.nodes[d.pitEntryNode].x);
  EXPECT_EQ(d.pitRoute.nodes.back().x, d.line.nodes[d.pitExitNode].x);
  int32_t firstLane = -1, lastLane = -1;
  for (int32_t i = 0; i < count; ++i) {
    const AiNode& r = d.pitRoute.nodes[static_cast<size_t>(i)];
    EXPECT_NEAR(std::hypot(r.direction[0], r.direction[1]), 1.0f, 1e-3f);
    EXPECT_GT(r.normal[2], 0.1f);
    for (const PathNode& p : lane)
      if ((p.kind & 8) && r.x == p.x && r.y == p.y) {
        if (firstLane < 0) firstLane = i;
        lastLane = i;
      }
  }
  ASSERT_GE(firstLane, 0);
  // Node 0 is the line node, the entry's curve the nodes up to the lane.
  EXPECT_GE(firstLane, 5) << "the entry transition";
  EXPECT_GE(count - 1 - lastLane, 5) << "the exit transition";
  EXPECT_EQ(lastLane - firstLane + 1, flagged);
  // Both transitions on the road's surface.
  for (int32_t i = 1; i < count - 1; ++i) {
    if (i >= firstLane && i <= lastLane) continue;
    const AiNode& r = d.pitRoute.nodes[static_cast<size_t>(i)];
    EXPECT_NE(SurfaceOf(r.leftSurface).road, 0) << "route node " << i;
  }
  // The route's speeds keep to the pit lane's limit inside the zone.
  for (const AiNode& r : d.pitRoute.nodes)
    if (race_->World().FindSpeedLimitZone(r.x, r.y)) {
      EXPECT_LE(r.speed, 79.0f * 0.2777778f + 1e-3f);
    }
}

// No flagged node, or a pit-lane end that lies off the path: no route, and
// the driver then plans no stop even on an empty tank.
TEST_F(AiPitStopTest, WithoutAUsablePitLaneThereIsNoRouteAndNoStop) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "no flagged node" : "an end off the path");
    if (variant == 1) NewRace();
    AiDriver& d = StartRacing();
    ASSERT_EQ(d.pitRouteOk, 1);
    std::vector<PathNode>& lane = race_->World().aiPath->secondNodes;
    if (variant == 0)
      for (PathNode& p : lane) p.kind = 0;
    else
      lane.back().x = 400 * kOne;
    EXPECT_EQ(d.BuildPitRoute(), 0);
    ASSERT_EQ(d.LoadPathInfo(), 1);
    EXPECT_EQ(d.pitRouteOk, 0);
    EXPECT_TRUE(d.pitRoute.nodes.empty());
    d.SetState(AI_RACING);
    CarOf().fuel = 0.1f;
    d.OnSplitLine(LapLineCount());
    EXPECT_EQ(d.pitPlan, 0);
  }
}

// The pit decision at the last split, case by case from a clean car.
TEST_F(AiPitStopTest, DecisionsAtTheLastSplit) {
  AiDriver& d = StartRacing(10);
  ASSERT_EQ(d.pitRouteOk, 1);
  Car& car = CarOf();
  const float lap = d.line.fuelPerLap * 1.05f;
  ASSERT_GT(lap, 0.0f);
  struct Case {
    const char* name;
    float fuelLaps;
    int32_t lapsCompleted;
    uint8_t penalty;
    bool stopRequired;
    int32_t wheelFault;  // 0 none, 1 spring set, 2 toe, 3 worn tread
    bool noBoxes;
    bool otherSplit;
    uint8_t plan;
  };
  const Case cases[] = {
      {"1.4 laps of fuel", 1.4f, 2, 0, false, 0, false, false, 3},
      {"1.6 laps of fuel", 1.6f, 2, 0, false, 0, false, false, 0},
      {"not the last split", 1.4f, 2, 0, false, 0, false, true, 0},
      {"compulsory stop, 4 laps to go", 9, 6, 0, true, 0, false, false, 0},
      {"compulsory stop, 3 laps to go", 9, 7, 0, true, 0, false, false, 3},
      {"the last lap", 1.4f, 9, 0, true, 0, false, false, 0},
      {"the last lap, a drive-through", 9, 9, 2, false, 0, false, false, 1},
      {"a drive-through not servable yet", 9, 2, 1, false, 0, false, false, 1},
      {"a stop-go", 9, 2, 4, false, 0, false, false, 2},
      {"a set spring", 9, 2, 0, false, 1, false, false, 3},
      {"a bent toe", 9, 2, 0, false, 2, false, false, 3},
      {"a worn tread", 9, 2, 0, false, 3, false, false, 3},
      {"no pit boxes", 1.4f, 2, 0, false, 0, true, false, 0},
  };
  const int32_t boxes = race_->World().pitBoxCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.pitPlan = 0;
    d.pitLap = 0;
    car.fuel = c.fuelLaps * lap;
    car.race.lapsCompleted = static_cast<uint16_t>(c.lapsCompleted);
    car.race.penalty = c.penalty;
    gHostOptions = c.stopRequired ? (oldOptions_ | 64u) : (oldOptions_ & ~64u);
    CarWheel& w = car.wheels[0];
    const CarWheel saved = w;
    if (c.wheelFault == 1) w.springSet = 0.004f * car.tyreShapes[w.axle & 1].radius + 0.001f;
    if (c.wheelFault == 2) w.toe = 0.05f;
    if (c.wheelFault == 3) w.display[kDisplayDepth0 + 1] = 2;
    race_->World().pitBoxCount = c.noBoxes ? 0 : boxes;
    d.OnSplitLine(LapLineCount() - (c.otherSplit ? 1 : 0));
    race_->World().pitBoxCount = boxes;
    w = saved;
    EXPECT_EQ(d.pitPlan, c.plan);
    if (c.plan == 3) {
      EXPECT_EQ(d.pitLap, c.lapsCompleted + 1);
    }
    if (c.plan >= 2) {
      EXPECT_LT(d.pitBox, boxes);
    }
  }
  // A plan in hand is kept until its stop.
  d.pitPlan = 2;
  car.race.penalty = 2;
  d.OnSplitLine(LapLineCount());
  EXPECT_EQ(d.pitPlan, 2);
}

// After the race: the cool-down with the garage (pit box slot + 1) as the
// target on the closed track, a countdown of 1.00 to 17.38 s drawn at the
// next lap line; on an open track the driver pulls over. In qualifying the
// run ends after 3 counted laps.
TEST_F(AiPitStopTest, LapLineDecisions) {
  AiDriver& d = StartRacing(3);
  Car& car = CarOf();
  d.OnLapLine();
  EXPECT_EQ(d.state, AI_RACING) << "a race still running";
  car.race.finishedFlag = 1;
  d.OnLapLine();
  EXPECT_EQ(d.state, AI_COOL_DOWN);
  ASSERT_EQ(d.pitPlan, 4);
  EXPECT_EQ(d.pitBox, 1) << "the box the car drives into";
  const MeshObject* garage = race_->World().pitBoxes[1];
  EXPECT_EQ(d.boxX, garage->x);
  EXPECT_EQ(d.boxY, garage->y);
  // Heading pi/2: a = 3 pi / 2, (-sin a, cos a) = (1, 0).
  EXPECT_NEAR(d.boxDir[0], 1.0f, 1e-4f);
  EXPECT_NEAR(d.boxDir[1], 0.0f, 1e-4f);
  d.OnLapLine();
  EXPECT_GE(d.countdown, 100u);
  EXPECT_LE(d.countdown, 1738u);

  TrackPath& path = *race_->World().aiPath;
  path.flags &= ~1u;
  d.SetState(AI_RACING);
  d.pitPlan = 0;
  d.OnLapLine();
  path.flags |= 1u;
  EXPECT_EQ(d.state, AI_PULL_OVER);
  EXPECT_EQ(d.pitPlan, 0);

  car.race.finishedFlag = 0;
  const SessionPhase oldPhase = gSessionPhase;
  gSessionPhase = SessionPhase::kQualifying;
  d.SetState(AI_RACING);
  d.pitLap = 1;
  car.race.lapsDone = 3;
  d.OnLapLine();
  EXPECT_EQ(d.state, AI_RACING) << "2 counted laps of the run";
  car.race.lapsDone = 4;
  d.OnLapLine();
  EXPECT_EQ(d.state, AI_COOL_DOWN);
  gSessionPhase = oldPhase;
}

// The route is entered at pitEntryNode only with a plan, and left at its
// end: the plan ends there except the garage's.
TEST_F(AiPitStopTest, EnteringAndLeavingTheRoute) {
  AiDriver& d = StartRacing();
  ASSERT_EQ(d.pitRouteOk, 1);
  d.EnterPitRouteAt(static_cast<int32_t>(d.pitEntryNode));
  EXPECT_EQ(d.onPitRoute, 0) << "no plan";
  d.pitPlan = 3;
  d.EnterPitRouteAt(static_cast<int32_t>(d.pitEntryNode) + 1);
  EXPECT_EQ(d.onPitRoute, 0);
  d.EnterPitRouteAt(static_cast<int32_t>(d.pitEntryNode));
  EXPECT_EQ(d.onPitRoute, 1);
  EXPECT_EQ(d.boxStage, 1);
  EXPECT_EQ(d.routeNode, 0u);
  for (uint8_t plan : {3, 4}) {
    d.pitPlan = plan;
    d.onPitRoute = 1;
    d.routeNode = static_cast<uint32_t>(d.pitRoute.nodes.size() - 1);
    const AiNode& last = d.pitRoute.nodes.back();
    AiNode T = d.line.nodes[d.pitExitNode];
    const int32_t lineX = T.x;
    d.FollowPitRoute(int64_t{last.x} + RoundToInt(last.direction[0] * 2 * kOne),
                     int64_t{last.y} + RoundToInt(last.direction[1] * 2 * kOne), &T);
    EXPECT_EQ(d.onPitRoute, 0);
    EXPECT_EQ(d.pitPlan, plan == 4 ? 4 : 0);
    EXPECT_EQ(T.x, lineX) << "the line's record stays";
  }
}

// The box manoeuvre on the pit lane towards box 1 (4 m left of the lane).
class PitBoxTest : public AiPitStopTest {
 protected:
  void SetUp() override {
    AiPitStopTest::SetUp();
    AiDriver& d = StartRacing();
    d.pitPlan = 3;
    d.pitBox = 0;
    d.boxStage = 1;
    d.onPitRoute = 1;
    d.view.pitLaneState = kPitLaneIn;
    d.view.speed = 10.0f;
    T_.x = 0;
    T_.y = -30 * kOne;
    T_.direction[0] = 1.0f;
  }
  // The manoeuvre with the predicted point at (x, y) metres.
  float Step(float x, float y) {
    float e = 99.0f;
    race_->DriverOf(0)->DrivePitBox(&e, RoundToInt(x * kOne), RoundToInt(y * kOne), T_);
    return e;
  }
  AiNode T_;
};

TEST_F(PitBoxTest, TurnsInOnceTheArcFitsThenLinesUpAndStops) {
  AiDriver& d = *race_->DriverOf(0);
  const float R = d.pitSpeed * d.pitSpeed / 6.936651f;
  const float s = std::sqrt(2.0f * 2.0f * R - 4.0f);  // h = 2 m
  Step(4.0f - 2.0f * s - 1.0f, -30.0f);
  EXPECT_EQ(d.boxStage, 1) << "the arcs do not fit at this point";
  EXPECT_FLOAT_EQ(d.targetDir[0], 1.0f);
  Step(4.0f - 2.0f * s + 1.0f, -30.0f);
  ASSERT_EQ(d.boxStage, 2);
  // Turned left (towards the box) by asin(s / R).
  EXPECT_NEAR(d.boxDir[1], s / R, 1e-3f);
  EXPECT_GT(d.boxDir[1], 0.0f);
  Step(static_cast<float>(d.boxX) / kOne, static_cast<float>(d.boxY) / kOne);
  EXPECT_EQ(d.boxStage, 3);
  EXPECT_FLOAT_EQ(d.boxDir[0], 1.0f);
  // Slow near the box: the speed rule brakes to 3 m/s.
  d.throttleDemand = 1.0f;
  Step(3.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 4);
  Step(3.5f, -26.0f);
  EXPECT_EQ(d.throttleDemand, 0.0f);
  EXPECT_GT(d.brakeDemand, 0.0f);
  d.view.pitStopInProgress = 1;
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 5);
}

TEST_F(PitBoxTest, AStopGoStandsItsThousandSteps) {
  AiDriver& d = *race_->DriverOf(0);
  Car& car = CarOf();
  d.pitPlan = 2;
  d.boxStage = 5;
  d.view.pitLaneState = kPitLaneDone;
  car.race.restStartStep = car.stepCounter;
  car.stepCounter += 1000;
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 5);
  car.stepCounter += 1;
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 6);
  // Leaving: the turn-out point ahead, half-way back to the lane.
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 7);
  EXPECT_LT(d.boxDir[1], 0.0f) << "turning right, back to the lane";
}

TEST_F(PitBoxTest, AServiceStopLeavesWhenTheWorkIsDone) {
  AiDriver& d = *race_->DriverOf(0);
  d.boxStage = 5;
  d.view.pitLaneState = kPitLaneWorking;
  d.view.pitWorkPending = 1;
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 5);
  d.view.pitLaneState = kPitLaneDone;
  Step(4.0f, -26.0f);
  EXPECT_EQ(d.boxStage, 6);
}

// Held up in the lane beside another box, the car gets its stop there (the
// pit-lane rules start one at any box): it stands for it with the throttle
// shut, and once that stop is done it does not wait at its own box for a
// second one.
TEST_F(PitBoxTest, AStopMadeAtAnotherBoxCounts) {
  AiDriver& d = *race_->DriverOf(0);
  struct Case {
    const char* name;
    uint8_t stage, plan;
    uint8_t inProgress, laneState;
    uint8_t stage2, plan2;  // after the step
  };
  const Case cases[] = {
      {"a stop begun on the way", 3, 3, 1, kPitLaneWorking, 5, 3},
      {"a stop-go begun on the way", 2, 2, 1, kPitLaneDone, 5, 2},
      {"a stop made on the way", 3, 3, 0, kPitLaneDone, 0, 1},
      {"at its box after a stop elsewhere", 4, 3, 0, kPitLaneDone, 6, 3},
      {"at its box, the stop to begin", 4, 3, 0, kPitLaneIn, 4, 3},
      {"on the way, no stop yet", 3, 3, 0, kPitLaneIn, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.boxStage = c.stage;
    d.pitPlan = c.plan;
    d.view.pitStopInProgress = c.inProgress;
    d.view.pitLaneState = c.laneState;
    d.view.pitWorkPending = c.laneState == kPitLaneWorking ? 1 : 0;
    d.view.speed = 0.5f;
    d.boxX = 4 * kOne;
    d.boxY = -26 * kOne;
    d.boxDir[0] = 1.0f;
    d.boxDir[1] = 0.0f;
    d.throttleDemand = 1.0f;
    Step(-2.0f, -26.5f);
    EXPECT_EQ(d.boxStage, c.stage2);
    EXPECT_EQ(d.pitPlan, c.plan2);
    if (c.stage2 == 5) {
      EXPECT_EQ(d.throttleDemand, 0.0f);
      EXPECT_GT(d.brakeDemand, 0.0f);
    }
  }
}

// A box that the turning radius cannot reach: a drive-through.
TEST_F(PitBoxTest, ABoxTooCloseToTurnIntoBecomesADriveThrough) {
  AiDriver& d = *race_->DriverOf(0);
  d.pitSpeed = std::sqrt(0.5f * 6.936651f);  // R = 0.5 m
  d.view.speed = 1.0f;
  T_.y = RoundToInt(-28.2f * kOne);
  Step(3.5f, -28.2f);
  EXPECT_EQ(d.pitPlan, 1);
}

// Into the garage (a pit box): braking on the box, the driver is stopped
// (and so parked) once the car is nearly still.
TEST_F(PitBoxTest, InItsGarageTheDriverStops) {
  AiDriver& d = *race_->DriverOf(0);
  d.pitPlan = 4;
  d.boxStage = 4;
  d.boxX = 4 * kOne;
  d.boxY = -26 * kOne;
  d.boxDir[0] = 1.0f;
  d.boxDir[1] = 0.0f;
  d.view.speed = 2.0f;
  d.throttleDemand = 1.0f;
  Step(3.5f, -26.0f);
  EXPECT_EQ(d.state, AI_RACING);
  EXPECT_EQ(d.throttleDemand, 0.0f);
  EXPECT_GT(d.brakeDemand, 0.0f);
  d.view.speed = 0.5f;
  Step(3.9f, -26.0f);
  EXPECT_EQ(d.state, AI_STOPPED);
  EXPECT_EQ(d.pitPlan, 4);
}

// The fuel report: packet 56 with the slot's player id when the strategy
// bytes change, nothing queued when they stand, and the line every time.
TEST_F(AiPitStopTest, TheFuelReport) {
  AiDriver& d = StartRacing(60);
  testsupport::TransportLog packets;
  RaceSlot& slot = gRaceState.slots[0];
  int32_t stints = 1;
  const int32_t percent = FuelStrategy(d.line, 0, &stints);
  // The race's start applied its own report; bytes that differ.
  std::memset(slot.info.strategy, 0, sizeof slot.info.strategy);
  ASSERT_EQ(d.ReportFuelStrategy(slot, 0), 1);
  ASSERT_EQ(packets.Packets().size(), 1u);
  const uint8_t p = static_cast<uint8_t>(percent);
  EXPECT_EQ(packets.Packets()[0], (std::vector<uint8_t>{56, slot.info.playerId, 0, 0, p, p, 30, 1}));
  char expected[160];
  std::snprintf(expected, sizeof expected, "AI 1 : %.2f l/lap - fuel %d%% (%d stint%s)",
                static_cast<double>(d.line.fuelPerLap), percent, stints, stints == 1 ? "" : "s");
  ASSERT_FALSE(lines_.lines.empty());
  EXPECT_EQ(lines_.lines.back(), expected);
  const uint8_t same[4] = {p, p, 30, 1};
  std::memcpy(slot.info.strategy, same, 4);
  EXPECT_EQ(d.ReportFuelStrategy(slot, 0), 1);
  EXPECT_EQ(packets.Packets().size(), 1u);
  EXPECT_EQ(lines_.lines.back(), expected);
}

// ---------------------------------------------------------------------------
// Whole races on the kit site

// One driver's race watched frame by frame.
struct PitWatch {
  int32_t stands = 0;          // box stands begun (stage 5)
  int32_t standFrames = 0;     // frames in stage 5
  int32_t routeEntries = 0;    // times the pit route was entered
  float zoneTop = 0.0f;        // top speed inside the pit lane's zone
  float zoneLow = 1e9f;        // lowest speed there
  float standDistance = -1.0f; // from the box when the stand began (m)
  float fuelIn = -1.0f, fuelOut = -1.0f;  // when the stand began, ended
  uint8_t lastStage = 0, lastRoute = 0;
};

class AiPitRaceTest : public headless::SampleRaceTest {
 protected:
  AiDriver& Driver() { return *race_->DriverOf(0); }
  Car& CarOf() { return *race_->CarOf(0); }
  float MetresTo(const MeshObject& o) {
    const float dx = static_cast<float>(int64_t{CarOf().position.x} - o.x) / kOne;
    const float dy = static_cast<float>(int64_t{CarOf().position.y} - o.y) / kOne;
    return std::sqrt(dx * dx + dy * dy);
  }
  // Frames until `done` answers true (at most `frames`); the watch noted.
  template <typename Done>
  void Run(int32_t frames, Done done) {
    AiDriver& d = Driver();
    Car& car = CarOf();
    for (int32_t f = 0; f < frames && !done(); ++f) {
      race_->Frame();
      if (car.race.pitLaneState != kPitLaneOutside) {
        watch.zoneTop = std::max(watch.zoneTop, car.speed);
        watch.zoneLow = std::min(watch.zoneLow, car.speed);
      }
      if (d.onPitRoute && !watch.lastRoute) ++watch.routeEntries;
      if (d.boxStage == 5) {
        ++watch.standFrames;
        if (watch.lastStage != 5) {
          ++watch.stands;
          if (const MeshObject* box = race_->World().pitBoxes[d.pitBox]) watch.standDistance = MetresTo(*box);
          watch.fuelIn = car.fuel;
        }
      } else if (watch.lastStage == 5) {
        watch.fuelOut = car.fuel;
      }
      watch.lastStage = d.boxStage;
      watch.lastRoute = d.onPitRoute;
    }
  }

  PitWatch watch;
};

// A hatch started with fuel for 1.4 laps plans a service stop at the first
// last split, keeps to the pit speed in the zone, stands at its box, takes
// on fuel and finishes the three laps with that one stop.
TEST_F(AiPitRaceTest, ShortOfFuelItPitsOnceAndFinishes) {
  ASSERT_TRUE(race_->Start({0}, 4, 3)) << race_->error;
  race_->Frame();
  AiDriver& d = Driver();
  Car& car = CarOf();
  ASSERT_EQ(d.pitRouteOk, 1);
  car.fuel = 1.4f * d.line.fuelPerLap * 1.05f;
  Run(30000, [&] { return car.race.finishedFlag != 0; });
  ASSERT_EQ(car.race.finishedFlag, 1) << "the race not finished";
  EXPECT_EQ(car.race.lapsDone, 3);
  EXPECT_EQ(watch.routeEntries, 1);
  EXPECT_EQ(watch.stands, 1);
  EXPECT_EQ(car.race.pitStops, 1);
  EXPECT_GT(watch.zoneTop, 5.0f) << "the zone was driven";
  EXPECT_LE(watch.zoneTop, d.pitSpeed);
  EXPECT_EQ(car.race.penalty, kPenaltyNone) << "no speeding in the zone";
  EXPECT_GE(watch.standDistance, 0.0f);
  EXPECT_LE(watch.standDistance, 1.5f);
  EXPECT_GT(watch.fuelOut, watch.fuelIn);
  EXPECT_GT(watch.fuelOut, d.line.fuelPerLap * 1.05f * 1.5f) << "fuel for the rest of the race";
}

// A pending drive-through is served by driving through the lane without a
// stop; a stop-go by a stand of at least 1000 steps at the box. Either way
// the race rules clear the penalty and the driver rejoins the race.
TEST_F(AiPitRaceTest, PenaltiesAreServedInTheRace) {
  for (const uint8_t penalty : {kPenaltyDriveThrough, kPenaltyStopGo}) {
    SCOPED_TRACE(penalty == kPenaltyDriveThrough ? "drive-through" : "stop-go");
    if (penalty == kPenaltyStopGo) {
      race_.reset();
      race_ = std::make_unique<headless::HeadlessRace>();
      watch = PitWatch{};
    }
    ASSERT_TRUE(race_->Start({0}, 4, 3)) << race_->error;
    race_->Frame();
    AiDriver& d = Driver();
    Car& car = CarOf();
    car.race.penalty = penalty;
    Run(12000, [&] { return car.race.penalty == kPenaltyNone && !d.onPitRoute; });
    EXPECT_EQ(car.race.penalty, kPenaltyNone) << "served";
    EXPECT_EQ(watch.routeEntries, 1);
    EXPECT_EQ(d.state, AI_RACING);
    EXPECT_LE(watch.zoneTop, d.pitSpeed);
    if (penalty == kPenaltyDriveThrough) {
      EXPECT_EQ(watch.stands, 0);
      EXPECT_GT(watch.zoneLow, 3.0f) << "no stop in the lane";
    } else {
      EXPECT_EQ(watch.stands, 1);
      EXPECT_GE(watch.standFrames, 1000);
      EXPECT_LE(watch.standDistance, 1.5f);
    }
  }
}

// After the race the formula car (whose line is well above the pit speed on
// the straights) cools down at two thirds of its line's speed, not below
// the pit speed; then it takes the pit route into its garage (pit box
// slot + 1) and parks there: handbrake on, engine off.
TEST_F(AiPitRaceTest, AfterTheRaceItCoolsDownAndParksInItsGarage) {
  ASSERT_TRUE(race_->Start({headless::kKitArchetypes[4]}, 4, 1)) << race_->error;
  AiDriver& d = Driver();
  Car& car = CarOf();
  const int32_t n = static_cast<int32_t>(d.line.nodes.size());
  // The top speed reached at each node, racing and cooling down.
  std::vector<float> racing(static_cast<size_t>(n)), cooling(static_cast<size_t>(n));
  int32_t finishNode = -1;
  const auto note = [&](std::vector<float>& top) {
    const int32_t node = d.follower.node;
    if (node >= 0 && node < n && !d.onPitRoute)
      top[static_cast<size_t>(node)] = std::max(top[static_cast<size_t>(node)], car.speed);
  };
  Run(12000, [&] {
    note(racing);
    return d.state != AI_RACING && d.state != AI_START_WAIT;
  });
  ASSERT_EQ(d.state, AI_COOL_DOWN);
  ASSERT_EQ(d.pitPlan, 4);
  finishNode = d.follower.node;
  const MeshObject* garage = race_->World().pitBoxes[1];
  ASSERT_NE(garage, nullptr);
  Run(12000, [&] {
    if (d.state == AI_COOL_DOWN) note(cooling);
    return d.state == AI_STOPPED;
  });
  ASSERT_EQ(d.state, AI_STOPPED);
  // The nodes from the second after the finish to the pit entry: the first
  // two leave the car time to slow down.
  int32_t slower = 0, checked = 0;
  for (int32_t k = (finishNode + 3) % n; k != static_cast<int32_t>(d.pitEntryNode); k = (k + 1) % n) {
    const float aim = std::max(0.667f * d.line.nodes[static_cast<size_t>(k)].speed, d.pitSpeed);
    ++checked;
    EXPECT_LE(cooling[static_cast<size_t>(k)], aim + 1.0f) << "node " << k;
    if (racing[static_cast<size_t>(k)] > aim + 1.0f) ++slower;
  }
  EXPECT_GE(checked, 10);
  EXPECT_GE(slower, 4) << "racing, the car was faster than the cool-down allows";
  EXPECT_EQ(d.pitPlan, 4);
  EXPECT_LE(MetresTo(*garage), 2.0f);
  Run(300, [] { return false; });
  EXPECT_EQ(d.state, AI_STOPPED);
  EXPECT_LT(car.speed, 0.1f);
  EXPECT_LE(MetresTo(*garage), 2.0f);
  EXPECT_EQ(car.controls[ControlWord::kHandbrake], 65535) << "handbrake";
  EXPECT_EQ(car.engine.running, 0u);
}

// On an open path the finished car pulls over and stops: no cool-down lap,
// no garage. (The kit's path opened once the car is under way, so that its
// last node lies just past the lap line.)
TEST_F(AiPitRaceTest, OnAnOpenPathTheFinishedCarPullsOverAndStops) {
  ASSERT_TRUE(race_->Start({0}, 4, 1)) << race_->error;
  AiDriver& d = Driver();
  Car& car = CarOf();
  Run(3000, [&] { return d.follower.node >= 3 && d.follower.node < 20; });
  ASSERT_EQ(d.state, AI_RACING);
  race_->World().aiPath->flags &= ~1u;
  bool cooled = false;
  Run(12000, [&] {
    cooled = cooled || d.state == AI_COOL_DOWN;
    return car.race.finishedFlag != 0;
  });
  ASSERT_EQ(car.race.finishedFlag, 1);
  EXPECT_EQ(d.state, AI_PULL_OVER);
  Run(3000, [&] {
    cooled = cooled || d.state == AI_COOL_DOWN;
    return d.state == AI_STOPPED && car.speed < 0.1f;
  });
  EXPECT_FALSE(cooled);
  EXPECT_EQ(d.state, AI_STOPPED);
  EXPECT_LT(car.speed, 0.1f);
  EXPECT_EQ(d.pitPlan, 0);
  EXPECT_EQ(watch.routeEntries, 0);
}

// In qualifying a run ends after 3 counted laps: the driver races through
// the first two lap lines and cools down from the third, bound for its
// garage.
TEST_F(AiPitRaceTest, AQualifyingRunEndsAfterThreeCountedLaps) {
  ASSERT_TRUE(race_->Start({0}, 4, 3, true)) << race_->error;
  gRaceState.qualifyingMinutes = 30;
  AiDriver& d = Driver();
  Car& car = CarOf();
  Run(30000, [&] {
    if (car.race.lapsDone > 0 && car.race.lapsDone < 3) {
      EXPECT_EQ(d.state, AI_RACING) << "lap " << car.race.lapsDone;
    }
    return car.race.lapsDone >= 3;
  });
  ASSERT_EQ(car.race.lapsDone, 3);
  EXPECT_EQ(d.pitLap, 0);
  EXPECT_EQ(d.state, AI_COOL_DOWN);
  EXPECT_EQ(d.pitPlan, 4);
  EXPECT_EQ(car.race.finishedFlag, 0) << "the session's time runs on";
}

}  // namespace
