#include "vehicle/physicsworld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "vehicle/body_fixtures.h"
#include "vehicle/contacts.h"


namespace {

using namespace bodyfix;

// The failures the physics step reported (a message line with the error
// sound).
int CountShown(const Sim& sim, const char* text) {
  int n = 0;
  for (const std::string& s : sim.reports.failures) n += s == text;
  return n;
}

// ---------------------------------------------------------------------------
// The list

TEST(PhysicsList, TheEightyFirstBodyIsRefusedWithOneMessageUntilTheListShrinks) {
  Sim sim(false);
  std::vector<std::unique_ptr<RigidBody>> boxes;
  for (int i = 0; i < 84; ++i) {
    boxes.push_back(std::make_unique<RigidBody>());
    MakeBox(*boxes.back(), {}, FxV(3.0f * static_cast<float>(i), 0, 5), Identity());
  }
  const char* kText = "Too many physics objects";
  const int shownBefore = CountShown(sim, kText);
  for (int i = 0; i < 80; ++i) ASSERT_EQ(AddPhysicsObject(&sim.list, boxes[i].get()), 1);
  EXPECT_EQ(AddPhysicsObject(&sim.list, boxes[3].get()), 0);  // listed already: no message
  EXPECT_EQ(CountShown(sim, kText), shownBefore);
  EXPECT_EQ(AddPhysicsObject(&sim.list, boxes[80].get()), 0);
  EXPECT_EQ(CountShown(sim, kText), shownBefore + 1);
  EXPECT_EQ(sim.list.warning, 0u);
  EXPECT_EQ(AddPhysicsObject(&sim.list, boxes[81].get()), 0);
  EXPECT_EQ(sim.list.Add(boxes[81].get()), 0);
  EXPECT_EQ(CountShown(sim, kText), shownBefore + 1);
  EXPECT_EQ(sim.list.count, 80);

  // Still 33 listed after a step: not armed again.
  while (sim.list.count > 33) sim.list.Remove(sim.list.bodies[sim.list.count - 1]);
  sim.Run(1);
  EXPECT_EQ(sim.list.warning, 0u);
  // 32: armed; the next refusal shows the message again.
  sim.list.Remove(sim.list.bodies[0]);
  sim.Run(1);
  EXPECT_EQ(sim.list.warning, 1u);
  while (sim.list.count < 80) sim.list.Add(boxes[static_cast<size_t>(sim.list.count) + 2].get());
  EXPECT_EQ(AddPhysicsObject(&sim.list, boxes[83].get()), 0);
  EXPECT_EQ(CountShown(sim, kText), shownBefore + 2);
}

TEST(PhysicsList, RemoveKeepsOrderAndTheStepDropsSleepersAndStrays) {
  Sim sim(false);
  // Three awake boxes high up and a body without contact points (it touches
  // nothing and falls forever).
  RigidBody& a = sim.AddBox({}, FxV(0, 0, 50));
  RigidBody& b = sim.AddBox({}, FxV(5, 0, 50));
  RigidBody& c = sim.AddBox({}, FxV(10, 0, 50));
  RigidBody ghost;
  ghost.Init(1, 1, nullptr);
  ghost.mass = 1000.0f;  // heavy: the air drag hardly holds it back
  ghost.position = FxV(20, 0, 0);
  ghost.ResetMotion();
  ASSERT_EQ(AddPhysicsObject(&sim.list, &ghost), 1);
  ASSERT_EQ(sim.list.count, 4);
  EXPECT_EQ(sim.list.Remove(&b), 1);
  EXPECT_EQ(sim.list.Remove(&b), 0);
  ASSERT_EQ(sim.list.count, 3);
  EXPECT_EQ(sim.list.bodies[0], &a);
  EXPECT_EQ(sim.list.bodies[1], &c);
  EXPECT_EQ(sim.list.bodies[2], &ghost);
  // A listed body that is not awake leaves the list at the end of the step.
  b.awake = 0;
  sim.list.Add(&b);
  sim.Run(1);
  EXPECT_EQ(sim.list.IndexOf(&b), -1);
  // The ghost falls through the ground plane and is dropped below -20 m
  // (after about 2 s); the boxes, still falling from 50 m, stay listed.
  int steps = 0;
  while (sim.list.IndexOf(&ghost) >= 0 && steps < 400) {
    sim.Run(1);
    ++steps;
  }
  EXPECT_EQ(sim.list.IndexOf(&ghost), -1);
  EXPECT_LT(ghost.position.z, kPhysicsFloorZ);
  EXPECT_GT(ghost.position.z, kPhysicsFloorZ - Fx(0.5f));
  EXPECT_GE(sim.list.IndexOf(&a), 0);
  // A plain body thrown above 80 m is dropped too.
  a.position.z = kPhysicsCeilingZ + 1;
  a.velocity = {0, 0, 10.0f};
  sim.Run(1);
  EXPECT_EQ(sim.list.IndexOf(&a), -1);
}

// ---------------------------------------------------------------------------
// Cars: resting and waking

class TestCar : public RigidBody {
 public:
  int32_t TypeId() const override { return 1; }
  void DetectContacts(float dt) override {
    ++detects;
    RigidBody::DetectContacts(dt);
  }
  void ProcessContactEvents(const ContactPass& pass) override {
    sawItselfCurrent = sawItselfCurrent || pass.car == this;
    RigidBody::ProcessContactEvents(pass);
  }
  bool staysResting = true;
  int detects = 0, woken = 0, before = 0, after = 0, restingSteps = 0, nearCleared = 0, nearAdded = 0;
  bool sawItselfCurrent = false;
};

std::vector<TestCar*> gCars;

void InstallCars() {
  gTestRace.participantCount = [] { return static_cast<int32_t>(gCars.size()); };
  gTestRace.participantCar = [](int32_t s) -> RigidBody* { return gCars[static_cast<size_t>(s)]; };
  gTestRace.carStaysResting = [](RigidBody* c) { return static_cast<TestCar*>(c)->staysResting; };
  gTestRace.carWoken = [](RigidBody* c) { ++static_cast<TestCar*>(c)->woken; };
  gTestRace.carBeforeStep = [](RigidBody* c) { ++static_cast<TestCar*>(c)->before; };
  gTestRace.carAfterStep = [](RigidBody* c) { ++static_cast<TestCar*>(c)->after; };
  gTestRace.carRestingStep = [](RigidBody* c) { ++static_cast<TestCar*>(c)->restingSteps; };
  gTestRace.carClearNearObjects = [](RigidBody* c) { ++static_cast<TestCar*>(c)->nearCleared; };
  gTestRace.carAddNearObject = [](RigidBody* c, void*) { ++static_cast<TestCar*>(c)->nearAdded; };
}

TEST(PhysicsRest, RestingCarsRunOnlyTheirTimersUntilControlsOrABodyWakeThem) {
  Sim sim;
  sim.world.AddFlat(0.0f, -50, -50, 50, 50);
  TestCar still, driven, bumped;
  MakeBox(still, {}, FxV(0, 0, 0.4986f), Identity());
  MakeBox(driven, {}, FxV(10, 0, 0.4986f), Identity());
  MakeBox(bumped, {}, FxV(20, 0, 0.4986f), Identity());
  for (TestCar* c : {&still, &driven, &bumped}) c->awake = 0;
  driven.staysResting = false;  // its controls changed
  gCars = {&still, &driven, &bumped};
  InstallCars();
  sim.list.CollectCars();  // all three listed at the race start ...
  ASSERT_EQ(sim.list.count, 3);
  sim.list.count = 0;      // ... and rested since

  sim.Run(1);
  // The driven car is listed, awake, woken once, stepped as a car, and its
  // pre-step ran twice in this first step (once when it was added).
  EXPECT_GE(sim.list.IndexOf(&driven), 0);
  EXPECT_EQ(driven.awake, 1);
  EXPECT_EQ(driven.woken, 1);
  EXPECT_EQ(driven.detects, 2);
  EXPECT_EQ(driven.before, 1);
  EXPECT_EQ(driven.after, 1);
  EXPECT_TRUE(driven.sawItselfCurrent);
  // The others only run their resting step.
  for (TestCar* c : {&still, &bumped}) {
    EXPECT_EQ(sim.list.IndexOf(c), -1);
    EXPECT_EQ(c->restingSteps, 1);
    EXPECT_EQ(c->detects, 0);
    EXPECT_EQ(c->after, 0);
  }
  // In the last step of a frame the car's near-object list is rebuilt: the
  // flat surface under it.
  EXPECT_EQ(driven.nearCleared, 1);
  EXPECT_EQ(driven.nearAdded, 1);
  PhysicsWorldStep(&sim.list, 0);  // more steps follow: not rebuilt
  EXPECT_EQ(driven.nearCleared, 1);

  // A box slides into the bumped car: the pair search lists the car.
  BoxParams params;
  params.friction = 0.2f;
  sim.AddBox(params, FxV(18.6f, 0, 0.4986f), Identity(), {3.0f, 0, 0});
  int steps = 0;
  while (!bumped.awake && steps < 100) {
    sim.Run(1);
    ++steps;
  }
  EXPECT_EQ(bumped.awake, 1);
  EXPECT_EQ(bumped.woken, 1);
  EXPECT_GE(sim.list.IndexOf(&bumped), 0);
  EXPECT_EQ(still.awake, 0);
  EXPECT_EQ(still.restingSteps, 2 + steps);
  gCars.clear();
}

TEST(PhysicsRest, ReadyToRestCountsOneHundredStillStepsClearOfOtherBodies) {
  Sim sim(false);
  RigidBody& car = sim.AddBox({}, FxV(0, 0, 0.4986f));
  const CarRestInputs still = {0, 0.01f, 0.5f, {0.1f, -0.1f, 0.19f}, 0, 0};
  uint8_t counter = 0;
  for (int i = 0; i < 99; ++i) ASSERT_EQ(ReadyToRest(counter, still, &car), 0);
  EXPECT_EQ(counter, 99);
  EXPECT_EQ(ReadyToRest(counter, still, &car), 1);
  EXPECT_EQ(counter, 0);

  // Each failed condition clears the counter.
  struct Case {
    const char* what;
    CarRestInputs in;
    bool passes;
  } cases[] = {
      {"engine running", {1, 0, 0, {0, 0, 0}, 0, 0}, false},
      {"speed", {0, 0.05f, 0, {0, 0, 0}, 0, 0}, false},
      {"engine speed", {0, 0, 1.0f, {0, 0, 0}, 0, 0}, false},
      {"acceleration", {0, 0, 0, {0, -0.2f, 0}, 0, 0}, false},
      {"pit stop under way", {0, 0, 0, {0, 0, 0}, 3, 2}, false},
      {"pit stop, pit-lane state 4", {0, 0, 0, {0, 0, 0}, 3, 4}, true},
      {"not a number", {0, std::numeric_limits<float>::quiet_NaN(), 0, {0, 0, 0}, 0, 0}, false},
  };
  for (const Case& k : cases) {
    counter = 50;
    ReadyToRest(counter, k.in, &car);
    EXPECT_EQ(counter, k.passes ? 51 : 0) << k.what;
  }

  // An awake body next to it: not clear, so not allowed to rest.
  RigidBody& other = sim.AddBox({}, FxV(0.99f, 0, 0.4986f));
  sim.Run(1);
  counter = 50;
  EXPECT_EQ(sim.list.IsClearOf(&car), 0);
  EXPECT_EQ(ReadyToRest(counter, still, &car), 0);
  EXPECT_EQ(counter, 0);
  other.awake = 0;
  EXPECT_EQ(sim.list.IsClearOf(&car), 1);

  PutBodyToRest(car);
  EXPECT_EQ(car.awake, 0);
  EXPECT_EQ(car.velocity.x, 0.0f);
}

TEST(PhysicsRest, ControlActivitySumsTheDrivingWordsAndFlagsTheButtons) {
  uint16_t words[18] = {};
  words[0] = 32768;
  words[1] = 100;
  words[2] = 7;
  words[11] = 1;
  words[12] = 2;
  words[5] = 999;   // not counted
  words[13] = 999;  // not counted
  EXPECT_EQ(ControlActivity(words), 32768 + 100 + 7 + 1 + 2);
  for (int w : {3, 4, 9, 10}) {
    uint16_t more[18] = {};
    more[w] = 1;
    EXPECT_EQ(ControlActivity(more), 1024) << "word " << w;
  }
}

// ---------------------------------------------------------------------------
// Knocked objects

TEST(PhysicsPutBack, KnockedObjectIsParkedAfterEightChecksAndPutBackWhenNobodyIsNear) {
  Sim sim;
  int32_t frame = 0;
  static int32_t* gFrame;
  gFrame = &frame;
  gTestRace.frameCounter = [](int32_t* f) {
    *f = *gFrame;
    return true;
  };
  sim.world.AddFlat(0.0f, -50, -50, 50, 50);
  TestMovable& cone = sim.world.AddMovable({}, FxV(0, 0, 0.4986f));
  // It was knocked 3 m away and has come to rest there, back in the grid.
  cone.body->position = FxV(3, 0, 0.4986f);
  cone.body->PoseContacts();
  cone.moved = true;
  RigidBody* const original = cone.body.get();
  // A car-like body stands right by the placement.
  RigidBody& visitor = sim.AddBox({}, FxV(0, 0.9f, 0.4986f));

  // The checks come every 100 steps; steps in between leave it alone.
  frame = 50;
  sim.Run(1);
  EXPECT_EQ(original->movedTime, 0);
  for (int check = 1; check <= 7; ++check) {
    frame = 100 * check;
    sim.Run(1);
  }
  EXPECT_EQ(original->movedTime, 7);
  EXPECT_FALSE(cone.parked);
  frame = 800;
  sim.Run(1);
  EXPECT_TRUE(cone.parked);
  EXPECT_FALSE(cone.inGrid);  // asleep: it leaves the grid
  EXPECT_EQ(sim.list.IndexOf(original), -1);
  // Somebody is near its placement: it stays where it is.
  frame = 900;
  sim.Run(1);
  EXPECT_EQ(cone.rebuilds, 0);
  EXPECT_TRUE(cone.parked);
  // Nobody near any more: rebuilt at the placement, back in the grid.
  visitor.position = FxV(40, 0, 0.4986f);
  visitor.PoseContacts();
  frame = 1000;
  sim.Run(1);
  EXPECT_EQ(cone.rebuilds, 1);
  EXPECT_TRUE(cone.inGrid);
  EXPECT_FALSE(cone.parked);
  EXPECT_FALSE(cone.moved);
  EXPECT_EQ(cone.body->position.x, 0);
  EXPECT_EQ(cone.body->movedTime, 0);
}

// ---------------------------------------------------------------------------
// Bad input

TEST(PhysicsGuards, BodiesThatCannotBeSimulatedAreRefused) {
  Sim sim(false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    void (*spoil)(RigidBody&);
  } cases[] = {
      {"zero mass", [](RigidBody& b) { b.mass = 0.0f; }},
      {"negative mass", [](RigidBody& b) { b.mass = -5.0f; }},
      {"mass not a number", [](RigidBody& b) { b.mass = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite inverse inertia", [](RigidBody& b) { b.inverseInertia.m[1][1] = INFINITY; }},
      {"negative stiffness", [](RigidBody& b) { b.stiffness = -1.0f; }},
      {"triangle without corners", [](RigidBody& b) { b.triangles[3].corners[1] = nullptr; }},
  };
  for (const Case& k : cases) {
    RigidBody body;
    MakeBox(body, {}, FxV(0, 0, 2), Identity());
    k.spoil(body);
    EXPECT_FALSE(body.HasUsableMass()) << k.what;
    EXPECT_EQ(AddPhysicsObject(&sim.list, &body), 0) << k.what;
    EXPECT_EQ(sim.list.Add(&body), 0) << k.what;
  }
  // A box with no geometry has no mass from its triangles either.
  RigidBody empty;
  empty.Init(1, 1, nullptr);
  empty.ComputeMassFromTriangles(10.0f);
  EXPECT_EQ(AddPhysicsObject(&sim.list, &empty), 0);
  EXPECT_EQ(sim.list.count, 0);

  // A listed body whose mass is spoilt later leaves the list at the next
  // step and is put to sleep; its neighbour carries on.
  RigidBody& a = sim.AddBox({}, FxV(0, 0, 0.4986f));
  RigidBody& b = sim.AddBox({}, FxV(1.1f, 0, 0.4986f));
  sim.Run(2);
  b.mass = nan;
  sim.Run(1);
  EXPECT_EQ(sim.list.IndexOf(&b), -1);
  EXPECT_EQ(b.awake, 0);
  EXPECT_GE(sim.list.IndexOf(&a), 0);
  EXPECT_TRUE(std::isfinite(a.velocity.x) && std::isfinite(a.velocity.z));
}

TEST(PhysicsGuards, BrokenMotionIsRepairedWithoutPoisoningTheNeighbour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    void (*spoil)(RigidBody&);
  } cases[] = {
      {"velocity not a number", [](RigidBody& b) { b.velocity.x = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite angular momentum", [](RigidBody& b) { b.angularMomentum.y = INFINITY; }},
      {"orientation not a number",
       [](RigidBody& b) { b.orientation.m[0][1] = std::numeric_limits<float>::quiet_NaN(); }},
      {"anchor not a number", [](RigidBody& b) { b.contacts[2].anchor.z = std::numeric_limits<float>::quiet_NaN(); }},
      {"impulse from outside", [](RigidBody& b) { b.impulse.z = -INFINITY; }},
  };
  (void)nan;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Two boxes pressed against each other on a flat surface, side by side.
    Sim sim;
    sim.world.AddFlat(0.0f, -50, -50, 50, 50);
    RigidBody& a = sim.AddBox({}, FxV(0, 0, 0.4986f));
    RigidBody& b = sim.AddBox({}, FxV(0.99f, 0, 0.4986f));
    sim.Run(20);
    k.spoil(b);
    sim.Run(50);
    for (const RigidBody* body : {&a, &b}) {
      EXPECT_TRUE(std::isfinite(body->velocity.x) && std::isfinite(body->velocity.y) &&
                  std::isfinite(body->velocity.z));
      EXPECT_TRUE(std::isfinite(body->angularMomentum.x) && std::isfinite(body->angularMomentum.y) &&
                  std::isfinite(body->angularMomentum.z));
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(body->orientation.m[i][j]));
      }
      for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(body->contacts[i].anchor.z));
    }
    // Both still stand on the surface where they were.
    EXPECT_NEAR(M(a.position.z), 0.5f, 0.01f);
    EXPECT_NEAR(M(b.position.z), 0.5f, 0.01f);
    EXPECT_NEAR(M(a.position.x), 0.0f, 0.1f);
  }
}

TEST(PhysicsGuards, SpeedsBeyondAnyPhysicalValueAreClamped) {
  Sim sim(false);
  BoxParams heavy;  // heavy enough that the air drag hardly slows it in one step
  heavy.mass = 10000.0f;
  RigidBody& fast = sim.AddBox(heavy, FxV(0, 0, 40));
  RigidBody& spinning = sim.AddBox({}, FxV(100, 0, 40));
  fast.velocity = {1.0e30f, 0, 0};
  spinning.angularMomentum = {0, 0, 3.0e38f};
  const FixedVec3 start = fast.position;
  sim.Run(1);
  EXPECT_LE(fast.velocity.x, kMaxBodySpeed);
  EXPECT_GT(fast.velocity.x, 0.9f * kMaxBodySpeed);
  EXPECT_NEAR(M(fast.position.x - start.x), kMaxBodySpeed * 0.01f, 0.01f);
  const Vec3 w = spinning.AngularVelocity();
  EXPECT_LE(std::fabs(w.z), kMaxBodySpin * 1.001f);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(spinning.orientation.m[i][j]));
  }
  // No step length, no division: nothing happens.
  const FixedVec3 before = spinning.position;
  spinning.Step(0.0f, -9.81f);
  spinning.ApplyContactForces(0.0f);
  EXPECT_EQ(spinning.position.z, before.z);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(spinning.contacts[i].force.z));
}

TEST(PhysicsGuards, SingularInertiaBodyMovesWithoutTurning) {
  Sim sim(false);
  RigidBody& box = sim.AddBox({}, FxV(0, 0, 1.0f));
  box.inertia = {};
  box.UpdateInverseInertia();
  box.angularMomentum = {3.0f, 1.0f, 0.0f};
  sim.Run(100);
  EXPECT_NEAR(M(box.position.z), 0.5f, 0.01f);
  EXPECT_EQ(box.orientation.m[0][0], 1.0f);
  EXPECT_TRUE(std::isfinite(box.angularMomentum.x));
}

// ---------------------------------------------------------------------------
// Slipstream

TEST(PhysicsSlipstream, OnlyInsideTheLevelWakesEllipse) {
  CarWake wake = {{1, 0, 0}, {-1, 0, 0}, 1.0f, 10.0f, -2.0f, 0.8f};  // air leaves along -x
  const FixedVec3 source = FxV(100, 50, 0);
  struct Case {
    float dx, dy;
    float weight;
  } cases[] = {
      {-5.0f, 0, 0.75f * 0.8f},          // 5 m behind: f = 0.25
      {-5.0f, 0.5f, 0.5f * 0.8f},        // and half a half-width aside: f = 0.5
      {-10.0f, 0, 0.0f},                 // at the downstream end
      {1.0f, 0, 0.75f * 0.8f},           // 1 m ahead, within the upstream length
      {-8.0f, 0.8f, 0.0f},               // inside the box, outside the ellipse
      {-5.0f, -1.0f, 0.0f},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(SlipstreamWeight(wake, source, {source.x + Fx(k.dx), source.y + Fx(k.dy), 0}), k.weight, 1e-5f)
        << k.dx << "," << k.dy;
  }
  wake.direction = {-0.866f, 0, -0.5f};  // 30 degrees down: no slipstream
  EXPECT_EQ(SlipstreamWeight(wake, source, {source.x - Fx(5), source.y, 0}), 0.0f);
}

// ---------------------------------------------------------------------------
// Reproducibility

// A busy scene on the known shapes: boxes thrown with spin across a flat
// surface, a ramp, a block and a pole, into sleeping objects; returns the
// checksum of every body's state after `steps` steps.
uint32_t SceneChecksum(int steps) {
  Sim sim;
  TestSurfaceRecord kerb;
  kerb.flags = 1;
  sim.world.AddFlat(0.0f, -30, -30, 30, 30);
  sim.world.AddRamp(0.3f, -4, 4, 4, 12);
  sim.world.AddBlock({8.0f, -6.0f, -1.0f}, {9.0f, 6.0f, 1.2f});
  sim.world.AddFlat(0.01f, -30, -30, -20, 30, &kerb);
  sim.world.poles.push_back({Fx(-3.0f), Fx(-3.0f), 15});
  sim.world.wind = {1.5f, -0.5f, 0.0f};
  BoxParams cone;
  cone.half = {0.2f, 0.2f, 0.35f};
  cone.mass = 3.0f;
  cone.friction = 0.7f;
  for (int i = 0; i < 3; ++i) {
    sim.world.AddMovable(cone, FxV(4.0f + static_cast<float>(i), -1.0f + 0.8f * static_cast<float>(i), 0.349f));
  }
  BoxParams crate;
  crate.mass = 40.0f;
  crate.friction = 0.6f;
  crate.damping = 150.0f;
  struct Throw {
    Vec3 at, v, spin;
  } throws[] = {
      {{-6, -1, 1.5f}, {4.5f, 0.4f, 1.0f}, {0.5f, 2.0f, 3.0f}},
      {{0, 8, 3.0f}, {0.3f, -3.0f, 0}, {-2.0f, 0.0f, 1.0f}},
      {{-2, 2, 0.6f}, {5.0f, -1.5f, 0}, {0, 0, 8.0f}},
      {{6, 3, 2.5f}, {1.0f, -2.0f, -1.0f}, {4.0f, -3.0f, 0}},
  };
  for (const Throw& t : throws) {
    RigidBody& b = sim.AddBox(crate, FxV(t.at.x, t.at.y, t.at.z), Identity(), t.v);
    b.angularMomentum = {t.spin.x * 10.0f, t.spin.y * 10.0f, t.spin.z * 10.0f};
  }
  for (int i = 0; i < steps; ++i) {
    // Now and then a crate is thrown again so that the scene never settles.
    if (i % 1500 == 1499) {
      RigidBody& b = *sim.bodies[static_cast<size_t>(i / 1500) % sim.bodies.size()];
      b.velocity = {-3.0f + static_cast<float>(i % 7), 2.5f, 3.0f};
      b.angularMomentum = {5.0f, -7.0f, 11.0f};
    }
    sim.Run(1);
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (const auto& b : sim.bodies) crc = BodyStateCrc(crc, *b);
  for (const auto& m : sim.world.movables) crc = BodyStateCrc(crc, *m->body);
  return crc;
}

constexpr int kReproSteps = 10000;

// The bits of the 10,000-step scene, fixed once. Replays and multiplayer
// compare these between copies built elsewhere: a change of compiler, flags
// or library that moves a single bit of the simulation shows here.
constexpr uint32_t kPinnedSceneChecksum = 0x5887d0efu;

TEST(PhysicsRepro, TheSceneGivesThePinnedChecksum) {
  const uint32_t got = SceneChecksum(kReproSteps);
  EXPECT_EQ(got, kPinnedSceneChecksum) << std::hex << "expected " << kPinnedSceneChecksum << ", got " << got;
}

TEST(PhysicsRepro, TheSameStartGivesTheSameBitsInASecondRun) {
  const uint32_t first = SceneChecksum(kReproSteps);
  const uint32_t second = SceneChecksum(kReproSteps);
  EXPECT_EQ(first, second);
  // The checksum does see the motion.
  EXPECT_NE(SceneChecksum(1000), SceneChecksum(1001));
}

// Run by the test below in a second process: prints the checksum.
TEST(PhysicsReproChild, DISABLED_PrintSceneChecksum) {
  std::printf("SCENE_CRC=%08x\n", SceneChecksum(kReproSteps));
  std::fflush(stdout);
}

TEST(PhysicsRepro, TheSameStartGivesTheSameBitsInASecondProcess) {
  const std::string output = testsupport::RunTestInChildProcess("PhysicsReproChild.DISABLED_PrintSceneChecksum");
  const size_t at = output.find("SCENE_CRC=");
  ASSERT_NE(at, std::string::npos) << output;
  const uint32_t child = static_cast<uint32_t>(std::stoul(output.substr(at + 10, 8), nullptr, 16));
  EXPECT_EQ(child, SceneChecksum(kReproSteps));
}

}  // namespace
