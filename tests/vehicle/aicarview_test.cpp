// The computer drivers' view of every kit car agrees with the car it was
// read from where the model's quantities are renamed: the tread temperature
// from the zones' share, heat and volume, the pressures as loads, the axles'
// wheels by side, the weight share and the engine speeds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/grip.h"
#include "vehicle/aicarview.h"
#include "vehicle/car.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/catalogue.h"
#include "vehicle/pitstop.h"
#include "vehicle/tyre.h"

namespace {

TEST(AiCarView, EveryKitCarReadsConsistently) {
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  for (int c = 0; c < kCarCount; ++c) {
    std::unique_ptr<Car> car = carfix::LoadKitCar(c);
    ASSERT_TRUE(car) << c;
    // Warm one tread zone of the first wheel so the zones differ.
    car->wheels[0].tread[3].zones[1].heat *= 1.5f;
    AiCarView v;
    ReadAiCarView(*car, &v);
    EXPECT_STREQ(v.code, gCarCodes[c]);
    ASSERT_EQ(v.wheelCount, car->wheelCount) << c;
    EXPECT_TRUE(v.driveMask >= 1 && v.driveMask <= 3) << c;
    EXPECT_GT(v.launchSpeed, 0.0f);
    EXPECT_LE(v.preLaunchSpeed, v.launchSpeed);
    EXPECT_GT(v.topSpeed, 0.0f);
    const float s0 = (v.axleY[1] - v.cgY) / v.wheelbase;
    EXPECT_TRUE(s0 > 0.1f && s0 < 0.9f) << c << " " << s0;
    for (int i = 0; i < v.wheelCount; ++i) {
      const AiWheelView& w = v.wheels[i];
      const CarWheel& cw = car->wheels[i];
      const AiAxleView& axle = v.axles[w.axle];
      const TyreShape& shape = car->tyreShapes[w.axle];
      // The zone temperature the line's grip reads is the tread's mean.
      for (int z = 0; z < 3; ++z) {
        float mean = 0.0f;
        for (int s = 0; s < kTyreSegments; ++s) mean += cw.TreadTemperature(shape, s, z);
        mean /= kTyreSegments;
        const float t = w.zoneHeat[z] / (w.zoneShare[z] * axle.treadVolume * 2000.0f * 910.0f);
        // Heat-weighted and plain means agree while every segment has the
        // same depth.
        EXPECT_NEAR(t, mean, 0.01f * mean) << c << " wheel " << i << " zone " << z;
      }
      // The static load of a wheel is its side's value of the axle pair.
      EXPECT_FLOAT_EQ(w.staticLoad, axle.staticLoad[w.side > 0.0f ? 1 : 0] * 1000.0f) << c << " " << i;
      if (axle.present) {
        EXPECT_EQ(axle.wheels[w.side > 0.0f ? 1 : 0], i) << c;
        EXPECT_GT(v.trackWidth[w.axle], 0.5f) << c;
      }
      EXPECT_GT(axle.radius, 0.1f);
      EXPECT_GT(axle.sidewall, 0.0f);
      EXPECT_GT(axle.contact, 0.0f);
    }
  }
}

// A stop's work mask stays set after the stop: the work counts as pending
// only while the stop's work runs.
TEST(AiCarView, PitWorkIsPendingOnlyWhileTheWorkRuns) {
  BuildGripCurveTables();
  InitGripTable();
  carfix::KitBodies bodies;
  std::unique_ptr<Car> car = carfix::LoadKitCar(0);
  ASSERT_TRUE(car);
  car->race.pitWorkMask = 0x20002u;
  const struct {
    uint8_t lane;
    uint8_t pending;
  } cases[] = {{kPitLaneWorking, 1}, {kPitLaneDone, 0}, {kPitLaneOutside, 0}, {kPitLaneIn, 0}};
  for (const auto& c : cases) {
    car->race.pitLaneState = c.lane;
    AiCarView v;
    ReadAiCarView(*car, &v);
    EXPECT_EQ(v.pitWorkPending, c.pending) << int{c.lane};
  }
  car->race.pitWorkMask = 0;
  car->race.pitLaneState = kPitLaneWorking;
  AiCarView v;
  ReadAiCarView(*car, &v);
  EXPECT_EQ(v.pitWorkPending, 0);
}

}  // namespace
