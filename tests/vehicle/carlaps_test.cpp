// The car step's ground check of a hot lap: three wheels on surface kinds 3
// or 4 make it invalid ("ground") while the race judges hot laps.
#include <gtest/gtest.h>

#include <vector>

#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/car_rig.h"

namespace {

// Acts as the session that the car step asks about hot laps, with the test car in slot 0 as player
// kind 0, and records each reason passed to InvalidateHotLap. The first test drives one step on a
// single ground kind and counts those calls; the second sets wheel kinds by hand and calls the
// check directly.
struct HotLaps final : NullSession {
  bool checkOn = true;
  std::vector<int32_t> reasons;
  Car* car = nullptr;
  bool HotLapCheckOn() override { return checkOn; }
  void InvalidateHotLap(int32_t reason) override { reasons.push_back(reason); }
  int32_t ParticipantCount() override { return 1; }
  RigidBody* ParticipantCar(int32_t slot) override { return slot == 0 ? car : nullptr; }
  int32_t ParticipantPlayerKind(int32_t slot) override { return slot == 0 ? 0 : -1; }
};

TEST(CarStepGround, ThreeWheelsOnGrassOrGravelSpoilTheHotLap) {
  const struct {
    uint32_t kind;
    bool checkOn;
    size_t calls;
  } cases[] = {{0, true, 0}, {3, true, 1}, {4, true, 1}, {4, false, 0}, {8, true, 0}};
  for (const auto& c : cases) {
    carrig::Drive d;
    Car& car = d.Add();
    HotLaps laps;
    laps.car = &car;
    laps.checkOn = c.checkOn;
    Provider<SessionProvider>::Install(&laps);
    d.world.kind = c.kind;
    d.Run(1);
    // Compares count and code together: one call must give exactly {0}, no call an empty list.
    EXPECT_EQ(laps.reasons, std::vector<int32_t>(c.calls, 0)) << c.kind;
    // The provider points at a local object, so it is removed before laps goes out of scope.
    Provider<SessionProvider>::Install(nullptr);
  }
}

TEST(CarStepGround, TheCheckCountsWheelsOnKindsThreeAndFour) {
  Car car;
  car.wheelCount = 4;
  EXPECT_EQ(car.WheelSurfaceCheck(), 1);
  car.wheels[0].surfaceKind = 3;
  car.wheels[1].surfaceKind = 4;
  // Two wheels on the listed kinds still return 1, meaning the lap stands; the third turns the
  // result to 0, and kinds 3 and 4 count together.
  EXPECT_EQ(car.WheelSurfaceCheck(), 1);
  car.wheels[2].surfaceKind = 4;
  EXPECT_EQ(car.WheelSurfaceCheck(), 0);
}

}  // namespace
