// Computer-driver traffic on the kit's first sample site: a scripted car
// (a slot's car taken out of the physics and placed by hand each frame)
// beside or ahead of a computer driver; the offset check along the road;
// and a race of twenty kit cars with traffic and without it, run a second
// time in another process.
//
// The kit's path has a node every 18 m; where a test needs to know the room
// beside the racing line it narrows the road's edges to a band about the
// line (a car keeps its half width and 0.9 m inside the edges).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "headless_race.h"
#include "kit/worlds.h"
#include "race/aitraffic.h"
#include "support/test_support.h"
#include "world/racingline.h"

namespace {

using testsupport::SampleFolder;

// A car that drives where the test puts it: along the racing line of the
// driver it is compared with, at an offset from it and at a speed.
struct ScriptedCar {
  Car* car = nullptr;
  int32_t node = 0;  // the line node behind it
  float t = 0.0f;    // fraction to the next node
  float offset = 0.0f;
  float speed = 0.0f;

  bool onPath = false;  // offset from the path centre instead of the line

  // Puts the car in place for the next frame.
  void Place(const AiDriver& d, const TrackPath& path) {
    const size_t n = d.line.nodes.size();
    const AiNode& a = d.line.nodes[static_cast<size_t>(node)];
    const AiNode& b = d.line.nodes[(static_cast<size_t>(node) + 1) % n];
    AiNode at;
    Interpolate(a, b, t, true, &at);
    if (onPath) {
      const PathNode& pa = path.nodes[static_cast<size_t>(node)];
      const PathNode& pb = path.nodes[(static_cast<size_t>(node) + 1) % n];
      at.x = pa.x + RoundToInt(static_cast<float>(int64_t{pb.x} - pa.x) * t);
      at.y = pa.y + RoundToInt(static_cast<float>(int64_t{pb.y} - pa.y) * t);
      const float dx = pa.dir[0] + (pb.dir[0] - pa.dir[0]) * t, dy = pa.dir[1] + (pb.dir[1] - pa.dir[1]) * t;
      const float l = std::sqrt(dx * dx + dy * dy);
      at.direction[0] = dx / l;
      at.direction[1] = dy / l;
    }
    const float rx = at.direction[1], ry = -at.direction[0];
    car->position = {at.x + RoundToInt(rx * offset * 65536.0f), at.y + RoundToInt(ry * offset * 65536.0f), at.z};
    car->velocity = {at.direction[0] * speed, at.direction[1] * speed, 0.0f};
    car->speed = speed;
    car->orientation = Mat3{};
    car->orientation.m[0][0] = rx;
    car->orientation.m[1][0] = ry;
    car->orientation.m[0][1] = at.direction[0];
    car->orientation.m[1][1] = at.direction[1];
    car->orientation.m[2][2] = 1.0f;
    car->localAcceleration = {0.0f, 0.0f, 0.0f};
    car->pathNode = node;
    PathNode p;
    p.Interpolate(path.nodes[static_cast<size_t>(node)], path.nodes[(static_cast<size_t>(node) + 1) % n], t);
    car->lateralOffset = p.LateralOffset(car->position.x, car->position.y);
  }
  // Moves it `metres` on along the line.
  void Forward(const AiDriver& d, float metres) {
    const size_t n = d.line.nodes.size();
    for (size_t steps = 0; steps <= n; ++steps) {
      const float length = d.line.nodes[static_cast<size_t>(node)].distance;
      if (metres < (1.0f - t) * length) {
        t += metres / length;
        return;
      }
      metres -= (1.0f - t) * length;
      t = 0.0f;
      node = static_cast<int32_t>((static_cast<size_t>(node) + 1) % n);
    }
  }
  // Moves it on by one frame at its speed.
  void Advance(const AiDriver& d) { Forward(d, speed * 0.01f); }
};

class AiTrafficTest : public headless::SampleRaceTest {
 protected:
  void SetUp() override {
    SampleRaceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(race_->Start({0, 0}, 4, 5)) << race_->error;
    // The second slot's car drives no more: no driver, no physics.
    RaceSlot& slot = gRaceState.slots[1];
    ComputerDrivers().FreeDriver(slot.ai);
    slot.ai = nullptr;
    race_->Session()->physicsObjects.Remove(slot.car);
    other_.car = slot.car;
    other_.car->position.z -= 200 * 65536;  // out of the way until placed
    other_.car->pathNode = -1;
  }

  AiDriver& Driver() { return *race_->DriverOf(0); }
  // Narrows the road to a band about the racing line: room for a car's
  // centre from `left` to `right` metres beside the line at every node.
  void NarrowRoad(float left, float right) {
    const AiDriver& d = Driver();
    const float half = d.view.bodyHalfWidth + 0.9f;
    std::vector<PathNode>& nodes = race_->World().aiPath->nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
      nodes[i].leftEdge = d.line.nodes[i].offset + left - half;
      nodes[i].rightEdge = d.line.nodes[i].offset + right + half;
    }
  }
  Car& OwnCar() { return *race_->CarOf(0); }
  const TrackPath& Path() { return *race_->World().aiPath; }

  // The fraction of the driver's car between its follower's node and the
  // next, as the driving law measures it.
  float OwnFraction() {
    const AiDriver& d = Driver();
    const AiNode& a = d.line.nodes[static_cast<size_t>(d.follower.node)];
    const AiNode& b = d.line.nodes[(static_cast<size_t>(d.follower.node) + 1) % d.line.nodes.size()];
    const auto along = [&](const AiNode& n) {
      return static_cast<float>(int64_t{OwnCar().position.x} - n.x) / 65536.0f * n.direction[0] +
             static_cast<float>(int64_t{OwnCar().position.y} - n.y) / 65536.0f * n.direction[1];
    };
    const float sa = along(a), sb = along(b);
    return std::clamp(sa / (sa - sb), 0.0f, 1.0f);
  }
  // Races alone until it is out of a corner at the start of a straight,
  // with its offset back on the line.
  void UpToSpeed() {
    for (int32_t f = 0; f < 3000 && Driver().state != AI_RACING; ++f) race_->Frame();
    ASSERT_EQ(Driver().state, AI_RACING);
    for (int32_t f = 0; f < 1500; ++f) race_->Frame();
    for (int32_t f = 0; f < 4000; ++f) {
      const float t = OwnFraction();
      if (Driver().follower.node % kit::kSamplePathPerSide == 0 && t > 0.3f && t < 0.6f && OwnCar().speed > 12.0f &&
          Driver().currentOffset == 0.0f)
        return;
      race_->Frame();
    }
    FAIL() << "never at speed on a stretch";
  }
  // The scripted car level with the driver's car, `offset` metres from
  // the line, at its speed.
  void PlaceBeside(float offset) {
    AiDriver& d = Driver();
    other_.node = d.follower.node;
    other_.t = OwnFraction();
    other_.offset = offset;
    other_.speed = OwnCar().speed;
    other_.Place(d, Path());
  }

  ScriptedCar other_;
};

// A car alongside on the left pushes the target to its offset from the line
// plus 1.4 times both half widths, and the driver moves over 0.08 m a step;
// with the path's flag 2 nothing moves.
TEST_F(AiTrafficTest, ACarAlongsideOnTheLeftPushesTheOffsetRight) {
  for (const bool trafficOff : {false, true}) {
    SCOPED_TRACE(trafficOff ? "flag 2" : "traffic");
    if (trafficOff) {
      TearDown();
      SetUp();
    }
    UpToSpeed();
    if (trafficOff) race_->World().aiPath->flags |= 2;
    AiDriver& d = Driver();
    const Car& b = *other_.car;
    const float w = (d.view.halfWidth + std::max(b.bounds[2], -b.bounds[3])) * 1.4f;
    const float at = d.OffsetFromLine(OwnCar().position.x, OwnCar().position.y) - 1.5f;
    int32_t moved = 0;
    for (int32_t f = 0; f < 15; ++f) {
      PlaceBeside(at);
      const float want = d.OffsetFromLineAt(other_.node, b.position.x, b.position.y) + w;
      const float before = d.currentOffset;
      race_->Frame();
      if (trafficOff) {
        EXPECT_EQ(d.currentOffset, before) << f;
        EXPECT_EQ(d.targetOffset, 0.0f) << f;
        continue;
      }
      ASSERT_EQ(d.offsetBlocked, 0u) << f;
      EXPECT_NEAR(d.targetOffset, want, 1e-4f) << f;
      EXPECT_NEAR(d.currentOffset - before, std::min(0.08f, want - before), 1e-5f) << f;
      if (d.currentOffset > before) ++moved;
    }
    if (!trafficOff) {
      EXPECT_GE(moved, 6);
    }
  }
}

// A faster car closing on a slower one 40 m ahead in its way does nothing
// while it could still brake in time; then it takes the first side with
// room (right of the other car first when that one is on its left), or,
// with neither, follows.
TEST_F(AiTrafficTest, ClosingOnASlowerCarItWaitsUntilItMustBrake) {
  UpToSpeed();
  AiDriver& d = Driver();
  const int32_t node = d.follower.node;
  other_.node = node;
  other_.t = OwnFraction();
  other_.Forward(d, 40.0f);
  other_.onPath = true;
  other_.offset = OwnCar().lateralOffset - 0.5f;
  other_.speed = OwnCar().speed - 8.0f;
  const float w = (d.view.bodyHalfWidth + other_.car->halfWidth) * 1.4f;
  int32_t decidedAt = -1;
  for (int32_t f = 0; f < 400 && decidedAt < 0; ++f) {
    other_.offset = OwnCar().lateralOffset - 0.5f;  // in its lane, a little left
    other_.Place(d, Path());
    const float fromLine = d.OffsetFromLineAt(other_.node, other_.car->position.x, other_.car->position.y);
    const bool onLeft = other_.car->lateralOffset <= OwnCar().lateralOffset;
    const float a = OwnCar().speed;
    const int32_t at = d.follower.node;
    race_->Frame();
    const AiTrafficRecord& rec = d.traffic[1];
    // The times the driver compares (the other car does not accelerate).
    const float dv = a - other_.speed;
    const float tClose = (d.otherDistance - 10.0f) / dv;
    const float tBrake = dv / (a * a * d.line.frontAero + 0.6f * 9.81f);
    if (rec.passMark == 0 && d.trafficBlocked == 0) {
      EXPECT_EQ(d.trafficSpeed, 200.0f) << f;
      EXPECT_LT(tBrake, tClose + 0.2f) << f;  // looked at every 10 steps
    } else {
      decidedAt = f;
      EXPECT_GE(tBrake, tClose) << f;
      const float first = onLeft ? fromLine + w : fromLine - w, second = onLeft ? fromLine - w : fromLine + w;
      if (d.IsOffsetClearAhead(at, first, a, 2.0f) == 2) {
        EXPECT_EQ(rec.passMark, 1u);
        EXPECT_NEAR(rec.passOffset, first, 1e-4f);
      } else if (d.IsOffsetClearAhead(at, second, a, 2.0f) == 2) {
        EXPECT_EQ(rec.passMark, 1u);
        EXPECT_NEAR(rec.passOffset, second, 1e-4f);
      } else {
        EXPECT_EQ(rec.passMark, 0u);
        EXPECT_EQ(d.trafficSpeed, other_.speed - 3.0f);
      }
    }
    other_.Advance(d);
  }
  EXPECT_GT(decidedAt, 20) << "decided at once or never";
}

// A slower car on the line of a road too narrow to pass leaves no side with
// room: the follower keeps to the other car's speed less 3 m/s and never
// gets past it.
TEST_F(AiTrafficTest, WithBothSidesBlockedItFollowsThreeMetresASecondSlower) {
  UpToSpeed();
  NarrowRoad(-0.5f, 0.5f);
  AiDriver& d = Driver();
  const int32_t node = d.follower.node;
  other_.node = node;
  other_.t = OwnFraction();
  other_.Forward(d, 30.0f);
  other_.offset = 0.0f;
  other_.speed = OwnCar().speed - 8.0f;
  const float w = (d.view.bodyHalfWidth + other_.car->halfWidth) * 1.4f;
  ASSERT_EQ(d.IsOffsetClearAhead(node, w, OwnCar().speed, 2.0f), 1u);
  ASSERT_EQ(d.IsOffsetClearAhead(node, -w, OwnCar().speed, 2.0f), 1u);
  int32_t capped = 0;
  for (int32_t f = 0; f < 1500; ++f) {
    other_.Place(d, Path());
    race_->Frame();
    if (d.trafficBlocked) {
      // Close up behind it the driver may also give way (0).
      EXPECT_LE(d.trafficSpeed, other_.speed - 3.0f) << f;
      if (d.trafficSpeed == other_.speed - 3.0f) ++capped;
    }
    EXPECT_EQ(d.traffic[1].passMark, 0u) << f;
    // Still behind: the other car is ahead along the driver's line.
    const float dx = static_cast<float>(other_.car->position.x - OwnCar().position.x) / 65536.0f;
    const float dy = static_cast<float>(other_.car->position.y - OwnCar().position.y) / 65536.0f;
    ASSERT_GT(dx * OwnCar().velocity.x + dy * OwnCar().velocity.y, 0.0f) << f;
    other_.Advance(d);
  }
  EXPECT_GT(capped, 10);
  EXPECT_LT(std::fabs(OwnCar().speed - other_.speed), 4.0f);
}

// A car standing 5 m behind the driver on its own path node, in its lane
// (a car it has just passed): the driver plans no pass of it and is not
// held back.
TEST_F(AiTrafficTest, ACarStandingJustBehindHoldsNothing) {
  UpToSpeed();
  AiDriver& d = Driver();
  other_.node = d.follower.node;
  other_.t = OwnFraction() - 5.0f / d.line.nodes[static_cast<size_t>(other_.node)].distance;
  ASSERT_GT(other_.t, 0.0f);
  other_.speed = 0.0f;
  other_.offset = d.OffsetFromLine(OwnCar().position.x, OwnCar().position.y);
  other_.Place(d, Path());
  ASSERT_EQ(OwnCar().pathNode, other_.node) << "not on the driver's node";
  for (int32_t f = 0; f < 5; ++f) {
    race_->Frame();
    EXPECT_EQ(d.traffic[1].passMark, 0u) << f;
    EXPECT_EQ(d.passHoldSpeed, 200.0f) << f;
  }
}

// A planned pass of a car that leaves the field (no node) ends with it.
TEST_F(AiTrafficTest, APassPlanEndsWhenTheOtherCarLeavesTheField) {
  UpToSpeed();
  AiDriver& d = Driver();
  ASSERT_LT(other_.car->pathNode, 0);
  d.traffic[1] = AiTrafficRecord{50, 1, 1.0f};
  race_->Frame();
  EXPECT_EQ(d.traffic[1].passMark, 0u);
  EXPECT_EQ(d.targetOffset, 0.0f);
}

// The offset check along the road, on the kit's line from node 1 (on a
// straight), with the road narrowed to room from 2.5 m left to 2 m right
// of the line.
TEST_F(AiTrafficTest, TheOffsetCheckLooksAlongTheRoad) {
  race_->Frame();
  AiDriver& d = Driver();
  const int32_t count = static_cast<int32_t>(d.line.nodes.size());
  ASSERT_EQ(count, static_cast<int32_t>(Path().nodes.size()));
  NarrowRoad(-2.5f, 2.0f);
  struct Case {
    int32_t node;
    float offset, speed, horizon;
    uint32_t clear;
  };
  const Case cases[] = {
      {1, 0.0f, 30.0f, 12.0f, 2},   // the line itself, 360 m along
      {1, -1.5f, 30.0f, 12.0f, 2},  // within the room left of the line
      {1, -3.5f, 30.0f, 2.0f, 1},   // beyond it
      {1, 1.2f, 30.0f, 12.0f, 2},   // within the room right of the line
      {1, 3.0f, 30.0f, 2.0f, 1},    // beyond it
      {1, 0.0f, 0.0f, 2.0f, 2},     // standing: one lap is looked at
      {1, -3.5f, 0.0f, 2.0f, 1},
      {-1, 0.0f, 30.0f, 2.0f, 1},   // no such node
      {count, 0.0f, 30.0f, 2.0f, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.IsOffsetClearAhead(c.node, c.offset, c.speed, c.horizon), c.clear) << c.node << " " << c.offset;
    EXPECT_EQ(d.IsCurrentOffsetClear(c.node, c.offset, c.speed, c.horizon), c.clear == 2 ? 3u : 1u);
  }
  // A node narrowed five nodes ahead (90 m, 3 s at 30 m/s) is seen only
  // with a horizon that reaches it.
  race_->World().aiPath->nodes[6].rightEdge = d.line.nodes[6].offset + 0.5f;
  EXPECT_EQ(d.IsOffsetClearAhead(1, 0.0f, 30.0f, 2.0f), 2u);
  EXPECT_EQ(d.IsOffsetClearAhead(1, 0.0f, 30.0f, 4.0f), 1u);
  // Halfway between two nodes too: both nodes wide, their midway narrow.
  NarrowRoad(-2.5f, 2.0f);
  race_->World().aiPath->nodes[3].rightEdge = d.line.nodes[3].offset - 1.0f;
  race_->World().aiPath->nodes[4].rightEdge = d.line.nodes[4].offset + 4.0f;
  EXPECT_EQ(d.IsOffsetClearAhead(1, 1.2f, 30.0f, 0.3f), 2u);
}

// A car standing on its grid place at the green (its driver gives no
// throttle): the car on the place behind it, 6 m back, moves off and never
// touches it, nor does any other car, over the first seconds of the race.
TEST(AiTrafficGrid, ACarStandingOnItsGridPlaceAtTheGreenIsNotPushed) {
  testsupport::ScopedCwd cwd(SampleFolder());
  headless::HeadlessRace race;
  ASSERT_TRUE(race.Ready()) << race.error;
  ASSERT_TRUE(race.Start(std::vector<int>(6, 0), 4, 5)) << race.error;
  RaceSlot& standing = gRaceState.slots[0];
  ComputerDrivers().FreeDriver(standing.ai);
  standing.ai = nullptr;
  Car& front = *standing.car;
  Car& behind = *race.CarOf(3);
  const auto along = [&](const Car& c) {
    const float dx = static_cast<float>(int64_t{c.position.x} - front.position.x) / 65536.0f;
    const float dy = static_cast<float>(int64_t{c.position.y} - front.position.y) / 65536.0f;
    return dx * front.orientation.m[0][1] + dy * front.orientation.m[1][1];
  };
  ASSERT_NEAR(along(behind), -6.0f, 0.5f) << "the place behind";
  const FixedVec3 start = behind.position;
  int32_t frames = 0;
  for (; frames < 6000 && gTrackWorld->startLightState != 4; ++frames) race.Frame();
  ASSERT_EQ(gTrackWorld->startLightState, 4) << "no green";
  const auto touches = [](const Car& a, const Car& b) {
    for (int32_t k = 0; k < a.contactCount; ++k)
      if (a.contacts[k].hit.t != 0 && a.contacts[k].hit.body == &b) return true;
    return false;
  };
  for (int32_t f = 0; f < 1000; ++f) {
    race.Frame();
    for (int32_t i = 1; i < race.Count(); ++i) {
      const Car& other = *race.CarOf(i);
      ASSERT_FALSE(touches(other, front) || touches(front, other)) << "car " << i << ", " << f << " frames after the green";
    }
  }
  const float dx = static_cast<float>(int64_t{behind.position.x} - start.x) / 65536.0f;
  const float dy = static_cast<float>(int64_t{behind.position.y} - start.y) / 65536.0f;
  EXPECT_GT(std::sqrt(dx * dx + dy * dy), 1.0f) << "the car behind never moved off";
}

// The field covers the cars beyond the race's 32 slots.
TEST(AiTrafficField, TheFieldHoldsTheCarsBesideTheSlots) {
  testsupport::ScopedCwd cwd(SampleFolder());
  headless::HeadlessRace race;
  ASSERT_TRUE(race.Ready()) << race.error;
  ASSERT_TRUE(race.Start(std::vector<int>(34, 0), 4, 5)) << race.error;
  race.Frame();
  ASSERT_EQ(gAiField.count, 34);
  const int32_t last = race.Count() - 1;
  EXPECT_EQ(gAiField.cars[last].index, last);
  EXPECT_EQ(gAiField.cars[last].car, race.CarOf(last));
}

// --- A race -------------------------------------------------------------------

struct RaceResult {
  int32_t frames = 0;
  int32_t finishers = 0;
  int32_t contacts = 0;  // a car starting to touch another
  int32_t overtakes = 0;  // places changed on the road after the first lap
  uint32_t checksum = 0;
  std::string Text() const {
    std::ostringstream s;
    s << "frames " << frames << " finishers " << finishers << " contacts " << contacts << " overtakes " << overtakes
      << " sum " << checksum;
    return s.str();
  }
};

// The hatch, the rally car and the formula car, at skills 0 to 3.
std::vector<int> Field() {
  const int kinds[3] = {0, 1, 10};
  std::vector<int> cars;
  for (int i = 0; i < 20; ++i) cars.push_back(kinds[i % 3]);
  return cars;
}
constexpr int32_t kRaceLaps = 3;

// Runs the race until every car has done its laps, or `frameLimit`; the
// frame of each contact's start goes to `contactFrames`.
RaceResult RunRace(bool traffic, int32_t frameLimit, std::vector<int32_t>* contactFrames = nullptr) {
  RaceResult r;
  headless::HeadlessRace race;
  if (!race.Ready() || !race.Start(Field(), 4, kRaceLaps)) {
    ADD_FAILURE() << race.error;
    return r;
  }
  const int32_t n = race.Count();
  for (int32_t i = 0; i < n; ++i) race.DriverOf(i)->skill = static_cast<uint8_t>(i % 4);
  if (!traffic) race.World().aiPath->flags |= 2;
  // Traffic on the road only: no pit stops (the stops are raced on their
  // own in the pit-stop tests). The kit's boxes lie 6 m apart, and a field
  // of twenty whose contacts call for tyre service crowds the lane.
  const int32_t boxes = race.World().pitBoxCount;
  race.World().pitBoxCount = 0;
  std::vector<const RigidBody*> bodies;
  for (int32_t i = 0; i < n; ++i) bodies.push_back(race.CarOf(i));
  std::vector<uint8_t> touching(static_cast<size_t>(n), 0);
  std::vector<int32_t> order, last;
  for (r.frames = 0; r.frames < frameLimit; ++r.frames) {
    race.Frame();
    int32_t done = 0;
    for (int32_t i = 0; i < n; ++i) {
      const Car& c = *race.CarOf(i);
      if (c.race.lapsDone >= kRaceLaps) ++done;
      uint8_t now = 0;
      for (int32_t k = 0; k < c.contactCount && !now; ++k) {
        const ContactHit& h = c.contacts[k].hit;
        now = h.t != 0 && h.body && std::find(bodies.begin(), bodies.end(), h.body) != bodies.end();
      }
      if (now && !touching[static_cast<size_t>(i)]) {
        ++r.contacts;
        if (contactFrames) contactFrames->push_back(r.frames);
      }
      touching[static_cast<size_t>(i)] = now;
    }
    r.finishers = done;
    if (done == n) break;
    if (r.frames % 50 != 0) continue;
    order.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    const auto progress = [&](int32_t i) {
      const Car& c = *race.CarOf(i);
      return static_cast<double>(c.race.lapsDone) * 1e4 + c.race.pathDistance;
    };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return progress(a) > progress(b); });
    if (race.CarOf(order[0])->race.lapsDone >= 1 && !last.empty())
      for (int32_t i = 0; i < n; ++i) r.overtakes += order[static_cast<size_t>(i)] != last[static_cast<size_t>(i)];
    last = order;
  }
  r.checksum = race.Checksum();
  race.World().pitBoxCount = boxes;
  return r;
}

constexpr int32_t kRaceFrames = 40000;

TEST(AiTrafficChild, DISABLED_PrintRace) {
  testsupport::ScopedCwd cwd(SampleFolder());
  std::printf("@@%s@@", RunRace(true, kRaceFrames).Text().c_str());
}

// The race without traffic: the frame of every contact's start.
TEST(AiTrafficChild, DISABLED_PrintContactFramesWithoutTraffic) {
  testsupport::ScopedCwd cwd(SampleFolder());
  std::vector<int32_t> frames;
  RunRace(false, kRaceFrames, &frames);
  std::string out;
  for (int32_t f : frames) out += std::to_string(f) + " ";
  std::printf("@@%s@@", out.c_str());
}

std::string Marked(const std::string& output) {
  const size_t a = output.find("@@");
  const size_t b = output.rfind("@@");
  return a == std::string::npos || b <= a ? std::string() : output.substr(a + 2, b - a - 2);
}

// Twenty kit cars of three kinds at mixed skills race three laps: with
// traffic every car finishes, places change on the road, and the cars touch
// at most half as often as in the same race without traffic over as many
// frames; another process runs the same race to the same end. The three
// races run side by side, the two others each in a process of its own.
TEST(AiTrafficRace, TwentyCarsRaceThreeLapsWithTraffic) {
  testsupport::ScopedCwd cwd(SampleFolder());
  auto again = std::async(std::launch::async,
                          [] { return testsupport::RunTestInChildProcess("AiTrafficChild.DISABLED_PrintRace"); });
  auto without = std::async(std::launch::async, [] {
    return testsupport::RunTestInChildProcess("AiTrafficChild.DISABLED_PrintContactFramesWithoutTraffic");
  });
  const RaceResult with = RunRace(true, kRaceFrames);
  EXPECT_EQ(with.finishers, 20) << with.Text();
  EXPECT_GT(with.overtakes, 20) << with.Text();
  std::istringstream frames(Marked(without.get()));
  int32_t contactsWithout = 0;
  for (int32_t frame = 0; frames >> frame;) contactsWithout += frame < with.frames;
  EXPECT_LE(2 * with.contacts, contactsWithout) << with.Text() << " / " << contactsWithout << " without traffic";
  EXPECT_EQ(Marked(again.get()), with.Text());
}

}  // namespace
