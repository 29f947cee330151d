// Known answers of the car step's rules: gear words, steering words, the
// clutch hold, the speed limiter, the brake help, the clutch-pack
// differential, aerodynamics, the distance report, the impact list, the fuel
// mass and the stand-alone catch-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "car_rig.h"
#include "step_messages.h"
#include "net/network.h"

namespace {

struct GearCase {
  uint8_t gearbox;
  int32_t current;
  uint16_t up, down, direct;
  float speed;
  int32_t target;
};

TEST(CarGearWords, TargetsFromTheShiftWords) {
  const GearCase cases[] = {
      {3, 3, 1, 1, 255, 0.0f, 3},  // both pressed cancel
      {2, 2, 1, 0, 255, 0.0f, 1},  // bike standing in first: up into neutral
      {2, 2, 1, 0, 255, 2.0f, 3},  // bike at 2 m/s: up into second
      {3, 1, 0, 1, 255, 0.0f, 0},  // down from neutral selects reverse
      {2, 1, 0, 1, 255, 0.0f, 2},  // in a bike box first
      {3, 6, 1, 0, 255, 0.0f, 6},  // capped at the top gear (7 positions)
      {3, 3, 0, 0, 5, 0.0f, 5},    // direct selection
      {3, 3, 0, 0, 9, 0.0f, 3},    // a position beyond the box keeps the gear
  };
  for (const GearCase& c : cases) {
    Car car;
    car.gearboxKind = c.gearbox;
    car.gearPositions = 7;
    car.gearIndex = c.current;
    car.speed = c.speed;
    car.controls[ControlWord::kShiftUp] = c.up;
    car.controls[ControlWord::kShiftDown] = c.down;
    car.controls[ControlWord::kShifterGear] = c.direct;
    // The change itself waits (the engine carries load): only the target is asked.
    car.engine.clutchTorque = 1000.0f;
    car.engine.maxTorque = 100.0f;
    car.engine.speed = 300.0f;
    car.SelectGear();
    EXPECT_EQ(car.targetGear, c.target) << int(c.gearbox) << " " << c.current << " " << c.up << c.down << " " << c.direct;
  }
}

TEST(CarGearWords, HeldWordShiftsOnceAndSequentialWaitsForLoad) {
  Car car;
  car.gearboxKind = 3;
  car.gearPositions = 7;
  car.gearIndex = 2;
  car.engine.maxTorque = 100.0f;
  car.controls[ControlWord::kShifterGear] = 255;
  car.controls[ControlWord::kShiftUp] = 1;
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 3);
  car.SelectGear();  // still held
  EXPECT_EQ(car.gearIndex, 3);
  car.controls[ControlWord::kShiftUp] = 0;
  car.SelectGear();
  car.controls[ControlWord::kShiftUp] = 1;
  car.engine.clutchTorque = 40.0f;  // above 0.3 x maximum torque: waits
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 3);
  EXPECT_EQ(car.targetGear, 4);
  car.engine.clutchTorque = 10.0f;
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 4);
}

TEST(CarGearWords, HPatternDirectSelectionPassesNeutralAndMatchesSpeed) {
  Car car;
  carrig::Build(car, carrig::Spec());
  car.gearIndex = 3;
  car.engine.speed = 400.0f;
  car.controls[ControlWord::kShifterGear] = 4;
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 1);  // through neutral
  // Wheels turning for 10 % more than the engine speed: no engagement.
  const float ratio = car.gearRatios[4] * car.finalDrive;
  for (int i = 0; i < 4; ++i) car.wheels[i].angularVelocity = ForwardSpin(440.0f / ratio);
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 1);
  for (int i = 0; i < 4; ++i) car.wheels[i].angularVelocity = ForwardSpin(404.0f / ratio);
  car.SelectGear();
  EXPECT_EQ(car.gearIndex, 4);
}

// A world whose objects are their own height values and no-near bytes.
class NearObjectWorld : public BodyWorld {
 public:
  struct Object {
    int32_t height;
    uint8_t noNear;
  };
  int32_t ObjectHeightValue(void* object) override { return static_cast<Object*>(object)->height; }
  uint8_t ObjectNoNear(void* object) override { return static_cast<Object*>(object)->noNear; }
};

TEST(CarNearObjects, ListsObjectsBelowTheCarsTopThatAreNotMarked) {
  NearObjectWorld world;
  BodyWorld* oldWorld = gBodyWorld;
  gBodyWorld = &world;
  Car car;
  car.predictedPosition = {0, 0, 2 << 16};
  car.radius = 1.5f;
  const int32_t top = (2 << 16) + 98304;  // z + 1.5 m
  NearObjectWorld::Object objects[] = {
      {top - 1, 0},           // reaches just below the top: listed
      {top, 0},               // level with the top: left out
      {-(50 << 16), 0},       // far below: listed
      {top + (10 << 16), 0},  // a bridge overhead: left out
      {0, 1},                 // marked no-near: left out
  };
  CarOwnSteps().CarClearNearObjects(&car);
  for (auto& object : objects) CarOwnSteps().CarAddNearObject(&car, &object);
  ASSERT_EQ(car.nearObjectCount, 2);
  EXPECT_EQ(car.nearObjects[0], &objects[0]);
  EXPECT_EQ(car.nearObjects[1], &objects[2]);
  // At most 16 are held.
  for (int i = 0; i < 20; ++i) CarOwnSteps().CarAddNearObject(&car, &objects[0]);
  EXPECT_EQ(car.nearObjectCount, kCarMaxNearObjects);
  gBodyWorld = oldWorld;
}

TEST(CarSteering, SteerWordsGiveTheLock) {
  Car car;
  CarSetup setup = {};
  setup.steeringLock = 30;
  car.setup = &setup;
  const float L = 30.0f * 3.1415927f / 180.0f;
  EXPECT_FLOAT_EQ(car.ControlSteerAngle(0), L);
  EXPECT_EQ(car.ControlSteerAngle(32768), 0.0f);
  EXPECT_FLOAT_EQ(car.ControlSteerAngle(65535), -L * 32767.0f / 32768.0f);
}

TEST(CarSteering, StopsAtTheLockWithSpeedCleared) {
  Car car;
  CarSetup setup = {};
  setup.steeringLock = 20;
  car.setup = &setup;
  car.steeringInput = 2.0f;
  car.steeringStiffness = 5000.0f;
  for (int i = 0; i < 200; ++i) car.SteeringStep(0.0005f);
  EXPECT_FLOAT_EQ(car.steerAngle, 20.0f * 3.1415927f / 180.0f);
  EXPECT_EQ(car.steeringSpeed, 0.0f);
  EXPECT_EQ(car.turnDirection, 1);
}

TEST(CarStepRules, ClutchHoldLimiterAndBrakeHelp) {
  // A hold of 1 s: open for the first half, then released linearly.
  EXPECT_EQ(ClutchHoldTarget(0.0f, 1.0f, 1.0f), 1.0f);
  EXPECT_EQ(ClutchHoldTarget(0.0f, 0.6f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(ClutchHoldTarget(0.0f, 0.25f, 1.0f), 0.5f);
  EXPECT_EQ(ClutchHoldTarget(0.3f, 0.0f, 1.0f), 0.3f);
  // Limiter at 80 km/h.
  EXPECT_EQ(SpeedLimitedThrottle(1.0f, 70.0f / 3.6f - 0.01f, 80), 1.0f);
  EXPECT_NEAR(SpeedLimitedThrottle(1.0f, 75.0f / 3.6f, 80), 0.5f, 1e-4f);
  EXPECT_EQ(SpeedLimitedThrottle(1.0f, 80.0f / 3.6f, 80), 0.0f);
  EXPECT_EQ(SpeedLimitedThrottle(1.0f, 30.0f, 80), 0.0f);
  EXPECT_EQ(SpeedLimitedThrottle(0.7f, 30.0f, 0), 0.7f);
  // Brake help after arming, after 0.1 s and just before the end.
  EXPECT_FLOAT_EQ(BrakeHelpLimit(1.0f, 0.2f), 1.0f);
  EXPECT_NEAR(BrakeHelpLimit(1.0f, 0.1f), 0.6665f, 1e-5f);
  EXPECT_NEAR(BrakeHelpLimit(1.0f, 0.0001f), 0.333f, 0.001f);
  EXPECT_EQ(BrakeHelpLimit(1.0f, 0.0f), 1.0f);
}

TEST(CarStepRules, ClutchPackPreload) {
  AxleSetup g;
  std::memset(&g, 0, sizeof g);
  g.lockingPower = 40;
  g.lockingCoast = 20;
  float a = 0, b = 0;
  // Without preload and equal speeds the first wheel counts as the slower.
  ClutchPackSplit(100.0f, 50.0f, 50.0f, g, 1.0f, 0.0005f, &a, &b);
  EXPECT_FLOAT_EQ(a, 140.0f);
  EXPECT_FLOAT_EQ(b, 60.0f);
  // Coasting takes the coast percentage.
  ClutchPackSplit(-100.0f, 50.0f, 40.0f, g, 1.0f, 0.0005f, &a, &b);
  EXPECT_FLOAT_EQ(a, -100.0f - 20.0f);
  EXPECT_FLOAT_EQ(b, -100.0f + 20.0f);
  // Any preload with equal speeds limits the lock to 0.
  g.diffPreload = 3;
  ClutchPackSplit(100.0f, 50.0f, 50.0f, g, 1.0f, 0.0005f, &a, &b);
  EXPECT_EQ(a, 100.0f);
  EXPECT_EQ(b, 100.0f);
  // A small speed difference bounds it: 0.001 x 1 x 0.5 / 0.0005 = 1.
  ClutchPackSplit(100.0f, 50.0f, 50.001f, g, 1.0f, 0.0005f, &a, &b);
  EXPECT_NEAR(a - 100.0f, 1.0f, 0.01f);
}

TEST(CarAero, StillAirSideAirAndLevelWing) {
  Car car;
  car.orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  CarAeroSetup& body = car.aeroRecords[3];
  body.flags = kAeroActive;
  body.lift = -0.5f;
  body.drag = 0.4f;
  body.sideDrag = 1.0f;
  Vec3 F, T;
  car.coolingAirspeed = 7.0f;
  car.velocity = {0.0f, 0.03f, 0.0f};
  car.ComputeAero(F, T);
  EXPECT_EQ(F.x, 0.0f);
  EXPECT_EQ(F.y, 0.0f);
  EXPECT_EQ(F.z, 0.0f);
  EXPECT_EQ(car.coolingAirspeed, 0.0f);
  // Air from behind: only the side drag, D = -side drag x s along the air.
  car.velocity = {0.0f, -10.0f, 0.0f};
  car.ComputeAero(F, T);
  EXPECT_NEAR(F.y, 100.0f, 1e-3f);
  EXPECT_NEAR(F.z, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(car.coolingAirspeed, 10.0f);
  // Head-on: full lift and drag coefficients.
  car.velocity = {0.0f, 10.0f, 0.0f};
  car.ComputeAero(F, T);
  EXPECT_NEAR(F.y, -40.0f, 1e-3f);
  EXPECT_NEAR(F.z, -50.0f, 1e-3f);
  // A level wing met head-on with angle a: CL = (1.03923 sin 2a + 0.1) x
  // lift area; its vertical force kept apart when its flag asks.
  body.flags = 0;
  CarAeroSetup& wing = car.aeroRecords[0];
  wing.flags = kAeroActive | kAeroRearWingToTyres;
  wing.angle = -0.1f;
  wing.liftArea = 0.8f;
  wing.dragArea = 0.2f;
  car.ComputeAero(F, T);
  const float CL = (1.03923f * std::sin(-0.2f) + 0.1f) * 0.8f;
  EXPECT_NEAR(wing.verticalForce.z, CL * 100.0f, 1e-3f);
  EXPECT_NEAR(F.z, 0.0f, 1e-4f);
  EXPECT_NEAR(F.y, -((1.0f - std::cos(-0.2f)) * 1.8f + 0.1f) * 0.2f * 100.0f, 1e-3f);
}

TEST(CarFinishStep, ReportsDistanceAndFuelAt2048Metres) {
  carrig::Drive d;
  Car& car = d.Add();
  gStepOutputs.Clear();
  gMultiplayerOn = 1;
  car.unreportedDistance = (2047 << 16) + 40000;
  car.unreportedFuel = 150 << 16;
  car.fuelUsedLastStep = 0.001f;  // 0.1 hundredth
  car.displacement = {0.0f, 1.0f, 0.0f};
  car.FinishStep();
  gMultiplayerOn = 0;
  const std::vector<stepmsg::Message> sent = stepmsg::Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].how, StepSend::kToHost);
  const std::vector<uint8_t>& p = sent[0].bytes;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], 48);
  EXPECT_EQ(p[1], 150);
  EXPECT_EQ(p[2] | (p[3] << 8), 2048);
  EXPECT_EQ(car.reportSent, 1);
  EXPECT_EQ(car.unreportedDistance >> 16, 0);
  // Offline nothing is sent, but the amounts are still taken off.
  car.unreportedDistance = 5000 << 16;  // beyond twice the threshold: cleared first
  car.FinishStep();
  EXPECT_TRUE(stepmsg::Take().empty());
  EXPECT_LT(car.unreportedDistance, 2 << 16);
}

TEST(CarImpacts, SeventeenthImpactKeepsTheStrongest) {
  Car car;
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(car.RecordImpact(i | ((10 + i) << 8)), 1);
  EXPECT_EQ(car.RecordImpact(99u | (10u << 8)), 0);  // as weak as the weakest
  EXPECT_EQ(car.dentCount, 16);
  EXPECT_EQ(car.dents[0].contact, 0u);
  EXPECT_EQ(car.RecordImpact(77u | (200u << 8) | (0x1234u << 16)), 1);
  EXPECT_EQ(car.dents[0].contact, 1u);  // the first weakest went
  EXPECT_EQ(car.dents[15].contact, 77u);
  EXPECT_EQ(car.dents[15].strength, 200u);
  EXPECT_EQ(car.dents[15].direction, 0x1234u);
}

TEST(CarMass, FiftyLitresAdd37KilogramsAtTheTank) {
  Car car;
  carrig::Build(car, carrig::Spec());
  car.fuel = 0.0f;
  car.ResetMassState();
  const float empty = car.mass;
  const Vec3 c0 = car.centreOfMass;
  car.fuel = 50.0f;
  car.ResetMassState();
  EXPECT_NEAR(car.mass - empty, 37.0f, 1e-3f);
  EXPECT_NEAR(car.centreOfMass.y, (c0.y * empty + car.fuelTankPosition[1] * 37.0f) / car.mass, 1e-5f);
  EXPECT_GT(car.inverseInertia.m[2][2], 0.0f);
}

TEST(CarSimulateToNow, CatchesUpAtMost100Milliseconds) {
  Car car;
  carrig::Build(car, carrig::Spec());
  car.showroom = 1;
  car.SimulateToNow(50);
  EXPECT_EQ(car.stepCounter, 5);
  car.SimulateToNow(2000);  // after a pause
  EXPECT_EQ(car.stepCounter, 15);
}

}  // namespace

namespace {

TEST(CarRemote, NoStateDoesNothingAndAStaleStateFreezes) {
  Car car;
  carrig::Build(car, carrig::Spec());
  car.parked = 1;
  car.remoteStateStatus = -1;
  car.velocity = {0.0f, 10.0f, 0.0f};
  const FixedVec3 start = car.position;
  car.PhysicsStep(0.01f, -9.81f);
  EXPECT_EQ(car.position.y, start.y);
  EXPECT_EQ(car.race.startCounter, 100);  // untouched
  // Following states, body disabled: dead reckoning by velocity x 0.01 s.
  car.remoteStateStatus = 0;
  car.enabled = 0;
  car.stepCounter = 100;
  car.remoteStateStep = 0;
  car.PhysicsStep(0.01f, -9.81f);
  EXPECT_EQ(car.position.y - start.y, RoundToInt(10.0f * 655.36f));
  // 151 steps after the last state: stale, frozen, disabled.
  car.enabled = 1;
  car.stepCounter = 151;
  const FixedVec3 before = car.position;
  car.PhysicsStep(0.01f, -9.81f);
  EXPECT_EQ(car.remoteStateStatus, 1);
  EXPECT_FLOAT_EQ(car.stateAge, 1.51f);
  EXPECT_EQ(car.enabled, 0);
  EXPECT_EQ(car.position.y, before.y);
}

}  // namespace

namespace {

TEST(CarStepRules, TractionControlCut) {
  // Slip 50 (5 %): cutting from 1.05, fully at 1.075; scaled down between
  // the minimum speed and 1.5 times it.
  EXPECT_EQ(TractionCut(1.05f, 0.05f, 30.0f, 8.0f), 0.0f);
  EXPECT_NEAR(TractionCut(1.0625f, 0.05f, 30.0f, 8.0f), 0.5f, 1e-4f);
  EXPECT_EQ(TractionCut(1.08f, 0.05f, 30.0f, 8.0f), 1.0f);
  EXPECT_NEAR(TractionCut(1.08f, 0.05f, 10.0f, 8.0f), 0.5f, 1e-5f);
}

TEST(CarAutoShift, NeverBeyondTheBoxNorWhileSpinningOrDeclutched) {
  Car car;
  carrig::Build(car, carrig::Spec());
  const float wp = car.engine.maxPowerSpeed;
  struct Case {
    int32_t gear;
    float w, throttle, clutch;
    bool spinning;
    int32_t expect;
  };
  const Case cases[] = {
      {6, car.engine.maxSpeed, 1.0f, 0.0f, false, 0},        // top gear: no upshift
      {3, car.engine.maxSpeed, 1.0f, 0.0f, false, 2},        // at the limiter: up
      {3, car.engine.maxSpeed, 1.0f, 0.1f, false, 0},        // clutch open beyond 0.05
      {3, car.engine.maxSpeed, 1.0f, 0.0f, true, 0},         // a driven wheel spins
      {2, 0.5f * car.engine.idleSpeed, 1.0f, 0.0f, false, 0},  // first: no downshift
      {4, 0.5f * car.engine.idleSpeed, 1.0f, 0.0f, false, 1},  // lugging: down
      {1, car.engine.maxSpeed, 1.0f, 0.0f, false, 0},        // neutral
  };
  for (const Case& c : cases) {
    car.gearIndex = c.gear;
    car.engine.throttle = c.throttle;
    car.engine.clutchPedal = c.clutch;
    for (int i = 0; i < 4; ++i) {
      car.wheels[i].groundContact = 1;
      car.wheels[i].combinedSlip = c.spinning ? 10.0f : 0.0f;
    }
    EXPECT_EQ(car.ChooseAutoShift(c.w), c.expect) << c.gear << " " << c.w << " " << wp;
  }
}

TEST(CarSteering, BikeLeansAbove2MetresASecond) {
  Car car;
  CarSetup setup = {};
  setup.steeringLock = 30;
  car.setup = &setup;
  car.vehicleClass = 0;
  car.orientation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  car.steeringInput = 0.2f;
  car.speed = 2.0f;
  car.SteeringStep(0.0005f);
  EXPECT_GT(car.steeringSpeed, 0.0f);  // the spring-damper follows the input
  Car lean;
  lean.setup = &setup;
  lean.vehicleClass = 0;
  // Leaning right (x axis pointing down): the controller steers right.
  lean.orientation = {{{0.9f, 0, 0}, {0, 1, 0}, {-0.4359f, 0, 0.9f}}};
  lean.steeringInput = 0.2f;
  lean.speed = 2.1f;
  lean.SteeringStep(0.0005f);
  EXPECT_EQ(lean.steeringSpeed, 0.0f);
  EXPECT_LT(lean.steerAngle, 0.0f);
}

}  // namespace
