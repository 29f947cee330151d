// The car's own per-step rules: contact damage and its dents, the blinking
// of indicators and of the class-10 limiter lamp, the speedometer and the
// position-send budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "car_fixtures.h"
#include "step_messages.h"
#include "net/network.h"
#include "services/session.h"
#include "support/installed.h"
#include "vehicle/bodymath.h"

namespace {

using namespace bodymath;
using Bytes = std::vector<uint8_t>;

// The packets the step queued for the vote to allow.
struct QueuedPackets {
  std::vector<Bytes> queued;
  void Collect() {
    for (const stepmsg::Message& m : stepmsg::Take()) {
      EXPECT_EQ(m.how, StepSend::kQueueIfVoteAllows);
      queued.push_back(m.bytes);
    }
  }
};

class OneSlot final : public testsupport::Installed<SessionProvider, NullSession> {
 public:
  int32_t ParticipantPlayerId(int32_t s) override { return s == 0 ? 9 : -1; }
};

class ContactDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    car_ = carfix::LoadKitCar(0);
    ASSERT_TRUE(car_);
    ASSERT_GT(car_->contactCount, 0);
    ASSERT_GE(car_->savedContacts.size(), 1u);
    ASSERT_GT(car_->currentFull.mass, 0.0f);
    car_->orientation = Identity();
    car_->currentFull.centre = {};
    gMultiplayerOn = 1;
    gStepOutputs.Clear();
  }
  void TearDown() override { gMultiplayerOn = 0; }
  // Contact 0, at `at` in the car and undented, presses with `weights` car
  // weights along `normal` after going `depth` deep.
  void Press(Vec3 at, Vec3 normal, float weights, float depth) {
    Car& c = *car_;
    c.savedContacts[0] = c.contacts[0].local = at;
    ContactPoint& p = c.contacts[0];
    p.forceState = kForceHolding;
    p.subNormal = normal;
    p.force = Scale(normal, weights * 9.81f * c.currentFull.mass);
    p.previousDepth = depth;
    p.hit.body = nullptr;
    c.ApplyContactDamage(0);
    net_.Collect();
  }
  carfix::KitBodies bodies_;
  QueuedPackets net_;
  OneSlot session_;
  std::unique_ptr<Car> car_;
};

TEST_F(ContactDamage, AnImpactBelowTheCarsWeightLeavesNoDent) {
  Press({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.99f, 0.5f);
  EXPECT_EQ(car_->contacts[0].forceState, 3);
  EXPECT_EQ(car_->dentCount, 0);
  EXPECT_TRUE(net_.queued.empty());
}

TEST_F(ContactDamage, AFullDepthImpactScores255AndItsDirectionDecodesWithinAFifteenth) {
  Car& c = *car_;
  c.wheelbase = 0.4f;  // limit 0.2 m, well inside 12 % of the point's 3 m reach
  const Vec3 at = {0.0f, 3.0f, 0.0f};
  const Vec3 n = {0.6f, -0.48f, 0.64f};
  Press(at, n, 1.01f, 0.5f);
  ASSERT_EQ(c.dentCount, 1);
  EXPECT_EQ(c.dents[0].contact, 0);
  EXPECT_EQ(c.dents[0].strength, 255);
  const Vec3 d = c.dents[0].Direction();
  EXPECT_NEAR(d.x, n.x, 1.0f / 15.0f);
  EXPECT_NEAR(d.y, n.y, 1.0f / 15.0f);
  EXPECT_NEAR(d.z, n.z, 1.0f / 15.0f);
  // Packet 57 with the newest impact (queued while the vote allows it), and
  // the dent pushed the point in.
  ASSERT_EQ(net_.queued.size(), 1u);
  const uint16_t dir = c.dents[0].direction;
  EXPECT_EQ(net_.queued[0], (Bytes{57, 9, 0, 0, 0, 255, static_cast<uint8_t>(dir & 0xFF), static_cast<uint8_t>(dir >> 8)}));
  EXPECT_NEAR(c.contacts[0].local.x, at.x + 0.2f * d.x, 1e-5f);
  EXPECT_NEAR(c.contacts[0].local.z, at.z + 0.2f * d.z, 1e-5f);
  EXPECT_EQ(c.pendingImpact, 1);

  // Offline the dent is kept but nothing is sent.
  gMultiplayerOn = 0;
  Press(at, n, 2.0f, 0.5f);
  EXPECT_EQ(c.dentCount, 2);
  EXPECT_EQ(net_.queued.size(), 1u);
}

TEST_F(ContactDamage, NoPointGoesInByMoreThanTwelvePercentOfItsReach) {
  car_->wheelbase = 2.5f;  // limit 1.25 m
  Press({0.0f, 2.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 3.0f, 1.0f);
  ASSERT_EQ(car_->dentCount, 1);
  EXPECT_EQ(car_->dents[0].strength, 49);  // 0.24 m of 1.25 m
}

TEST(CarSignals, IndicatorsBlinkAndTheClassTenLimiterLampFlashes) {
  Car car;
  car.indicatorState = 3;
  car.SetLightGroup(3, 1);
  car.SetLightGroup(4, 1);
  for (int i = 0; i < 50; ++i) car.UpdateSignalTimers();
  EXPECT_EQ(car.lightGroups[3].state, 0);
  EXPECT_EQ(car.lightGroups[4].state, 0);
  for (int i = 0; i < 49; ++i) car.UpdateSignalTimers();
  EXPECT_EQ(car.lightGroups[3].state, 0);
  car.UpdateSignalTimers();
  EXPECT_EQ(car.lightGroups[3].state, 1);
  EXPECT_EQ(car.lightGroups[4].state, 1);
  EXPECT_EQ(car.signalTimer, 0u);
  // A resting car keeps blinking.
  CarOwnSteps().CarRestingStep(&car);
  EXPECT_EQ(car.signalTimer, 10u);

  Car limited;
  limited.vehicleClass = 10;
  limited.race.speedLimiter = 80;
  for (int i = 0; i < 20; ++i) limited.UpdateSignalTimers();
  EXPECT_EQ(limited.lightGroups[0].state, 1);
  for (int i = 0; i < 10; ++i) limited.UpdateSignalTimers();
  EXPECT_EQ(limited.lightGroups[0].state, 0);
  EXPECT_EQ(limited.signalTimer, 0u);
  for (int i = 0; i < 20; ++i) limited.UpdateSignalTimers();
  limited.race.speedLimiter = 0;
  limited.UpdateSignalTimers();
  EXPECT_EQ(limited.lightGroups[0].state, 0);
  EXPECT_EQ(limited.signalTimer, 0u);

  Car other;  // another class never flashes the lamp
  other.race.speedLimiter = 80;
  for (int i = 0; i < 20; ++i) other.UpdateSignalTimers();
  EXPECT_EQ(other.lightGroups[0].state, 0);
}

TEST(CarSpeedometer, FollowsTheDrivenWheelsOrTheLastFrontWheel) {
  Car car;
  car.wheelCount = 4;
  car.tyreShapes[0].radius = 0.3f;
  car.tyreShapes[1].radius = 0.25f;
  for (int i = 0; i < 4; ++i) car.wheels[i].axle = i < 2 ? 0 : 1;
  car.wheels[0].driven = car.wheels[1].driven = 1;
  car.wheels[0].angularVelocity = -100.0f;  // 30 m/s forwards
  car.wheels[1].angularVelocity = -60.0f;   // 18 m/s
  car.wheels[3].angularVelocity = 40.0f;    // the last front wheel runs backwards
  car.UpdateSpeedometer();
  EXPECT_FLOAT_EQ(car.speedometerSpeed, 0.05f * 24.0f);
  car.definitionFlags = kDefWheelbaseAddition;  // the front-wheel speedometer flag
  car.UpdateSpeedometer();
  EXPECT_FLOAT_EQ(car.speedometerSpeed, 0.95f * 0.05f * 24.0f);  // never below 0
}

TEST(CarSendBudget, ControlChangesSinceTheLastPacketSpendTheBudget) {
  Car car;
  car.wheelCount = 4;
  car.wheels[2].tyreDestroyed = 1;
  car.lastSent[4] = 1000 & 0xFF, car.lastSent[5] = 1000 >> 8;
  car.lastSent[6] = 10;
  car.controls[ControlWord::kSteer] = 1800;     // (800 >> 3) = 100
  car.controls[ControlWord::kThrottle] = 20 << 8;  // 2 x 10
  car.controls[ControlWord::kBrake] = 5 << 8;   // 2 x 5
  car.UpdateSendBudget();
  EXPECT_EQ(car.sendChange, 130);
  EXPECT_EQ(car.sendBudget, 32768 - 130);
  EXPECT_EQ(car.race.destroyedTyresBefore, 1);
  car.UpdateSendBudget();
  EXPECT_EQ(car.sendBudget, 32768 - 130 - 260);
  car.sendBudget = 200;
  car.UpdateSendBudget();
  EXPECT_EQ(car.sendBudget, 0);
  EXPECT_EQ(car.sendChange, 0);
}

}  // namespace
