// A lap of the first sample site, headless: the kit hatch under its own
// physics on the site's road, steered by the test towards the race path
// 20 m ahead at about 20 m/s, with the program's race rules.
// The first practice crossing of the line starts the timing; the next lap
// sends its splits in order and a lap packet whose times are the step
// differences; the car keeps all four wheels on the road and within the
// path's limits; the path distance and the lane stay in their ranges; a
// second run sends the same bytes; and a car of each other kind laps too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/grip.h"
#include "base/runstate.h"
#include "platform/bytes.h"
#include "race/stepdelivery.h"
#include "rules_fixture.h"
#include "support/test_support.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/physicsworld.h"
#include "vehicle/tyre.h"
#include "world/follower.h"
#include "world/sites.h"
#include "world/trackworld.h"
#include "world/worldphysics.h"
#include "world/world_fixtures.h"

namespace {

constexpr float kSpeed = 20.0f;  // m/s, the speed the driver holds
constexpr float kAhead = 20.0f;  // m, how far along the path it aims

using testsupport::SampleFolder;

// The point `ahead` metres along the path from the car's projection on the
// segment from node i to node i + 1 (the test's own follower).
struct PathSteer {
  const std::vector<PathNode>* nodes = nullptr;
  size_t segment = 0;

  static float X(const PathNode& n) { return n.x / 65536.0f; }
  static float Y(const PathNode& n) { return n.y / 65536.0f; }

  void Target(float px, float py, float ahead, float* tx, float* ty) {
    const size_t count = nodes->size();
    for (;;) {  // move on while the car is past the segment's end
      const PathNode& a = (*nodes)[segment];
      const PathNode& b = (*nodes)[(segment + 1) % count];
      const float sx = X(b) - X(a), sy = Y(b) - Y(a);
      const float len = std::sqrt(sx * sx + sy * sy);
      const float along = ((px - X(a)) * sx + (py - Y(a)) * sy) / len;
      if (along < len) {
        float left = ahead + (along > 0.0f ? along : 0.0f);
        size_t s = segment;
        for (;;) {
          const PathNode& p = (*nodes)[s];
          const PathNode& q = (*nodes)[(s + 1) % count];
          const float dx = X(q) - X(p), dy = Y(q) - Y(p);
          const float l = std::sqrt(dx * dx + dy * dy);
          if (left <= l) {
            *tx = X(p) + dx * left / l;
            *ty = Y(p) + dy * left / l;
            return;
          }
          left -= l;
          s = (s + 1) % count;
        }
      }
      segment = (segment + 1) % count;
    }
  }
};

struct Crossing {
  int32_t step;
  int32_t nextCheckpoint;
};

class SampleLap : public rulesfix::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    cwd_ = std::make_unique<testsupport::ScopedCwd>(SampleFolder());
    ResetTexts();
    oldMode_ = gRunMode;
    gRunMode = RunMode::kInteractive;
    world_ = std::make_unique<TrackWorld>();
    bool ok = worldfix::OpenSampleWorld(*world_);
    ASSERT_TRUE(ok && !world_->loadFailed) << world_->errorLine;
    ASSERT_TRUE(world_->currentPath && world_->racePath);
    BodyWorldInstall(world_.get());
  }
  void TearDown() override {
    BodyWorldInstall(nullptr);
    world_.reset();
    gRunMode = oldMode_;
    cwd_.reset();
    RulesTest::TearDown();
    gBodyWorld = nullptr;
  }

  // One run: the packets the rules sent, the crossings (steps at which the
  // next checkpoint number changed), the path distance range after the
  // start and the lane range, the wheels off road surfaces, the steps with
  // the car lifted and the largest lateral offset from the path.
  struct Run {
    std::vector<rulesfix::Sent> sent;
    std::vector<Crossing> crossings;
    float minDistance = 1e9f, maxDistance = -1e9f;
    int32_t minLane = 99, maxLane = -99;
    int32_t unlocatedSteps = 0;
    int32_t wheelStepsOffRoad = 0;  // a wheel on a surface that is not road
    int32_t liftedSteps = 0;        // fewer than two wheels on the ground
    float maxOffset = 0.0f;
    float minSpeed = 1e9f;  // after the start
  };

  Run Drive(int kitCar = 0) {
    Run run;
    net_.Clear();
    gRaceState = RaceState{};
    gRaceState.created = 1;
    gRaceState.raceLength = 0;   // practice
    gRaceState.hotLapActive = 1;  // real times from the first lap
    BuildGripCurveTables();
    InitGripTable();
    carfix::KitBodies bodies;
    std::unique_ptr<Car> car = carfix::LoadKitCar(kitCar);
    EXPECT_TRUE(car);
    if (!car) return run;
    auto follower = std::make_unique<PathFollower>();
    car->pathFollower = follower.get();
    Seat(*car, 0, 1);
    const std::vector<PathNode>& nodes = world_->currentPath->nodes;
    const size_t count = nodes.size();
    // From a little past the last node but one, towards the last node.
    const PathNode& a = nodes[count - 2];
    const PathNode& b = nodes[count - 1];
    car->position = {a.x + (b.x - a.x) / 10, a.y + (b.y - a.y) / 10, a.z};
    car->ResetState(std::atan2(-static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y)), 1, 1);
    car->fuel = 30.0f;
    car->engine.ResetIdle();
    car->autoClutch = car->autoGearRequest = 1;
    ObjectList list;
    list.Clear();
    SetPhysicsList(&list);
    Provider<CarStepProvider>::Install(&CarOwnSteps());
    AddPhysicsObject(&list, car.get());
    // Each step as the physics frame runs it: what the step sent leaves after it.
    const auto physicsStep = [&list] {
      PhysicsWorldStep(&list, 2);
      DeliverStepOutputs(gStepOutputs);
    };
    // A second at rest, then first gear.
    for (int s = 0; s < 100; ++s) physicsStep();
    // (A motorbike box selects first below neutral.)
    const int shift = car->gearboxKind == 2 ? 4 : 3;
    car->controls.words[shift] = 1;
    for (int s = 0; s < 2; ++s) physicsStep();
    car->controls.words[shift] = 0;

    // The test's driver: steers for the path point 20 m ahead, opens the
    // throttle in proportion to the speed it lacks (less while steering)
    // and brakes a little when too fast.
    PathSteer steer;
    steer.nodes = &nodes;
    steer.segment = count - 2;
    int32_t next = car->race.nextCheckpoint;
    bool started = false;
    for (int step = 0; step < 9000 && car->race.lapsDone < 1; ++step) {
      const float x = car->position.x / 65536.0f, y = car->position.y / 65536.0f;
      float tx = 0.0f, ty = 0.0f;
      steer.Target(x, y, kAhead, &tx, &ty);
      const float dx = tx - x, dy = ty - y;
      const float fx = car->orientation.m[0][1], fy = car->orientation.m[1][1];
      const float turn = std::clamp((fx * dy - fy * dx) / (std::sqrt(dx * dx + dy * dy) + 1e-3f) * 1.5f, -1.0f, 1.0f);
      const float lack = kSpeed - car->speed;
      const float throttle = std::clamp(lack * 0.25f, 0.0f, 0.6f) * (1.0f - 0.7f * std::fabs(turn));
      car->controls[ControlWord::kSteer] = static_cast<uint16_t>(32768.0f - turn * 20000.0f);
      car->controls[ControlWord::kThrottle] = static_cast<uint16_t>(throttle * 65535.0f);
      car->controls[ControlWord::kBrake] = lack < -1.5f ? 15000 : 0;
      physicsStep();
      if (car->race.nextCheckpoint != next) {
        next = car->race.nextCheckpoint;
        run.crossings.push_back({car->stepCounter, next});
        started = true;
      }
      if (follower->node < 0) ++run.unlocatedSteps;
      int32_t touching = 0;
      for (int32_t w = 0; w < car->wheelCount; ++w) {
        if (!car->wheels[w].groundContact) continue;
        ++touching;
        if (SurfaceOf(car->wheels[w].surfaceKind).road == 0) ++run.wheelStepsOffRoad;
      }
      if (touching < 2) ++run.liftedSteps;
      run.maxOffset = std::max(run.maxOffset, std::fabs(car->lateralOffset));
      if (started) {
        run.minDistance = std::min(run.minDistance, car->race.pathDistance);
        run.maxDistance = std::max(run.maxDistance, car->race.pathDistance);
        run.minLane = std::min(run.minLane, car->lane);
        run.maxLane = std::max(run.maxLane, car->lane);
        run.minSpeed = std::min(run.minSpeed, car->speed);
      }
    }
    ClearPhysicsList();
    Provider<CarStepProvider>::Install(nullptr);
    car->pathFollower = nullptr;
    gRaceState.slots[0].car = nullptr;
    run.sent = net_.sent();
    return run;
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  RunMode oldMode_ = RunMode::kInteractive;
  std::unique_ptr<TrackWorld> world_;
};

TEST_F(SampleLap, TimesAPracticeLap) {
  ASSERT_EQ(world_->checkpointCount, 3);
  const Run run = Drive();
  EXPECT_EQ(run.unlocatedSteps, 0);
  // On the road all round, well within the limits, never slowed to a crawl.
  EXPECT_EQ(run.wheelStepsOffRoad, 0);
  EXPECT_EQ(run.liftedSteps, 0);
  EXPECT_LT(run.maxOffset, 6.0f);
  EXPECT_GT(run.minSpeed, 15.0f);
  // The line starts the timing, then splits 2 and 3 and the lap.
  ASSERT_EQ(run.crossings.size(), 4u);
  const int32_t expected[4] = {2, 3, 4, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run.crossings[static_cast<size_t>(i)].nextCheckpoint, expected[i]) << i;
  const int32_t start = run.crossings[0].step;
  std::vector<std::vector<uint8_t>> packets;
  // The split and lap packets (the flag rules also see a car at a third of
  // its top speed as slow and show it a yellow flag).
  for (const rulesfix::Sent& s : run.sent)
    if (!s.bytes.empty() && s.bytes[0] != 70) packets.push_back(s.bytes);
  ASSERT_EQ(packets.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint8_t>& p = packets[static_cast<size_t>(k)];
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0], 38);
    EXPECT_EQ(p[2], k + 3);  // split 2 and 3, each + 1
    EXPECT_EQ(static_cast<int32_t>(plat::LoadLe32(p.data() + 4)), run.crossings[static_cast<size_t>(k) + 1].step - start);
  }
  const std::vector<uint8_t>& lap = packets[2];
  ASSERT_EQ(lap.size(), 12u);
  EXPECT_EQ(lap[0], 39);
  EXPECT_EQ(plat::LoadLe16(lap.data() + 2), 1);
  const int32_t lapTime = run.crossings[3].step - start;
  EXPECT_EQ(static_cast<int32_t>(plat::LoadLe32(lap.data() + 4)), lapTime);
  EXPECT_EQ(static_cast<int32_t>(plat::LoadLe32(lap.data() + 8)), lapTime);
  EXPECT_GT(lapTime, 3600);  // about 735 m at a little under 20 m/s
  EXPECT_LT(lapTime, 4500);
  // The path distance runs from the line's node round to the lap length.
  const TrackPath& path = *world_->currentPath;
  ASSERT_GE(path.checkpointNodes[0], 0);
  const float lapLength = path.nodes[static_cast<size_t>(path.checkpointNodes[0])].distance;
  EXPECT_GT(lapLength, 700.0f);
  EXPECT_LT(run.minDistance, 25.0f);
  EXPECT_GT(run.maxDistance, lapLength - 25.0f);
  EXPECT_LE(run.maxDistance, lapLength + 0.01f);
  EXPECT_GE(run.minLane, 0);
  EXPECT_LE(run.maxLane, 7);

  const Run again = Drive();
  ASSERT_EQ(again.sent.size(), run.sent.size());
  for (size_t i = 0; i < run.sent.size(); ++i) EXPECT_EQ(again.sent[i].bytes, run.sent[i].bytes) << i;
}

// The other kinds of kit car (rally, grand tourer, kart, formula) drive the
// same lap on the road under the same driver.
TEST_F(SampleLap, EveryKindOfKitCarLapsOnTheRoad) {
  for (int car : {1, 6, 7, 10}) {
    SCOPED_TRACE(gCarCodes[car]);
    const Run run = Drive(car);
    ASSERT_EQ(run.crossings.size(), 4u);
    EXPECT_EQ(run.crossings[3].nextCheckpoint, 2);
    EXPECT_EQ(run.unlocatedSteps, 0);
    EXPECT_EQ(run.wheelStepsOffRoad, 0);
    EXPECT_EQ(run.liftedSteps, 0);
    EXPECT_LT(run.maxOffset, 6.0f);
    EXPECT_GT(run.minSpeed, 15.0f);
  }
}

}  // namespace
