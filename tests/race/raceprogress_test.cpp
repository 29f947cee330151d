// The race progress on an open straight track: wrong way against the hot
// lap, the reset requests and their 200-step rule, the put-back past the
// path's end; the layout's route checkers and lap lines; the delayed packets
// and the false start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/config.h"
#include "base/keyedtext.h"
#include "base/runstate.h"
#include "platform/bytes.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "race/stepdelivery.h"
#include "rules_fixture.h"
#include "scene/carlook.h"
#include "net/network.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/stepoutputs.h"
#include "world/follower.h"
#include "world/layoutdata.h"
#include "world/resetcheck.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

constexpr uint8_t kId = 3;
constexpr int32_t kNodes = 8;
constexpr float kGap = 20.0f;  // m between nodes along +y
constexpr int32_t kMetre = 65536;

// An open straight path along +y from the origin: road edges at +-5 m,
// limits at +-10 m.
void BuildStraight(TrackWorld& world) {
  world.configs.resize(1);
  TrackPath& path = world.configs[0].path;
  path.flags = 0;  // open
  path.nodes.resize(kNodes);
  for (int32_t i = 0; i < kNodes; ++i) {
    PathNode& n = path.nodes[static_cast<size_t>(i)];
    n.y = static_cast<int32_t>(i * kGap) * kMetre;
    n.dir[1] = 1.0f;
    n.leftLimit = -10.0f;
    n.leftEdge = -5.0f;
    n.rightEdge = 5.0f;
    n.rightLimit = 10.0f;
    n.distance = i * kGap;
  }
  path.checkpointNodes[0] = 0;
  world.currentPath = world.racePath = &path;
}

class Progress : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    BuildStraight(world_);
    gTrackWorld = &world_;
    car_ = carfix::LoadKitCar(0);
    ASSERT_TRUE(car_);
    car_->pathFollower = follower_.get();
    car_->gearIndex = 1;
    Seat(*car_, 0, kId);
    gRaceState.raceLength = 0;
  }
  void TearDown() override {
    if (car_) car_->pathFollower = nullptr;
    gTrackWorld = nullptr;
    RulesTest::TearDown();
  }
  void Place(float x, float y, float vy) {
    car_->position = {static_cast<int32_t>(x * kMetre), static_cast<int32_t>(y * kMetre), 0};
    car_->velocity = {0.0f, vy, 0.0f};
    car_->speed = std::abs(vy);
  }
  // The rules as the car step runs them, their packets delivered as the
  // physics frame delivers them.
  void Step() {
    UpdateRaceProgress(*car_, 0.01f, 1);
    Deliver();
  }
  void Deliver() { DeliverStepOutputs(gStepOutputs); }
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& s : messages_.system) n += s == text;
    for (const std::string& s : messages_.lines) n += s == text;
    return n;
  }

  carfix::KitBodies bodies_;
  TrackWorld world_;
  std::unique_ptr<PathFollower> follower_ = std::make_unique<PathFollower>();
  std::unique_ptr<Car> car_;
};

TEST_F(Progress, FiveStepsBackSpoilTheHotLapOnce) {
  gRaceState.hotLapActive = 1;
  gRaceState.lapValidity = 1;
  Place(0.0f, 7 * kGap - 1.0f, -10.0f);
  Step();
  ASSERT_EQ(follower_->node, 6);
  for (int k = 6; k >= 1; --k) {  // just behind node k each time
    Place(0.0f, k * kGap - 1.0f, -10.0f);
    Step();
    EXPECT_EQ(follower_->node, k - 1);
  }
  EXPECT_EQ(Count("Hot lap invalid (wrong way)"), 1);
  EXPECT_EQ(gRaceState.lapValidity, 2u);
  EXPECT_EQ(car_->pathNode, 0);
}

TEST_F(Progress, WrongWayRuleHandsTheStepsToTheWrongWayCheck) {
  gRaceState.hotLapActive = 1;
  gRaceState.lapValidity = 1;
  gWrongWayRule = 1;
  Place(0.0f, 7 * kGap - 1.0f, -10.0f);
  Step();
  for (int k = 6; k >= 2; --k) {
    Place(0.0f, k * kGap - 1.0f, -10.0f);
    Step();
  }
  EXPECT_EQ(Count("Hot lap invalid (wrong way)"), 0);
  EXPECT_EQ(car_->race.wrongWaySteps, 5);  // one a step back in neutral
}

TEST_F(Progress, ForwardStepsGiveDistanceAndLane) {
  Place(-2.5f, 10.0f, 20.0f);
  Step();
  EXPECT_EQ(follower_->node, 0);
  EXPECT_NEAR(car_->race.pathDistance, 10.0f, 1e-4f);
  EXPECT_NEAR(car_->lateralOffset, -2.5f, 1e-4f);
  EXPECT_EQ(car_->lane, 3);  // 8 x 7.5 / 20
  Place(9.9f, 21.0f, 20.0f);
  Step();
  EXPECT_EQ(follower_->node, 1);
  EXPECT_NEAR(car_->race.pathDistance, 21.0f, 1e-3f);
  EXPECT_EQ(car_->lane, 7);
  // Equal outer limits give lane 0.
  for (PathNode& n : world_.configs[0].path.nodes) n.leftLimit = n.rightLimit = 0.0f;
  Step();
  EXPECT_EQ(car_->lane, 0);
}

// A car driven from the line past the lap's half distance before its first
// crossing is out on its first lap: it is ordered ahead of a car standing
// on its grid place, and a car waiting behind the line is last.
TEST_F(Progress, FirstLapOrderBeforeTheFirstLineCrossing) {
  gRaceState.raceLength = 1;
  std::unique_ptr<Car> standing = carfix::LoadKitCar(0), behind = carfix::LoadKitCar(0);
  ASSERT_TRUE(standing && behind);
  Seat(*standing, 1, kId + 1);
  Seat(*behind, 2, kId + 2);
  standing->pathNode = 1;  // progress 1 of 8
  behind->pathNode = 7;    // just behind the line
  for (int k = 0; k <= 3; ++k) {
    Place(0.0f, k * kGap + 1.0f, 20.0f);
    Step();
  }
  EXPECT_EQ(car_->race.firstLapHalfPassed, 0);
  for (int k = 4; k <= 6; ++k) {
    Place(0.0f, k * kGap + 1.0f, 20.0f);
    Step();
  }
  ASSERT_EQ(car_->pathNode, 6);  // beyond the half (node 4)
  EXPECT_EQ(car_->race.firstLapHalfPassed, 1);
  EXPECT_EQ(car_->race.beforeFirstCrossing, 1);
  gRaceState.ComputeOrder();
  ASSERT_EQ(gRaceState.orderCount, 3);
  EXPECT_EQ(std::vector<uint8_t>(gRaceState.order, gRaceState.order + 3), (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(Progress, RubberOnceForEachNodePassed) {
  const RunMode oldMode = gRunMode;
  gRunMode = RunMode::kInteractive;
  gConfig.rubberLay = 0.6f;
  car_->race.rubber = 1;
  const RubberSample& centre = world_.configs[0].path.nodes[1].samples[1];
  int changes = 0;
  float last = centre.offset;
  for (float y = 15.0f; y < 35.0f; y += 0.2f) {
    Place(2.0f, y, 20.0f);
    Step();
    if (centre.offset != last) ++changes;
    last = centre.offset;
  }
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(centre.offset, 0.03f * 2.0f, 1e-4f);  // 0.05 x 0.6 of the way to the car
  // Without the learn flag nothing is laid.
  Place(2.0f, 39.0f, 20.0f);
  Step();
  Place(2.0f, 41.0f, 20.0f);
  UpdateRaceProgress(*car_, 0.01f, 0);
  EXPECT_EQ(world_.configs[0].path.nodes[2].samples[1].offset, 0.0f);
  gRunMode = oldMode;
}

TEST_F(Progress, FarOffThePathTheCarAsksForAResetNextStep) {
  Place(0.0f, 30.0f, 0.5f);
  Step();
  Place(10.0f + 20.02f, 30.0f, 0.5f);
  car_->stepCounter = 1000;
  Step();
  EXPECT_EQ(car_->race.pendingReset, 1);
  EXPECT_EQ(car_->speed, 0.0f);
  EXPECT_TRUE(net_.sent().empty());
  PendingReset(*car_);
  Deliver();
  const auto resets = net_.OfType(80);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].size(), 24u);
  EXPECT_EQ(resets[0][1], kId);
  EXPECT_EQ(net_.sent()[0].how, 'R');  // offline: queued and recorded
  // A second request within 200 steps sends nothing.
  car_->stepCounter = 1199;
  RequestReset(*car_, 1);
  EXPECT_EQ(net_.OfType(80).size(), 1u);
  car_->stepCounter = 1200;
  RequestReset(*car_, 1);
  EXPECT_EQ(net_.OfType(80).size(), 2u);
}

TEST_F(Progress, OnlineResetsGoToTheHostOrAreRefused) {
  Place(0.0f, 30.0f, 0.0f);
  Step();
  gMultiplayerOn = 1;
  gHostOptions = 0x80;  // resets allowed
  car_->stepCounter = 1000;
  RequestReset(*car_, 1);
  ASSERT_EQ(net_.sent().size(), 1u);
  EXPECT_EQ(net_.sent()[0].how, 'H');
  gHostOptions = 0;
  car_->stepCounter = 2000;
  RequestReset(*car_, 1);
  EXPECT_EQ(Count("Car reset is not allowed on this host"), 1);
  car_->race.pendingReset = 1;
  PendingReset(*car_);
  Deliver();
  EXPECT_EQ(car_->race.pendingReset, 2);
  const auto events = net_.OfType(17);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::vector<uint8_t>{17, 9, kId, 2}));
  EXPECT_EQ(net_.sent().back().how, 'F');
}

TEST_F(Progress, PastTheOpenEndTheCarIsPutBackAtTheInnerLimit) {
  car_->halfWidth = 0.0f;
  Place(0.0f, (kNodes - 2) * kGap + 1.0f, 20.0f);
  Step();
  ASSERT_EQ(follower_->node, kNodes - 2);
  car_->lateralOffset = 10.5f;  // beyond the limit: clamped to the road's edge
  Place(10.5f, (kNodes - 1) * kGap + 20.01f, 20.0f);
  Step();
  EXPECT_EQ(follower_->node, kNodes - 2);  // the follower stays
  const PathNode& end = world_.configs[0].path.nodes[kNodes - 1];
  EXPECT_EQ(car_->position.x, 5 * kMetre);
  EXPECT_EQ(car_->position.y, end.y);
  EXPECT_EQ(car_->speed, 0.0f);
  // Facing 45 degrees to the left of the path, towards the road.
  const float h = 0.78539816f;
  EXPECT_NEAR(car_->orientation.m[0][1], -std::sin(h), 1e-4f);
  EXPECT_NEAR(car_->orientation.m[1][1], std::cos(h), 1e-4f);
  EXPECT_NEAR(ComputeNodeAngle(end, -5.0f), -h, 1e-5f);
}

TEST_F(Progress, RouteCheckersAndRestrictedAreas) {
  gTrackWorld = nullptr;  // the circles need no path
  gSessionPhase = SessionPhase::kRace;
  const auto circle = [](int i, float y, uint8_t flags, uint8_t route) {
    LayoutCircle& c = gLayoutCircles[i];
    c.record.flags = flags;
    c.record.heading = route;
    c.placement.y = static_cast<int32_t>(y * kMetre);
  };
  circle(0, 30.0f, 3 << 2, 0);            // route checker 0, 3 m
  circle(1, 60.0f, 3 << 2, 1);            // route checker 1
  circle(2, 90.0f, 0x80 | (2 << 2), 0);   // restricted area, 2 m
  gLayoutCircleCount = 3;
  Place(0.0f, 60.0f, 5.0f);  // checker 1 first: skipped 0
  Step();
  Step();  // the same circle again: ignored
  EXPECT_EQ(Count("Wrong route"), 1);
  ASSERT_EQ(sound_.played.size(), 1u);
  EXPECT_EQ(sound_.played[0], 3);
  EXPECT_EQ(net_.OfType(50), (std::vector<std::vector<uint8_t>>{{50, kId, 45, 2}}));
  EXPECT_TRUE(net_.OfType(17).empty());  // not the active host
  Place(0.0f, 30.0f, 5.0f);
  Step();
  EXPECT_EQ(car_->race.routeChecker, 1);
  Place(2.0f, 62.0f, 5.0f);  // within 3 m of checker 1, now in order
  Step();
  EXPECT_EQ(car_->race.routeChecker, 2);
  EXPECT_EQ(Count("Wrong route"), 1);
  gMultiplayerOn = 1;  // the active host reports the hit
  Place(1.9f, 90.0f, 5.0f);
  Step();
  EXPECT_EQ(Count("Restricted area"), 1);
  EXPECT_EQ(net_.OfType(17), (std::vector<std::vector<uint8_t>>{{17, 9, kId, 3}}));
  EXPECT_EQ(messages_.colours.back(), MakeColourWord(250, 140, 120));
  // Outside a race or qualifying the circles do nothing.
  gSessionPhase = SessionPhase::kOutsideRace;
  car_->race.lastCircleHit = 255;
  Step();
  EXPECT_EQ(Count("Restricted area"), 1);
}

TEST_F(Progress, LayoutLapLinesAreCrossedFromBehind) {
  // Finish line across the path at y = 50, checkpoint at y = 100, both 6 m
  // half-width, facing +y.
  const auto line = [](int i, float y) {
    LayoutCheckpointLine& l = gLayoutCheckpoints[i];
    l.y = static_cast<int32_t>(y * kMetre);
    l.forward[1] = kMetre;
    l.lateral[0] = kMetre;
    l.halfWidth = 6 * kMetre;
  };
  line(0, 50.0f);
  line(1, 100.0f);
  gLayoutCheckpointCount = 2;
  car_->race.nextCheckpoint = 2;  // racing: the checkpoint is next
  gRaceState.raceLength = 5;
  Place(0.0f, 99.0f, 10.0f);
  Step();
  EXPECT_EQ(car_->race.behindLine, 1);
  Place(0.0f, 100.5f, 10.0f);
  Step();
  EXPECT_EQ(car_->race.nextCheckpoint, 3);
  EXPECT_EQ(net_.OfType(38).size(), 1u);
  EXPECT_EQ(car_->race.behindLine, 0);  // the finish line lies behind the checkpoint
  // A layout cleared mid-lap reports nothing.
  gLayoutCheckpointCount = 1;
  car_->race.nextCheckpoint = 3;
  Step();
  EXPECT_EQ(net_.OfType(38).size(), 1u);
}

TEST_F(Progress, DelayedPacketsCarryOnlyValuesInRange) {
  car_->delayedPacketCountdowns[0] = car_->delayedPacketCountdowns[1] = 1;
  car_->liveBrakeBalance = 120;
  car_->liveAntiRoll[0] = -500.0f;               // rear
  car_->liveAntiRoll[1] = std::nanf("");          // front
  const PitStrategy savedPit = gConfig.pit;
  gConfig.pit = {0, 150, 200, 3};
  SendDelayedPackets(*car_);
  Deliver();
  gConfig.pit = savedPit;
  EXPECT_EQ(net_.OfType(56), (std::vector<std::vector<uint8_t>>{{56, kId, 0, 0, 1, 100, 90, 1}}));
  const auto live = net_.OfType(69);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(plat::LoadLe32(live[0].data() + 4), 95u);
  EXPECT_EQ(plat::LoadLeF32(live[0].data() + 8), 0.0f);
  EXPECT_EQ(plat::LoadLeF32(live[0].data() + 12), 0.0f);
}

TEST_F(Progress, DelayedPacketsAndTheFalseStart) {
  car_->delayedPacketCountdowns[0] = 2;
  car_->delayedPacketCountdowns[1] = 1;
  car_->race.optionCountdown = 1;
  car_->race.option = 3;
  car_->liveBrakeBalance = 60;
  car_->liveAntiRoll[0] = 2000.0f;  // rear
  car_->liveAntiRoll[1] = 3000.0f;  // front
  // The packet carries the strategy as edited, not the slot's in force.
  const uint8_t strategy[4] = {50, 30, 80, 1};
  std::copy(strategy, strategy + 4, gRaceState.slots[0].info.strategy);
  const PitStrategy savedPit = gConfig.pit;
  gConfig.pit = {40, 20, 90, 0};
  world_.startLightState = 4;
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_TRUE(net_.OfType(69).empty());
  EXPECT_EQ(net_.OfType(56), (std::vector<std::vector<uint8_t>>{{56, kId, 0, 0, 40, 20, 90, 0}}));
  gConfig.pit = savedPit;
  EXPECT_EQ(net_.OfType(81), (std::vector<std::vector<uint8_t>>{{81, kId, 3, 0}}));
  SendDelayedPackets(*car_);
  Deliver();
  const auto live = net_.OfType(69);
  ASSERT_EQ(live.size(), 1u);
  ASSERT_EQ(live[0].size(), 16u);
  EXPECT_EQ(plat::LoadLe32(live[0].data() + 4), 60u);
  EXPECT_EQ(plat::LoadLeF32(live[0].data() + 8), 3000.0f);
  EXPECT_EQ(plat::LoadLeF32(live[0].data() + 12), 2000.0f);
  for (const auto& s : net_.sent()) EXPECT_EQ(s.how, 'R');
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_EQ(net_.sent().size(), 3u);  // each countdown sends once

  // Before the green light in a race: 6 m in a multiplayer race is the
  // player event, 0.5 m the jump-start penalty.
  net_.Clear();
  gRaceState.raceLength = 5;
  world_.startLightState = 2;
  car_->race.resetPosition[0] = car_->race.resetPosition[1] = 0;  // placed at the origin
  car_->position = {0, 32767, 0};
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_TRUE(net_.sent().empty());
  car_->position = {0, 32768, 0};
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_EQ(net_.OfType(66).size(), 1u);
  EXPECT_EQ(gFalseStartSeen, 1);
  gFalseStartSeen = 0;
  gMultiplayerOn = 1;
  car_->position = {6 * kMetre, 0, 0};
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_EQ(net_.OfType(17), (std::vector<std::vector<uint8_t>>{{17, 9, kId, 4}}));
  EXPECT_EQ(car_->race.falseStart, 2);
  SendDelayedPackets(*car_);
  Deliver();
  EXPECT_EQ(net_.OfType(17).size(), 1u);
  gFalseStartSeen = 0;
}

TEST_F(Progress, LapTimeShownAndTheSmallQueries) {
  car_->stepCounter = 5000;
  car_->race.lapStartStep = 4000;  // 10 s into the lap
  EXPECT_FALSE(IsLapTimeShown(*car_));
  car_->race.lapsDone = 1;
  EXPECT_TRUE(IsLapTimeShown(*car_));
  car_->race.lapStartStep = 0;  // 50 s in, the last time 45 s
  car_->race.lastTime = 4500;
  EXPECT_TRUE(IsLapTimeShown(*car_));
  car_->race.lastTime = 3700;
  EXPECT_FALSE(IsLapTimeShown(*car_));
  std::snprintf(LookOf(*car_).skinTextureName, sizeof LookOf(*car_).skinTextureName, "XFG_Blue");
  std::snprintf(LookOf(*car_).helmetSkin.fileName, sizeof LookOf(*car_).helmetSkin.fileName, "helm_red");
  EXPECT_EQ(MatchesName(*car_, 0, "xfg_BLUE"), 1);
  EXPECT_EQ(MatchesName(*car_, 1, "xfg_BLUE"), 0);
  EXPECT_EQ(MatchesName(*car_, 1, "HELM_red"), 1);
}

}  // namespace
