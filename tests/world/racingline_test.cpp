// The racing line and its speed profile on synthetic paths (a straight, flat
// and banked circles) with a hand-filled car, the grip and acceleration
// rules on single nodes, the arc interpolation, the refusals of BuildLine,
// and the whole line on the first sample site with a kit car.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/grip.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "support/test_support.h"
#include "vehicle/aicarview.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/tyre.h"
#include "vehicle/catalogue.h"
#include "world/racingline.h"
#include "world/sites.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/world_fixtures.h"

namespace {

constexpr float kPiF = 3.14159265f;

void InitTables() {
  BuildGripCurveTables();
  InitGripTable();
}

// A hand-filled car: four wheels of tyre type 0, even weight, no downforce.
AiCarView TestCar() {
  AiCarView c;
  c.mass = 1000.0f;
  c.cgHeight = 0.5f;
  c.halfWidth = 0.9f;
  c.wheelbase = 2.5f;
  c.axleY[0] = -1.25f;
  c.axleY[1] = 1.25f;
  c.cgY = 0.0f;
  c.trackWidth[0] = c.trackWidth[1] = 1.5f;
  c.dragFactor = 0.4f;
  c.topSpeed = 60.0f;
  c.maxPower = 100000.0f;
  c.maxPowerSpeed = 600.0f;
  c.frictionAtMaxPower = -20.0f;
  c.drivetrainFactor = 0.85f;
  c.driveMask = 1;
  c.wheelCount = 4;
  for (int i = 0; i < 4; ++i) {
    AiWheelView& w = c.wheels[i];
    w.axle = i / 2;
    w.side = i % 2 == 0 ? -1.0f : 1.0f;
    w.load = w.staticLoad = 200000.0f;
    w.inertia = 1.0f;
    // The tread at its optimum temperature.
    for (float& heat : w.zoneHeat) heat = (TyreTypeOf(0).optimumCelsius + 273.15f) * 1e-4f * 2000.0f * 910.0f;
  }
  for (int a = 0; a < 2; ++a) {
    AiAxleView& x = c.axles[a];
    x.present = 1;
    x.wheels[0] = 2 * a;
    x.wheels[1] = 2 * a + 1;
    x.radius = 0.3f;
    x.width = 0.2f;
    x.tyreType = 0;
    x.brakeTorque = 1500.0f;
    x.treadVolume = 1e-4f;
    x.contact = 1.0f;
    x.sidewall = 1.3f;
    x.staticLoad[0] = x.staticLoad[1] = 200.0f;
  }
  return c;
}

float LoadRule(float load) { return 0.95f * 960000.06f / (load + 700000.0f); }

PathNode MakeNode(float x, float y, float dx, float dy) {
  PathNode n;
  n.x = FloatToFixed(x);
  n.y = FloatToFixed(y);
  n.dir[0] = dx;
  n.dir[1] = dy;
  n.leftEdge = -6.0f;
  n.rightEdge = 6.0f;
  n.leftLimit = -8.0f;
  n.rightLimit = 8.0f;
  return n;
}

// A closed circle about the origin; left: counter-clockwise.
TrackPath CirclePath(float radius, int count, bool left = true) {
  TrackPath path;
  path.flags = 1;
  for (int i = 0; i < count; ++i) {
    const float a = 2.0f * kPiF * static_cast<float>(i) / static_cast<float>(count) * (left ? 1.0f : -1.0f);
    const float s = left ? 1.0f : -1.0f;
    path.nodes.push_back(MakeNode(radius * std::cos(a), radius * std::sin(a), -std::sin(a) * s, std::cos(a) * s));
  }
  return path;
}

// An open straight north from the origin, a node every 2 m.
TrackPath StraightPath(int count) {
  TrackPath path;
  for (int i = 0; i < count; ++i) path.nodes.push_back(MakeNode(0.0f, 2.0f * static_cast<float>(i), 0.0f, 1.0f));
  return path;
}

// Ground z = slope x (distance from the origin - radius) (a banked ring),
// one surface kind; a speed-limit zone over a band of y.
class FakeGround : public LineSurroundings {
 public:
  float slope = 0.0f, radius = 0.0f;
  uint32_t kind = 0;
  float zoneFrom = 1e9f, zoneTo = -1e9f;
  uint8_t limit = 255;
  bool solid = true;

  bool Probe(const FixedVec3& s, const FixedVec3&, int32_t* hitZ, Vec3* normal, uint32_t* hitKind) const override {
    if (!solid) return false;
    const float x = s.x / 65536.0f, y = s.y / 65536.0f;
    const float r = std::sqrt(x * x + y * y);
    const float gx = r > 0.0f ? slope * x / r : 0.0f, gy = r > 0.0f ? slope * y / r : 0.0f;
    *hitZ = FloatToFixed(slope * (r - radius));
    const float len = std::sqrt(gx * gx + gy * gy + 1.0f);
    *normal = {-gx / len, -gy / len, 1.0f / len};
    *hitKind = kind;
    return true;
  }
  bool InSpeedLimitZone(int32_t, int32_t y) const override {
    const float m = y / 65536.0f;
    return m >= zoneFrom && m <= zoneTo;
  }
  uint8_t SpeedLimit() const override { return limit; }
};

struct Line {
  AiKnowledge k;
};

bool Build(Line& line, const TrackPath& path, const AiCarView& car, const LineSurroundings& world, int32_t mode,
           float margin = 0.9f) {
  if (!BuildLine(line.k, path, margin, world)) return false;
  ComputeCarModel(line.k, car);
  ComputeSpeedProfile(line.k, car, mode, 1.0f, -1, (path.flags & 1) != 0, nullptr, world);
  return true;
}

TEST(RacingLine, StraightReachesTopSpeedAndOpenEndsStop) {
  InitTables();
  const AiCarView car = TestCar();
  FakeGround ground;
  Line line;
  const TrackPath path = StraightPath(500);
  ASSERT_TRUE(Build(line, path, car, ground, kProfileLive));
  const AiNode* n = line.k.nodes.data();
  const uint32_t last = line.k.nodeCount - 1;
  EXPECT_EQ(n[0].speed, 1.0f);
  EXPECT_EQ(n[last].speed, 1.0f);
  EXPECT_FLOAT_EQ(n[last / 2].curvature, 0.0f);
  EXPECT_FLOAT_EQ(n[last / 2].speed, car.topSpeed);
  // Braking into the end: the speeds fall towards it, the brakes work.
  for (uint32_t i = last / 2; i < last; ++i) EXPECT_GE(n[i].speed, n[i + 1].speed) << i;
  EXPECT_GT(n[last - 5].brakeLevel, 0);
  EXPECT_EQ(n[0].throttleLevel, 0);
  // The display profile accelerates away from the start under throttle.
  ComputeSpeedProfile(line.k, car, kProfileDisplay, 1.0f, -1, false, nullptr, ground);
  EXPECT_EQ(n[0].speed, 1.0f);
  for (uint32_t i = 0; i < last / 2; ++i) EXPECT_LT(n[i].speed, n[i + 1].speed) << i;
  EXPECT_LT(n[last / 2].speed, car.topSpeed);
  EXPECT_GT(n[0].throttleLevel, 0);
  EXPECT_EQ(n[0].brakeLevel, 0);
  EXPECT_GT(n[last - 5].brakeLevel, 0);
}

TEST(RacingLine, FlatCircleCorneringSpeed) {
  InitTables();
  const AiCarView car = TestCar();
  const float muPrime = 0.999f * GripOf(0, 0) * LoadRule(200000.0f);
  for (const float radius : {30.0f, 60.0f, 120.0f}) {
    for (const bool left : {true, false}) {
      FakeGround ground;
      Line line;
      ASSERT_TRUE(Build(line, CirclePath(radius, 120, left), car, ground, kProfileLive));
      const AiNode& n = line.k.nodes[17];
      EXPECT_NEAR(n.curvature, (left ? 1.0f : -1.0f) / radius, 0.002f / radius);
      EXPECT_NEAR(n.rearGrip, muPrime, 1e-5f);
      EXPECT_NEAR(n.speed, std::sqrt(9.81f * muPrime * radius), 0.001f * n.speed) << radius << left;
      EXPECT_EQ(n.bankFactor, 1.0f);
    }
  }
}

TEST(RacingLine, BankingIntoTheTurnRaisesTheSpeed) {
  InitTables();
  const AiCarView car = TestCar();
  const float radius = 60.0f;
  FakeGround flat;
  Line plain;
  ASSERT_TRUE(Build(plain, CirclePath(radius, 120), car, flat, kProfileLive));
  for (const float slope : {0.1f, -0.1f}) {  // outside high leans in; inside high leans out
    FakeGround banked;
    banked.slope = slope;
    banked.radius = radius;
    Line line;
    ASSERT_TRUE(Build(line, CirclePath(radius, 120), car, banked, kProfileLive));
    const AiNode& n = line.k.nodes[40];
    const float side = slope / std::sqrt(1.0f + slope * slope);
    EXPECT_NEAR(n.sideSlope, side, 1e-4f);
    EXPECT_NEAR(n.normal[2], 1.0f / std::sqrt(1.0f + slope * slope), 1e-4f);
    const float factor = 1.0f + (slope > 0.0f ? 1.0f : -1.0f) * std::fabs(n.sideSlope);
    EXPECT_FLOAT_EQ(n.bankFactor, factor);
    EXPECT_NEAR(n.speed / plain.k.nodes[40].speed, std::sqrt(factor), 0.001f);
  }
}

TEST(RacingLine, SpeedLimitZoneCapsItsNodesAndTheOneBefore) {
  InitTables();
  const AiCarView car = TestCar();
  FakeGround ground;
  ground.zoneFrom = 400.0f;
  ground.zoneTo = 600.0f;
  ground.limit = 60;
  Line join;
  ASSERT_TRUE(Build(join, CirclePath(80.0f, 300), car, ground, kProfileDisplay));
  Line route;
  const TrackPath path = StraightPath(500);
  ASSERT_TRUE(BuildLine(route.k, path, 0.9f, ground));
  ComputeCarModel(route.k, car);
  ComputeSpeedProfile(route.k, car, kProfileLive, 1.0f, 5, false, join.k.nodes.data(), ground);
  const float cap = 59.0f * 0.2777778f;
  const AiNode* n = route.k.nodes.data();
  EXPECT_EQ(n[499].speed, join.k.nodes[5].speed);
  EXPECT_LE(n[199].speed, cap);  // the node before the zone
  for (int i = 200; i <= 300; ++i) EXPECT_LE(n[i].speed, cap) << i;
  EXPECT_GT(n[150].speed, cap);
  // Without a limit node the zones do not count.
  ComputeSpeedProfile(route.k, car, kProfileLive, 1.0f, -1, false, nullptr, ground);
  EXPECT_FLOAT_EQ(n[250].speed, car.topSpeed);
}

TEST(RacingLine, WheelGripFromTreadTemperatureWearAndLoad) {
  InitTables();
  AiCarView car = TestCar();
  const float optimum = TyreTypeOf(0).optimumCelsius + 273.15f;
  for (AiWheelView& w : car.wheels)
    for (int z = 0; z < 3; ++z) w.zoneHeat[z] = optimum * w.zoneShare[z] * 1e-4f * 2000.0f * 910.0f;
  car.wheels[0].load = 300000.0f;     // rear left
  car.wheels[2].treadWear = 0.25f;    // front left
  car.wheels[3].zoneHeat[1] *= 1.1f;  // front right, its middle zone hot
  struct Case {
    uint32_t kind;
    float curvature;
    float rear, front;  // expected grips
  };
  const float hot = 0.5f / (1.0f + (optimum * 0.1f / 60.0f) * (optimum * 0.1f / 60.0f)) + 0.5f;
  const float mu0 = GripOf(0, 0), mu2 = GripOf(0, 2);
  const Case cases[] = {
      // A left turn reads the wheels of side +1, a right turn those of side -1.
      {0, 0.01f, 0.999f * mu0 * LoadRule(200000.0f), (2.0f + hot) * mu0 * 0.333f * LoadRule(200000.0f)},
      {0, -0.01f, 0.999f * mu0 * LoadRule(300000.0f), 0.999f * mu0 * 0.75f * LoadRule(200000.0f)},
      // Loose ground ignores the wear.
      {2, -0.01f, 0.999f * mu2 * LoadRule(300000.0f), 0.999f * mu2 * LoadRule(200000.0f)},
  };
  for (const Case& c : cases) {
    AiKnowledge k;
    k.nodes.resize(3);
    k.nodeCount = 3;
    for (AiNode& n : k.nodes) {
      n.curvature = c.curvature;
      n.surface = static_cast<uint8_t>(c.kind);
      n.surfaceClass = SurfaceOf(c.kind).loose;
      n.bankFactor = 1.0f;
      n.distance = 1.0f;
    }
    ComputeCarModel(k, car);
    ComputeSpeedProfile(k, car, kProfileLive, 1.0f, -1, true, nullptr, FakeGround{});
    EXPECT_NEAR(k.nodes[1].rearGrip, c.rear, 1e-5f) << c.kind << " " << c.curvature;
    EXPECT_NEAR(k.nodes[1].frontGrip, c.front, 1e-5f) << c.kind << " " << c.curvature;
  }
}

TEST(RacingLine, LimitedSlipDifferentialAddsHalfItsLock) {
  InitTables();
  AiCarView car = TestCar();
  car.wheelbase = 1e6f;  // no longitudinal load transfer
  AiNode n{};
  n.curvature = 0.01f;
  n.rearGrip = n.frontGrip = 1.2f;
  n.bankFactor = 1.0f;
  AiKnowledge k;
  ComputeCarModel(k, car);
  const float s0 = RearWeightShare(car);
  const float v2 = 400.0f;  // 4 m/s^2 sideways
  const float open = TractionAccel(k, car, n, 1.0f, v2, s0, 1.0f - s0, 1e6f);
  ASSERT_GT(open, 0.0f);
  struct Case {
    uint8_t type;
    float lock;
    float factor;
  };
  for (const Case c : {Case{3, 40.0f, 1.2f}, Case{3, 0.0f, 1.0f}, Case{3, -40.0f, 1.0f}, Case{1, 40.0f, 1.0f}}) {
    car.axles[0].diffType = c.type;
    car.axles[0].lockPercent = c.lock;
    EXPECT_NEAR(TractionAccel(k, car, n, 1.0f, v2, s0, 1.0f - s0, 1e6f), open * c.factor, 1e-4f * open)
        << int{c.type} << " " << c.lock;
  }
  // Never above the friction circle: a full lock on a straight adds nothing.
  n.curvature = 0.0f;
  car.axles[0].lockPercent = 0.0f;
  const float straight = TractionAccel(k, car, n, 1.0f, v2, s0, 1.0f - s0, 1e6f);
  car.axles[0].lockPercent = 100.0f;
  EXPECT_FLOAT_EQ(TractionAccel(k, car, n, 1.0f, v2, s0, 1.0f - s0, 1e6f), straight);
  // More sideways grip used leaves less to drive and to brake with; none at the limit.
  const float G = LateralGrip(n, 1.0f, 0.0f, 0.0f, 0.0f);
  n.curvature = G / v2 * 1.001f;
  EXPECT_EQ(TractionAccel(k, car, n, 1.0f, v2, s0, 1.0f - s0, 1e6f), 0.0f);
  EXPECT_EQ(BrakingDecel(k, car, n, 1.0f, v2), 0.0f);
}

// A car whose values would divide by zero (no top speed, mass, wheelbase,
// half width, tyre radius or tread) still gives finite speeds and levels.
TEST(RacingLine, DegenerateCarGivesFiniteProfile) {
  InitTables();
  AiCarView car = TestCar();
  car.topSpeed = 0.0f;
  car.mass = 0.0f;
  car.wheelbase = 0.0f;
  car.halfWidth = 0.0f;
  car.trackWidth[0] = car.trackWidth[1] = 0.0f;
  for (AiAxleView& a : car.axles) {
    a.radius = 0.0f;
    a.treadVolume = 0.0f;
    a.sidewall = 0.0f;
  }
  for (AiWheelView& w : car.wheels) w.inertia = 0.0f;
  for (const int32_t mode : {kProfileLive, kProfileDisplay}) {
    FakeGround ground;
    Line line;
    ASSERT_TRUE(Build(line, CirclePath(40.0f, 100), car, ground, mode));
    for (const AiNode& n : line.k.nodes) EXPECT_TRUE(std::isfinite(n.speed) && n.speed >= 0.0f);
    car.topSpeed = 50.0f;
    ASSERT_TRUE(Build(line, StraightPath(100), car, ground, mode));
    for (const AiNode& n : line.k.nodes) EXPECT_TRUE(std::isfinite(n.speed) && n.speed >= 0.0f);
  }
}

TEST(RacingLine, ArcInterpolationStaysOnTheCircle) {
  for (const float radius : {40.0f, -40.0f, 250.0f}) {
    const float r = std::fabs(radius);
    const float a0 = 0.3f, a1 = a0 + 12.0f / r;  // 12 m of arc
    AiNode a{}, b{};
    a.x = FloatToFixed(r * std::cos(a0));
    a.y = FloatToFixed(r * std::sin(a0));
    b.x = FloatToFixed(r * std::cos(a1));
    b.y = FloatToFixed(r * std::sin(a1));
    // A negative radius: the same circle driven clockwise (b to a).
    if (radius < 0.0f) std::swap(a, b);
    a.curvature = b.curvature = 1.0f / radius;
    a.distance = std::hypot((b.x - a.x) / 65536.0f, (b.y - a.y) / 65536.0f);
    a.direction[1] = b.direction[1] = 1.0f;
    for (const float t : {0.1f, 0.5f, 0.8f}) {
      AiNode m{};
      Interpolate(a, b, t, true, &m);
      EXPECT_NEAR(std::hypot(m.x / 65536.0f, m.y / 65536.0f), r, 0.001f) << radius << " " << t;
      Interpolate(a, b, t, false, &m);
      EXPECT_LT(std::hypot(m.x / 65536.0f, m.y / 65536.0f), r - 0.05f * t * (1.0f - t) * 12.0f * 12.0f / r / 4.0f);
    }
  }
  // A radius shorter than half the chord (no circle through both points)
  // leaves the straight interpolation.
  AiNode a{}, b{}, m{}, plain{};
  b.x = FloatToFixed(10.0f);
  a.curvature = b.curvature = 0.5f;
  a.distance = 10.0f;
  Interpolate(a, b, 0.5f, true, &m);
  Interpolate(a, b, 0.5f, false, &plain);
  EXPECT_EQ(m.x, plain.x);
  EXPECT_EQ(m.y, plain.y);
  EXPECT_EQ(m.x, FloatToFixed(5.0f));
  // The levels and the fields step linearly; the surfaces clear.
  a.brakeLevel = 10;
  b.brakeLevel = 30;
  a.surface = b.surface = 3;
  a.speed = 10.0f;
  b.speed = 20.0f;
  Interpolate(a, b, 0.25f, false, &m);
  EXPECT_EQ(m.brakeLevel, 15);
  EXPECT_EQ(m.surface, 0);
  EXPECT_FLOAT_EQ(m.speed, 12.5f);
}

TEST(RacingLine, ControlPointsAreClampedAndWrittenBack) {
  FakeGround ground;
  const TrackPath path = CirclePath(60.0f, 200);
  // Quarter turns; the first ends far outside the road.
  Line line;
  const uint32_t ends[5] = {10, 60, 110, 160, 10};
  const float offsets[4] = {50.0f, 0.0f, 2.0f, -1.0f};
  for (int i = 0; i < 4; ++i) {
    KnowledgeSegment& segment = line.k.segments.emplace_back();
    segment.firstNode = ends[i];
    segment.lastNode = ends[i + 1];
    segment.offset = offsets[i];
  }
  const std::vector<KnowledgeSegment>& segments = line.k.segments;
  ASSERT_TRUE(BuildLine(line.k, path, 0.9f, ground));
  EXPECT_FLOAT_EQ(segments[0].offset, 6.0f - 1.9f);
  EXPECT_FLOAT_EQ(line.k.nodes[60].offset, 6.0f - 1.9f);
  EXPECT_FLOAT_EQ(line.k.nodes[10].offset, -1.0f);
  EXPECT_FLOAT_EQ(line.k.nodes[160].offset, 2.0f);
  // The curve runs between them inside the road.
  EXPECT_GT(line.k.nodes[35].offset, -1.0f);
  EXPECT_LT(line.k.nodes[35].offset, 4.1f);
}

TEST(RacingLine, BuildRefusals) {
  FakeGround ground;
  {  // a road narrower than the car and its margins
    TrackPath path = CirclePath(60.0f, 100);
    path.nodes[30].leftEdge = -1.5f;
    Line line;
    EXPECT_FALSE(BuildLine(line.k, path, 0.9f, ground));
    path.nodes[30].leftEdge = -1.81f;
    EXPECT_TRUE(BuildLine(line.k, path, 0.9f, ground));
  }
  {  // ground steeper than a wall's normal allows
    FakeGround wall;
    wall.slope = 12.0f;
    wall.radius = 60.0f;
    Line line;
    EXPECT_FALSE(BuildLine(line.k, CirclePath(60.0f, 100), 0.9f, wall));
    wall.slope = 9.0f;  // normal z 0.11
    EXPECT_TRUE(BuildLine(line.k, CirclePath(60.0f, 100), 0.9f, wall));
  }
  {  // too few nodes, and a segment beyond the path
    Line line;
    EXPECT_FALSE(BuildLine(line.k, StraightPath(2), 0.9f, ground));
    line.k.segments.emplace_back().lastNode = 100;
    EXPECT_FALSE(BuildLine(line.k, CirclePath(60.0f, 100), 0.9f, ground));
  }
  {  // no ground below: the path's height and an upright normal
    FakeGround none;
    none.solid = false;
    Line line;
    ASSERT_TRUE(BuildLine(line.k, CirclePath(60.0f, 100), 0.9f, none));
    EXPECT_FLOAT_EQ(line.k.nodes[3].normal[2], 1.0f);
    EXPECT_EQ(line.k.nodes[3].z, 0);
  }
}

// The site's path with a node about every 4 m along its edges (the
// corners kept where they are).
TrackPath Densified(const TrackPath& coarse) {
  TrackPath path;
  path.flags = coarse.flags;
  const size_t count = coarse.nodes.size();
  for (size_t i = 0; i < count; ++i) {
    const PathNode& a = coarse.nodes[i];
    const PathNode& b = coarse.nodes[(i + 1) % count];
    const float dx = (b.x - a.x) / 65536.0f, dy = (b.y - a.y) / 65536.0f;
    const float len = std::sqrt(dx * dx + dy * dy);
    const int steps = std::max(1, static_cast<int>(len / 4.0f));
    for (int k = 0; k < steps; ++k) {
      PathNode& n = path.nodes.emplace_back();
      n.Interpolate(a, b, static_cast<float>(k) / static_cast<float>(steps));
      if (k == 0) continue;
      n.dir[0] = dx / len;
      n.dir[1] = dy / len;
      n.dir[2] = 0.0f;
    }
  }
  return path;
}

// The whole line on the first sample site's race path with the kit hatch.
TEST(RacingLine, SampleSiteWithKitCar) {
  InitTables();
  ResetTexts();
  testsupport::ScopedCwd cwd(testsupport::SampleFolder());
  const auto oldMode = gRunMode;
  gRunMode = RunMode::kInteractive;
  auto world = std::make_unique<TrackWorld>();
  ASSERT_TRUE(worldfix::OpenSampleWorld(*world));
  ASSERT_NE(world->aiPath, nullptr);
  gTrackWorld = world.get();
  carfix::KitBodies bodies;
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  ASSERT_TRUE(car);
  AiCarView view;
  ReadAiCarView(*car, &view);
  Line line;
  const TrackPath path = Densified(*world->aiPath);
  ASSERT_TRUE(BuildLine(line.k, path, view.halfWidth));
  ComputeCarModel(line.k, view);
  ComputeSpeedProfile(line.k, view, kProfileDisplay, 1.0f, -1, (path.flags & 1) != 0, nullptr);
  float lap = 0.0f, slowest = 1e9f;
  int braking = 0, driving = 0, road = 0;
  for (uint32_t i = 0; i < line.k.nodeCount; ++i) {
    const AiNode& n = line.k.nodes[i];
    ASSERT_TRUE(std::isfinite(n.speed)) << i;
    EXPECT_GE(n.speed, 1.0f);
    EXPECT_LE(n.speed, view.topSpeed);
    lap += n.distance / n.speed;
    slowest = std::min(slowest, n.speed);
    braking += n.brakeLevel > 0;
    driving += n.throttleLevel > 0;
    road += SurfaceOf(n.surface).road != 0;
  }
  EXPECT_LT(slowest, view.topSpeed);
  EXPECT_GT(braking, 0);
  EXPECT_GT(driving, 0);
  EXPECT_EQ(road, static_cast<int>(line.k.nodeCount));
  EXPECT_GT(lap, 10.0f);
  EXPECT_LT(lap, 600.0f);
  // The site's own knowledge file for the car builds on the site's path.
  char name[64];
  const std::string track = std::string(gTrackSites[0].shortCode) + "1";
  FormatKnowledgeFileName(name, sizeof name, track.c_str(), gCarCodes[0]);
  AiKnowledge sample;
  ASSERT_EQ(sample.Load(name, static_cast<int32_t>(world->aiPath->nodes.size())), 1) << name;
  ASSERT_TRUE(BuildLine(sample, *world->aiPath, view.halfWidth));
  ComputeCarModel(sample, view);
  ComputeSpeedProfile(sample, view, kProfileDisplay, 1.0f, -1, true, nullptr);
  for (const AiNode& n : sample.nodes) {
    EXPECT_TRUE(std::isfinite(n.speed) && n.speed >= 1.0f && n.speed <= view.topSpeed);
    EXPECT_EQ(SurfaceOf(n.surface).road, 1);
  }
  gTrackWorld = nullptr;
  world.reset();
  gRunMode = oldMode;
}

}  // namespace
