#include "vehicle/contacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/simmath.h"
#include "vehicle/body_fixtures.h"

namespace {

using namespace bodyfix;

using sim::kPi;

// What the bodies told the race.
std::vector<int32_t> gHotLapReasons;
int gObjectHits = 0;
bool gHotLapCheck = false;
bool gLayoutDefined = false;

void InstallRaceRecorder() {
  gHotLapReasons.clear();
  gObjectHits = 0;
  gTestRace.hotLapCheckOn = [] { return gHotLapCheck; };
  gTestRace.invalidateHotLap = [](int32_t reason) { gHotLapReasons.push_back(reason); };
  gTestRace.layoutStartDefined = [] { return gLayoutDefined; };
  gTestRace.reportObjectHit = [](const FixedVec3&, float) { ++gObjectHits; };
}

float Speed(const RigidBody& b) { return std::sqrt(b.velocity.x * b.velocity.x + b.velocity.y * b.velocity.y +
                                                   b.velocity.z * b.velocity.z); }

// ---------------------------------------------------------------------------
// Settling and sleeping

TEST(BodyMotion, DroppedBoxSettlesOnTheSurfaceAndSleeps) {
  // On the ground plane of a session without a track world, and on a flat
  // world surface 0.3 m up (where the ground plane is not tested at all).
  struct Case {
    bool world;
    float surfaceZ;
  } cases[] = {{false, 0.0f}, {true, 0.3f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.world ? "flat world surface" : "ground plane");
    Sim sim(k.world);
    if (k.world) sim.world.AddFlat(k.surfaceZ, -10, -10, 10, 10);
    // The owner: a placed object of the world, or any object without one.
    BoxParams params;
    params.half = {0.5f, 0.5f, 0.5f};
    TestMovable& cone = sim.world.AddMovable(params, FxV(0, 0, k.surfaceZ + 1.5f));
    RigidBody& box = *cone.body;
    cone.inGrid = false;
    box.awake = 1;
    ASSERT_EQ(AddPhysicsObject(&sim.list, &box), 1);

    float fastest = 0.0f;
    int steps = 0;
    while (box.awake && steps < 400) {
      sim.Run(1);
      ++steps;
      if (Speed(box) > fastest) fastest = Speed(box);
    }
    EXPECT_GT(fastest, 4.0f);  // it did fall the metre
    EXPECT_EQ(box.awake, 0) << "still awake after " << steps << " steps";
    EXPECT_LT(steps, 300);
    EXPECT_EQ(sim.list.count, 0);
    if (k.world) {
      EXPECT_TRUE(cone.inGrid);
    }
    // Resting on its face: the centre half a metre above the surface, sunk by
    // the springs' share of its weight (about 1.4 mm), level.
    EXPECT_NEAR(M(box.position.z), k.surfaceZ + 0.5f, 0.004f);
    EXPECT_NEAR(M(box.position.x), 0.0f, 0.002f);
    EXPECT_NEAR(box.orientation.m[2][2], 1.0f, 1e-4f);
    EXPECT_EQ(box.velocity.z, 0.0f);  // a sleeping owned body holds no motion
  }
}

TEST(BodyMotion, BoxOnARampSticksOrSlidesByItsFriction) {
  const float angle = 20.0f * kPi / 180.0f;  // tan = 0.364
  struct Case {
    float friction;
    bool slides;
  } cases[] = {{0.8f, false}, {0.2f, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "friction " << k.friction);
    Sim sim;
    sim.world.AddRamp(angle, -20, -20, 20, 20);
    BoxParams params;
    params.friction = k.friction;
    // On the ramp 5 m up the slope, face down, sunk 1 mm.
    const float y = 5.0f, z = y * std::tan(angle);
    const Vec3 n = {0.0f, -std::sin(angle), std::cos(angle)};
    const float lift = 0.5f - 0.001f;
    RigidBody& box = sim.AddBox(params, FxV(0, y + n.y * lift, z + n.z * lift), RotX(angle));
    const FixedVec3 start = box.position;
    sim.Run(200);
    const float moved = M(start.y - box.position.y);
    if (k.slides) {
      // a = g (sin - mu cos) = 1.51 m/s^2 less drag: about 3 m in 2 s.
      EXPECT_GT(moved, 2.0f);
      EXPECT_LT(moved, 3.1f);
      EXPECT_LT(box.velocity.y, -2.0f);
    } else {
      EXPECT_LT(std::fabs(moved), 0.01f);
      EXPECT_LT(Speed(box), 0.01f);
    }
    // Either way it stays on the ramp, face down.
    EXPECT_NEAR(box.orientation.m[2][2], std::cos(angle), 1e-3f);
  }
}

TEST(BodyMotion, SolidBlockAndPoleStopASlidingBox) {
  // A box slides along +x at 4 m/s on a flat surface with little friction;
  // a solid block's face at x = 2 m, or a pole of 10 cm radius at x = 2 m,
  // stands in its way.
  for (bool pole : {false, true}) {
    SCOPED_TRACE(pole ? "pole" : "block");
    Sim sim;
    sim.world.AddFlat(0.0f, -10, -10, 10, 10);
    if (pole) {
      sim.world.poles.push_back({Fx(2.0f), 0, 10});
    } else {
      sim.world.AddBlock({2.0f, -2.0f, -1.0f}, {3.0f, 2.0f, 1.0f});
    }
    BoxParams params;
    params.friction = 0.1f;
    RigidBody& box = sim.AddBox(params, FxV(0, 0.1f, 0.4986f), Identity(), {4.0f, 0, 0});
    float furthest = 0.0f;
    for (int i = 0; i < 300; ++i) {
      sim.Run(1);
      furthest = std::max(furthest, M(box.position.x));
    }
    const float wall = pole ? 2.0f - 0.1f : 2.0f;
    EXPECT_LT(furthest + 0.5f, wall + 0.05f);  // at most a few cm into it
    EXPECT_GT(furthest + 0.5f, wall - 0.05f);  // it did reach it
    EXPECT_LT(box.velocity.x, 0.05f);          // stopped or bounced back
    EXPECT_LT(M(box.position.x) + 0.5f, wall);
  }
}

// ---------------------------------------------------------------------------
// Body against body

TEST(BodyMotion, CollidingBoxesExchangeMomentumAndSeparate) {
  Sim sim;
  sim.world.gravity = 0.0f;  // free flight, far above the ground
  BoxParams big, small;
  big.mass = small.mass = 100.0f;
  big.damping = small.damping = 50.0f;
  small.half = {0.3f, 0.3f, 0.3f};
  RigidBody& a = sim.AddBox(big, FxV(-1.0f, 0, 10.0f), Identity(), {2.0f, 0, 0});
  RigidBody& b = sim.AddBox(small, FxV(0.0f, 0, 10.0f));
  const float before = 100.0f * a.velocity.x + 100.0f * b.velocity.x;
  bool touched = false;
  for (int i = 0; i < 150; ++i) {
    sim.Run(1);
    if (b.velocity.x > 0.0f) touched = true;
  }
  ASSERT_TRUE(touched);
  // The struck box carries most of the motion away; the striker is slowed.
  EXPECT_GT(b.velocity.x, 1.0f);
  EXPECT_LT(a.velocity.x, 1.0f);
  EXPECT_GT(b.velocity.x, a.velocity.x);
  // Momentum is exchanged, not made (air drag takes a few per cent).
  const float after = 100.0f * a.velocity.x + 100.0f * b.velocity.x;
  EXPECT_LT(after, before);
  EXPECT_GT(after, 0.9f * before);
  // They have come apart again and stay apart.
  EXPECT_GT(M(b.position.x) - 0.3f, M(a.position.x) + 0.5f);
  // Head on: no sideways motion and no spin.
  EXPECT_NEAR(b.velocity.y, 0.0f, 1e-3f);
  EXPECT_NEAR(b.orientation.m[0][0], 1.0f, 1e-4f);
}

TEST(BodyMotion, SleepingObjectWakesWhenAnAwakeBodyTouchesIt) {
  Sim sim;
  InstallRaceRecorder();
  gHotLapCheck = true;
  gLayoutDefined = true;
  sim.world.AddFlat(0.0f, -10, -10, 10, 10);
  BoxParams coneParams;
  coneParams.half = {0.3f, 0.3f, 0.3f};
  coneParams.mass = 4.0f;
  TestMovable& cone = sim.world.AddMovable(coneParams, FxV(1.0f, 0, 0.299f));
  RigidBody* coneBody = cone.body.get();
  BoxParams pusherParams;
  pusherParams.friction = 0.3f;
  RigidBody& pusher = sim.AddBox(pusherParams, FxV(-0.1f, 0, 0.4986f), Identity(), {2.0f, 0, 0});

  // While the pusher is still away the cone sleeps, unlisted.
  sim.Run(5);
  EXPECT_EQ(coneBody->awake, 0);
  EXPECT_EQ(sim.list.IndexOf(coneBody), -1);
  EXPECT_TRUE(gHotLapReasons.empty());

  int steps = 0;
  while (!coneBody->awake && steps < 100) {
    sim.Run(1);
    ++steps;
  }
  ASSERT_EQ(coneBody->awake, 1) << "not woken";
  EXPECT_TRUE(cone.moved);
  EXPECT_FALSE(cone.inGrid);
  EXPECT_EQ(gObjectHits, 1);
  ASSERT_EQ(gHotLapReasons.size(), 1u);
  EXPECT_EQ(gHotLapReasons[0], 2);  // "object"
  EXPECT_GE(sim.list.IndexOf(coneBody), 0);
  sim.Run(20);
  EXPECT_GT(coneBody->velocity.x, 0.5f);  // pushed along
  EXPECT_GT(M(coneBody->position.x), 1.01f);
  (void)pusher;
  gHotLapCheck = false;
  gLayoutDefined = false;
}

// ---------------------------------------------------------------------------
// One contact's springs, sub-step by sub-step

TEST(BodyContactForces, GrowthStateDepthRateClampAndFrictionLimit) {
  RigidBody box;
  BoxParams params;
  params.stiffness = 20000.0f;
  params.damping = 300.0f;
  MakeBox(box, params, {0, 0, 0}, Identity());
  for (int i = 1; i < 8; ++i) box.contacts[i].kind = kContactNone;
  ContactPoint& c = box.contacts[0];  // the corner at (-0.5, -0.5, -0.5)
  const float h = 0.0005f;
  const auto touch = [&](float depth) {
    c.kind = kContactSolid;
    c.subNormal = {0, 0, 1};
    c.subPoint = {c.local.x, c.local.y, c.local.z + depth};
    c.subGrip = 1.0f;
  };

  // Penetration begins: counted from the first sub-step, state 1. A depth
  // rate of 10 m/s (5 mm in 0.5 ms) enters the damping as 4 m/s. (The
  // friction anchor sits on the surface point: no friction at this point.)
  touch(0.005f);
  c.anchor = c.subPoint;
  box.ApplyContactForces(h);
  EXPECT_EQ(c.forceState, kForceGrowing);
  EXPECT_NEAR(c.force.z, 300.0f * 4.0f + 20000.0f * 0.005f, 0.01f);
  EXPECT_NEAR(c.previousDepth, 0.005f, 1e-6f);
  EXPECT_EQ(c.force.x, 0.0f);
  // No longer growing: state 2; the spring alone.
  box.ApplyContactForces(h);
  EXPECT_EQ(c.forceState, kForceHolding);
  EXPECT_NEAR(c.force.z, 20000.0f * 0.005f, 0.01f);
  // Friction: the anchor was left where the point entered; moved sideways by
  // 1 mm the spring pulls back with k * 1 mm = 20 N, under the limit of
  // 0.5 * 100 N.
  c.anchor = {c.local.x + 0.001f, c.local.y, c.local.z + 0.005f};
  box.ApplyContactForces(h);
  EXPECT_NEAR(c.force.x, 20.0f, 1e-3f);
  EXPECT_EQ(c.sliding, 0);
  // 10 mm away the limit holds it to 50 N, sliding, the anchor dragged along.
  c.anchor = {c.local.x + 0.01f, c.local.y, c.local.z + 0.005f};
  box.ApplyContactForces(h);
  EXPECT_NEAR(c.force.x, 50.0f, 1e-3f);
  EXPECT_EQ(c.sliding, 1);
  EXPECT_NEAR(c.anchor.x - c.local.x, 50.0f / 20000.0f, 1e-6f);
  // Below a limit of 0.01 N there is no friction and the anchor follows the
  // surface point.
  box.frictionFactor = 0.00005f;  // limit 0.005 N
  c.anchor = {c.local.x + 0.01f, c.local.y, c.local.z};
  box.ApplyContactForces(h);
  EXPECT_EQ(c.force.x, 0.0f);
  EXPECT_FLOAT_EQ(c.anchor.x, c.local.x);
  EXPECT_FLOAT_EQ(c.anchor.z, c.local.z + 0.005f);
  // Out of contact everything is cleared and the anchor sits on the point.
  touch(-0.001f);
  box.ApplyContactForces(h);
  EXPECT_EQ(c.forceState, kForceNone);
  EXPECT_EQ(c.force.z, 0.0f);
  EXPECT_EQ(c.previousDepth, 0.0f);
  EXPECT_FLOAT_EQ(c.anchor.z, c.local.z);
}

TEST(BodyContactEvents, SurfaceKindsAndWallContactsOfOneStep) {
  Sim sim;
  InstallRaceRecorder();
  gHotLapCheck = true;
  TestSurfaceRecord wall, soft;
  wall.kind = 6;
  soft.flags = 1;
  struct Case {
    int walls;
    const TestSurfaceRecord* other;
    bool invalid;
  } cases[] = {{2, nullptr, false}, {3, nullptr, true}, {2, &soft, false}};
  for (const Case& k : cases) {
    gHotLapReasons.clear();
    RigidBody box;
    MakeBox(box, {}, {0, 0, 0}, Identity());
    for (int i = 0; i < 8; ++i) box.contacts[i].hit.t = 0;
    for (int i = 0; i < k.walls; ++i) {
      box.contacts[i].hit.t = 100;
      box.contacts[i].hit.surface = &wall;
    }
    box.contacts[7].hit.t = k.other ? 100 : 0;
    box.contacts[7].hit.surface = k.other;
    box.ProcessContactEvents(ContactPass{});
    EXPECT_EQ(!gHotLapReasons.empty(), k.invalid) << k.walls << " walls";
    if (k.invalid) {
      EXPECT_EQ(gHotLapReasons[0], 1);  // "wall"
    }
    EXPECT_EQ(box.contacts[0].kind, kContactSolid);
    EXPECT_EQ(box.contacts[6].kind, kContactNone);
    EXPECT_EQ(box.contacts[7].kind, k.other ? kContactSurface : kContactNone);
  }
  gHotLapCheck = false;
}

TEST(BodyContactEvents, SleepingBodiesTouchWithoutMarkingEachOther) {
  Sim sim;
  RigidBody a, b;
  BoxParams asleep;
  asleep.awake = 0;
  MakeBox(a, asleep, {0, 0, 0}, Identity());
  MakeBox(b, asleep, FxV(0.9f, 0, 0), Identity());
  a.contacts[0].hit.t = 100;
  a.contacts[0].hit.body = &b;
  a.ProcessContactEvents(ContactPass{});
  EXPECT_EQ(a.contacts[0].kind, kContactSolid);
  EXPECT_EQ(a.touched, 0);
  EXPECT_EQ(b.touched, 0);
  // The same contact with b awake marks both.
  b.awake = 1;
  a.ProcessContactEvents(ContactPass{});
  EXPECT_EQ(a.touched, 1);
  EXPECT_EQ(b.touched, 1);
}

TEST(BodyContactEvents, ContactFlagsChooseThePointsCastAgainstAnObject) {
  Sim sim;
  TestObject& flat = sim.world.AddFlat(0.0f, -10, -10, 10, 10);
  RigidBody box;
  MakeBox(box, {}, FxV(0, 0, 2), Identity());
  struct Case {
    uint8_t upper, front, rear;
    int calls;
  } cases[] = {{1, 0, 0, 4}, {0, 1, 0, 2}, {0, 0, 1, 2}, {1, 1, 1, 8}, {0, 0, 0, 0}};
  for (const Case& k : cases) {
    sim.world.intersectCalls = 0;
    box.VisitContacts(&flat, k.upper, k.front, k.rear);
    EXPECT_EQ(sim.world.intersectCalls, k.calls) << int(k.upper) << int(k.front) << int(k.rear);
  }
}

TEST(BodyContactEvents, SoloSteppingSkipsOtherBodies) {
  for (uint8_t solo : {0, 1}) {
    Sim sim;
    sim.world.gravity = 0.0f;
    RigidBody& a = sim.AddBox({}, FxV(0, 0, 10));
    RigidBody& b = sim.AddBox({}, FxV(0.9f, 0.05f, 10.02f));
    gSoloStepping = solo;
    a.DetectContacts(0.01f);
    b.DetectContacts(0.01f);
    a.CollideWithWorld(0.01f, 0);
    gSoloStepping = 0;
    int bodyHits = 0;
    for (int i = 0; i < 8; ++i) bodyHits += a.contacts[i].hit.body == &b;
    EXPECT_EQ(bodyHits > 0, solo == 0) << "solo " << int(solo);
  }
}

}  // namespace
