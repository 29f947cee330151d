// Drives of the hand-built car on a flat road: acceleration, top speed,
// braking, circles, steering words, rest and wake, the launch on the bare
// ground plane, and the checksum of a scripted drive in two runs and two
// processes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "car_fixtures.h"
#include "base/simmath.h"
#include "car_rig.h"
#include "support/test_support.h"

namespace {

using sim::kPi;

bool StateFinite(const Car& car) {
  const auto ok = [](float v) { return std::isfinite(v); };
  bool good = ok(car.velocity.x) && ok(car.velocity.y) && ok(car.velocity.z) && ok(car.engine.speed);
  for (int32_t i = 0; i < car.wheelCount; ++i) good = good && ok(car.wheels[i].angularVelocity);
  return good;
}

float Heading(const Car& car) { return std::atan2(-car.orientation.m[0][1], car.orientation.m[1][1]); }

// A car with the automatic gears and clutch, put into first by one press.
Car& Launch(carrig::Drive& d, const carrig::Spec& spec = carrig::Spec()) {
  Car& car = d.Add(spec);
  car.aeroRecords[3].flags = kAeroActive;
  car.aeroRecords[3].drag = 0.4f;
  car.aeroRecords[3].sideDrag = 0.4f;
  car.autoClutch = car.autoGearRequest = 1;
  d.Run(50);
  car.controls[ControlWord::kShiftUp] = 1;
  d.Run(2);
  car.controls[ControlWord::kShiftUp] = 0;
  return car;
}

TEST(CarDrive, AcceleratesTo100AndReachesItsTopSpeed) {
  carrig::Drive d;
  Car& car = Launch(d);
  ASSERT_EQ(car.gearIndex, 2);
  car.controls[ControlWord::kThrottle] = 65535;
  int steps = 0;
  while (car.speed < 100.0f / 3.6f && steps < 3000) {
    d.Run(1);
    ++steps;
  }
  // 1600 cm^3 (about 150 kW at the limit) on 1160 kg: 6 to 14 s, shifting up.
  EXPECT_GE(steps, 600);
  EXPECT_LE(steps, 1400);
  EXPECT_GE(car.gearIndex, 3);
  d.Run(6000);
  ASSERT_TRUE(StateFinite(car));
  // Top speed against the power and drag estimate, or the rev limit in top.
  const float power = car.engine.maxPower;
  const float byDrag = std::cbrt(power / 0.4f);
  const float byRevs = car.engine.maxSpeed / (car.gearRatios[6] * car.finalDrive) * car.tyreShapes[0].radius;
  const float estimate = std::min(byDrag, byRevs);
  EXPECT_GE(car.speed, 0.75f * estimate);
  EXPECT_LE(car.speed, 1.02f * estimate);
  EXPECT_EQ(car.gearIndex, 6);
}

TEST(CarDrive, FullBrakeFrom100StopsStraight) {
  carrig::Drive d;
  Car& car = Launch(d);
  car.controls[ControlWord::kThrottle] = 65535;
  for (int i = 0; i < 3000 && car.speed < 100.0f / 3.6f; ++i) d.Run(1);
  car.controls[ControlWord::kThrottle] = 0;
  car.controls[ControlWord::kBrake] = 65535;
  const float y0 = car.position.y / 65536.0f, h0 = Heading(car);
  for (int i = 0; i < 1000 && car.speed > 0.1f; ++i) d.Run(1);
  const float distance = car.position.y / 65536.0f - y0;
  EXPECT_GE(distance, 25.0f);
  EXPECT_LE(distance, 70.0f);
  EXPECT_LT(std::fabs(Heading(car) - h0), 5.0f * kPi / 180.0f);
  EXPECT_LT(car.speed, 0.1f);
}

TEST(CarDrive, SteadySteerDrivesTheGeometricCircle) {
  carrig::Drive d;
  Car& car = Launch(d);
  // About 5 m/s in first, then a small steady steer.
  car.controls[ControlWord::kSteer] = 32768 - 2000;  // left
  float turned = 0.0f, last = Heading(car);
  for (int i = 0; i < 3000; ++i) {
    car.controls[ControlWord::kThrottle] = car.speed < 5.0f ? 20000 : 0;
    d.Run(1);
    if (i >= 1000) {
      float h = Heading(car);
      float dh = h - last;
      if (dh > kPi) dh -= 2 * kPi;
      if (dh < -kPi) dh += 2 * kPi;
      turned += dh;
      last = h;
    } else {
      last = Heading(car);
    }
  }
  ASSERT_TRUE(StateFinite(car));
  EXPECT_GT(turned, 0.0f);  // word below 32768 turns left
  const float lock = 30.0f * kPi / 180.0f;
  const float angle = 2000.0f / 32768.0f * lock;
  const float expected = car.wheelbase / std::tan(angle);
  // Radius = distance / angle turned over the last 20 s.
  const float radius = car.speed * 20.0f / turned;
  EXPECT_NEAR(radius, expected, 0.1f * expected);
}

TEST(CarDrive, SteeringWordsTurnLeftAndRight) {
  for (const uint16_t word : {uint16_t(0), uint16_t(65535)}) {
    carrig::Drive d;
    Car& car = Launch(d);
    car.controls[ControlWord::kThrottle] = 20000;
    car.controls[ControlWord::kSteer] = word;
    d.Run(200);
    const float yaw = car.bodyAngularVelocity.z;
    if (word == 0) {
      EXPECT_GT(yaw, 0.05f);
    } else {
      EXPECT_LT(yaw, -0.05f);
    }
  }
}

TEST(CarDrive, RestsWithTheEngineOffAndWakes) {
  carrig::Drive d;
  Car& car = d.Add();
  car.engine.Stop();
  car.engine.speed = 0.0f;
  int rested = -1;
  for (int i = 0; i < 200 && rested < 0; ++i) {
    d.Run(1);
    if (!car.awake) rested = i;
  }
  ASSERT_GE(rested, 0);
  EXPECT_EQ(d.list.count, 0);
  // An activity change of 511 keeps it resting, 512 wakes it.
  car.controls[ControlWord::kThrottle] = 511;
  d.Run(5);
  EXPECT_FALSE(car.awake);
  car.controls[ControlWord::kThrottle] = 512;
  d.Run(1);
  EXPECT_TRUE(car.awake);
  // Resting again, then hit by another car.
  car.controls[ControlWord::kThrottle] = 0;
  for (int i = 0; i < 300 && car.awake; ++i) d.Run(1);
  ASSERT_FALSE(car.awake);
  Car& other = d.Add(carrig::Spec(), 0.0f, -6.0f);
  other.velocity = {0.0f, 6.0f, 0.0f};
  for (int i = 0; i < 200 && !car.awake; ++i) d.Run(1);
  EXPECT_TRUE(car.awake);
}

TEST(CarDrive, BareGroundLaunchStaysBelowATenthOfG) {
  carrig::Drive d(true);
  Car& car = Launch(d);
  car.controls[ControlWord::kThrottle] = 65535;
  float peak = 0.0f;
  for (int i = 0; i < 300; ++i) {
    d.Run(1);
    peak = std::max(peak, std::fabs(car.localAcceleration.y));
  }
  ASSERT_TRUE(StateFinite(car));
  EXPECT_LT(peak, 0.12f);
}

// 60 s of scripted words: launch, shifts, weaving, braking.
uint32_t ScriptedDriveCrc() {
  carrig::Drive d;
  Car& car = Launch(d);
  for (int step = 0; step < 6000; ++step) {
    uint16_t* w = car.controls.words;
    w[1] = static_cast<uint16_t>((step / 700) % 3 == 2 ? 0 : 50000);
    w[2] = static_cast<uint16_t>((step / 700) % 3 == 2 ? 40000 : 0);
    w[0] = static_cast<uint16_t>(32768 + static_cast<int>(6000.0 * std::sin(step * 0.004)));
    d.Run(1);
  }
  return carrig::CarStateCrc(0xFFFFFFFFu, car);
}

TEST(CarDrive, ScriptedDriveChecksumRepeats) {
  const uint32_t first = ScriptedDriveCrc();
  EXPECT_EQ(ScriptedDriveCrc(), first);
  const std::string out = testsupport::RunTestInChildProcess("CarDriveChild.DISABLED_PrintChecksum");
  char expect[32];
  std::snprintf(expect, sizeof expect, "crc=%08x", first);
  EXPECT_NE(out.find(expect), std::string::npos) << out;
}

TEST(CarDriveChild, DISABLED_PrintChecksum) {
  std::printf("crc=%08x\n", ScriptedDriveCrc());
}

}  // namespace

// The kit's cars, seated (fuel, engine running, automatic gears and clutch)
// on the flat road.
namespace {

std::unique_ptr<Car> SeatKitCar(carrig::Drive& d, int index) {
  BuildGripCurveTables();
  InitGripTable();
  std::unique_ptr<Car> car = carfix::LoadKitCar(index);
  if (!car) return car;
  car->position = {0, 0, 0};
  car->ResetState(0.0f, 0, 1);
  car->fuel = 30.0f;
  car->engine.ResetIdle();
  car->autoClutch = car->autoGearRequest = 1;
  d.race.cars[d.race.count++] = car.get();
  AddPhysicsObject(&d.list, car.get());
  d.Run(120);
  car->controls[ControlWord::kShiftUp] = 1;
  d.Run(2);
  car->controls[ControlWord::kShiftUp] = 0;
  return car;
}

TEST(CarKitDrive, HatchReaches100InItsRange) {
  carfix::KitBodies bodies;
  carrig::Drive d;
  std::unique_ptr<Car> car = SeatKitCar(d, 0);
  ASSERT_TRUE(car);
  ASSERT_EQ(kit::KitCarKind(0), kit::kHatch);
  car->controls[ControlWord::kThrottle] = 65535;
  int steps = 0;
  while (car->speed < 100.0f / 3.6f && steps < 3000) {
    d.Run(1);
    ++steps;
  }
  EXPECT_GE(steps, 600);
  EXPECT_LE(steps, 1400);
  EXPECT_TRUE(StateFinite(*car));
}

TEST(CarKitDrive, EveryKitCarDrivesWithoutBrokenState) {
  carfix::KitBodies bodies;
  for (int k = 0; k < 20; ++k) {
    carrig::Drive d;
    std::unique_ptr<Car> car = SeatKitCar(d, k);
    ASSERT_TRUE(car) << k;
    for (int step = 0; step < 500; ++step) {
      car->controls[ControlWord::kThrottle] = 50000;
      car->controls[ControlWord::kSteer] = static_cast<uint16_t>(32768 + (step / 100 % 2 ? 3000 : -3000));
      d.Run(1);
    }
    EXPECT_TRUE(StateFinite(*car)) << k;
    EXPECT_LT(std::fabs(car->position.z / 65536.0f), 2.0f) << k;
  }
}

}  // namespace

// The kit's bodies are shaped from the road up and lowered by their cars'
// rest height: at rest every body's underside (its hull's lowest point) lies
// between the road and the wheel hubs.
namespace {

TEST(CarKitDrive, EveryKitBodySitsOnItsWheels) {
  carfix::KitBodies bodies;
  for (int k = 0; k < 20; ++k) {
    carrig::Drive d;
    std::unique_ptr<Car> car = SeatKitCar(d, k);
    ASSERT_TRUE(car) << k;
    d.Run(200);
    float underside = 1e9f;
    for (int32_t i = 0; i < car->contactCount; ++i) underside = std::min(underside, car->contacts[i].local.z);
    const float origin = car->position.z / 65536.0f;
    const float hub = origin + car->wheels[0].hub.z;
    EXPECT_GT(origin + underside, 0.03f) << k;
    EXPECT_LT(origin + underside, hub) << k;
  }
}

}  // namespace
