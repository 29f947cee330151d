// Remote cars and position packets: the packet written for a driven car and
// applied to its remote copy, the refusals of the reader, the packet's age
// (catch-up, stale), the stale rule between packets and the choice of full
// simulation by the gap to the local cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/config.h"
#include "base/runstate.h"
#include "car_fixtures.h"
#include "platform/bytes.h"
#include "services/session.h"
#include "vehicle/pospacket.h"

namespace {

// Session stub that answers from its own fields. A slot outside 0 to count - 1 gives null, and
// while near stays null no real car counts as being in the near-car list.
struct Viewed final : NullSession {
  Car* cars[4] = {};
  int32_t count = 0;
  Car* viewed = nullptr;
  Car* near = nullptr;
  int32_t ParticipantCount() override { return count; }
  RigidBody* ParticipantCar(int32_t slot) override { return slot >= 0 && slot < count ? cars[slot] : nullptr; }
  RigidBody* ViewedCar() override { return viewed; }
  bool InNearCarList(const RigidBody* car) override { return car == near; }
};

// Both cars are loaded from the same kit, so wheel count, travel limits and bounding radius agree
// and a value read back from a packet can be compared directly with the driven car's.
class RemoteCars : public ::testing::Test {
 protected:
  void SetUp() override {
    savedSpeedup_ = gConfig.mpSpeedupOpt;
    // Off by default here; the gap test turns it on for itself, and TearDown puts the saved value
    // back.
    gConfig.mpSpeedupOpt = 0;
    gRunMode = RunMode::kInteractive;
    driven = carfix::LoadKitCar(0);
    remote = carfix::LoadKitCar(0);
    ASSERT_TRUE(driven && remote);
    remote->parked = 1;
    // -1 is neither live (0) nor stale (1), so a test can tell whether a packet changed the
    // status.
    remote->remoteStateStatus = -1;
    remote->stepCounter = 1000;
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // A turn of 0.5 rad about z. The rows and columns stay unit length and perpendicular, and with
    // nonzero off-diagonal terms a swapped axis or sign would show.
    driven->orientation = {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    // Positions are 16.16 fixed point: 100 m, -50 m and half a metre.
    driven->position = {100 * 65536, -50 * 65536, 65536 / 2};
    driven->velocity = {-4.0f, 9.0f, 0.25f};
    driven->angularMomentum = {0.0f, 0.0f, 1500.0f};
    driven->engine.speed = 520.0f;
    driven->engine.turboSpeed = 3000.0f;
    driven->gearIndex = 3;
    driven->controls[ControlWord::kSteer] = 40000;
    // The low byte is deliberately not a copy of the high one, so the loss from sending a pedal as
    // a single byte is visible.
    driven->controls[ControlWord::kThrottle] = 0xC3FF;
    driven->controls[ControlWord::kBrake] = 0x1200;
    for (int32_t i = 0; i < driven->wheelCount && i < 4; ++i) {
      driven->wheels[i].angularVelocity = -30.0f - static_cast<float>(i);
      driven->wheels[i].travel = driven->wheels[i].maxTravel * 0.5f;
    }
  }
  // Also clears the session provider, because a failed ASSERT in the gap test returns before its
  // own uninstall and would leave a pointer to a destroyed local.
  void TearDown() override {
    gConfig.mpSpeedupOpt = savedSpeedup_;
    Provider<SessionProvider>::Install(nullptr);
  }
  void Packet(uint8_t p[kPosPacketSize], uint32_t frame = 1000) { WritePosPacket(*driven, frame, 7, p); }

  // Declared before the cars, so it is destroyed after them.
  carfix::KitBodies bodies_;
  std::unique_ptr<Car> driven, remote;
  int32_t savedSpeedup_ = 0;
};

TEST_F(RemoteCars, PacketWrittenForADrivenCarIsTakenByItsCopy) {
  driven->race.lapsDone = 0;
  uint8_t p[kPosPacketSize];
  // The frame is wider than 16 bits on purpose: only the low half, 0x2345, goes into the first two
  // bytes.
  Packet(p, 0x12345);
  EXPECT_EQ(plat::LoadLe16(p), 0x2345u);
  EXPECT_EQ(p[2], 7);
  EXPECT_EQ(p[3], 0);
  EXPECT_EQ(p[11], 0);
  EXPECT_EQ(p[8] & 0x4F, 0x43);  // gear 3, laps-done mark

  // Written again with frame 1000, equal to the copy's step counter. The age is then zero, no
  // catch-up runs, and the position can be compared exactly.
  Packet(p, 1000);
  ASSERT_EQ(remote->ApplyNetworkState(p, kPosPacketSize, 1000), 1);
  EXPECT_EQ(remote->remoteStateStatus, 0);
  EXPECT_EQ(remote->remoteStateStep, 1000);
  EXPECT_EQ(remote->gearIndex, 3);
  EXPECT_EQ(remote->controls[ControlWord::kSteer], 40000);
  // Only the high byte 0xC3 (195) travels; it is widened by 65535 / 255 = 257, giving 50115 rather
  // than the original 0xC3FF.
  EXPECT_EQ(remote->controls[ControlWord::kThrottle], 0xC3 * 65535 / 255);
  EXPECT_EQ(remote->position.x, driven->position.x);
  EXPECT_EQ(remote->position.y, driven->position.y);
  EXPECT_EQ(remote->position.z, driven->position.z);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(remote->orientation.m[r][c], driven->orientation.m[r][c], 1e-3f);
  EXPECT_NEAR(remote->velocity.x, driven->velocity.x, 0.03f);
  EXPECT_NEAR(remote->velocity.y, driven->velocity.y, 0.03f);
  EXPECT_NEAR(remote->velocity.z, driven->velocity.z, 0.03f);
  EXPECT_NEAR(remote->angularMomentum.z, 1500.0f, 1.0f);
  EXPECT_NEAR(remote->engine.speed, 520.0f, 0.1f);
  EXPECT_NEAR(remote->engine.turboSpeed, 3000.0f, 0.5f);
  for (int32_t i = 0; i < remote->wheelCount && i < 4; ++i) {
    EXPECT_NEAR(remote->wheels[i].angularVelocity, driven->wheels[i].angularVelocity, 0.1f);
    // Travel is sent as a fraction of maxTravel in coarse steps, so the tolerance is one part in
    // 255 of the range.
    EXPECT_NEAR(remote->wheels[i].travel, driven->wheels[i].travel, remote->wheels[i].maxTravel / 255.0f);
  }
  EXPECT_EQ(std::memcmp(remote->lastState, p, kPosPacketSize), 0);
  EXPECT_EQ(remote->firstStateApplied, 1u);
  // The smoothed position is in metres, not fixed point, and starts at the first applied state.
  EXPECT_NEAR(remote->smoothedPosition[0].position, 100.0f, 1e-3f);
}

// Bytes 6 and 7 are throttle and brake. Each is multiplied by 257, so 255 reaches exactly 65535
// and 128 becomes 32896.
TEST_F(RemoteCars, PedalBytesScaleToFullWords) {
  const struct {
    uint8_t byte;
    uint16_t word;
  } cases[] = {{255, 65535}, {128, 32896}, {0, 0}};
  for (const auto& c : cases) {
    uint8_t p[kPosPacketSize];
    Packet(p);
    p[6] = c.byte;
    p[7] = c.byte;
    ASSERT_EQ(remote->ApplyNetworkState(p, kPosPacketSize, 1000), 1);
    EXPECT_EQ(remote->controls[ControlWord::kThrottle], c.word);
    EXPECT_EQ(remote->controls[ControlWord::kBrake], c.word);
  }
}

TEST_F(RemoteCars, BadPacketsAreRefusedAndChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int32_t length;
    // Captureless lambdas convert to this plain function pointer, so NaN and infinity are passed
    // in as arguments.
    void (*spoil)(uint8_t*, float, float);
  };
  // Each case spoils one thing in an otherwise valid packet. 67 is one byte short, gear 15 keeps
  // the flag bits in the high nibble, and a zero axis or two parallel axes cannot define an
  // orientation.
  const Case cases[] = {
      {"short", 67, [](uint8_t*, float, float) {}},
      {"gear 15", 68, [](uint8_t* p, float, float) { p[8] = static_cast<uint8_t>((p[8] & 0xF0) | 15); }},
      {"speed nan", 68, [](uint8_t* p, float n, float) { std::memcpy(p + 36, &n, 4); }},
      {"momentum inf", 68, [](uint8_t* p, float, float i) { std::memcpy(p + 44, &i, 4); }},
      {"zero axis", 68, [](uint8_t* p, float, float) { std::memset(p + 24, 0, 6); }},
      {"axes parallel", 68, [](uint8_t* p, float, float) { std::memcpy(p + 30, p + 24, 6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t p[kPosPacketSize];
    Packet(p);
    c.spoil(p, nan, inf);
    // A marker different from the packet's step 1000, so an accepted packet would be noticed.
    remote->remoteStateStep = 5;
    const FixedVec3 before = remote->position;
    EXPECT_EQ(remote->ApplyNetworkState(p, c.length, 1000), 0);
    EXPECT_EQ(remote->remoteStateStep, 5);
    EXPECT_EQ(remote->position.x, before.x);
    EXPECT_EQ(remote->remoteStateStatus, -1);
  }
  uint8_t p[kPosPacketSize];
  Packet(p);
  EXPECT_EQ(driven->ApplyNetworkState(p, kPosPacketSize, 1000), 0);  // a car driven here
  EXPECT_EQ(driven->remoteStateStep, 0);
}

TEST_F(RemoteCars, AgeDecidesCatchUpOrStale) {
  uint8_t p[kPosPacketSize];
  Packet(p);
  const int32_t packetY = driven->position.y;

  // 100 steps old: applied and stepped a second forward.
  remote->awake = 1;
  // The age comes from the step argument, not from the frame in the packet: 1000 - 900 = 100 steps
  // of 0.01 s, or 1 s. At 9 m/s along y the car must end well over the 1 m (65536) checked below.
  ASSERT_EQ(remote->ApplyNetworkState(p, kPosPacketSize, 900), 1);
  EXPECT_EQ(remote->remoteStateStatus, 0);
  EXPECT_EQ(remote->enabled, 1);
  EXPECT_FLOAT_EQ(remote->stateAge, 1.0f);
  EXPECT_GT(remote->position.y - packetY, 65536);

  // 101 steps old: applied unchanged, stale and disabled.
  auto stale = carfix::LoadKitCar(0);
  stale->parked = 1;
  stale->stepCounter = 1000;
  ASSERT_EQ(stale->ApplyNetworkState(p, kPosPacketSize, 899), 1);
  EXPECT_EQ(stale->remoteStateStatus, 1);
  EXPECT_EQ(stale->enabled, 0);
  EXPECT_FLOAT_EQ(stale->stateAge, 1.01f);
  EXPECT_EQ(stale->position.y, packetY);
  // A stale packet still delivers its controls; only the stepping forward is left out.
  EXPECT_EQ(stale->controls[ControlWord::kSteer], 40000);
}

TEST_F(RemoteCars, SilenceMakesTheCarStaleAndFrozen) {
  uint8_t p[kPosPacketSize];
  Packet(p);
  ASSERT_EQ(remote->ApplyNetworkState(p, kPosPacketSize, 1000), 1);
  remote->enabled = 0;  // dead-reckoned
  // The last state was for step 1000, so the counter at 1150 is exactly 150 steps on, the last
  // value still treated as live. This limit between packets is longer than the 100 steps allowed
  // on arrival.
  remote->stepCounter += 150;
  remote->PhysicsStep(0.01f, -9.81f);
  EXPECT_EQ(remote->remoteStateStatus, 0);  // 150 steps: still live, moved on
  const FixedVec3 moved = remote->position;
  EXPECT_NE(moved.y, driven->position.y);

  remote->stepCounter += 1;
  remote->ExtrapolatePosition();
  EXPECT_EQ(remote->remoteStateStatus, 1);
  EXPECT_EQ(remote->enabled, 0);
  EXPECT_FLOAT_EQ(remote->stateAge, 1.51f);
  // Once stale, a further step must leave the car where the last live step put it.
  remote->PhysicsStep(0.01f, -9.81f);
  EXPECT_EQ(remote->position.y, moved.y);
}

TEST_F(RemoteCars, StatesRightAfterAResetAreIgnored) {
  uint8_t p[kPosPacketSize];
  Packet(p);
  // The state is for step 1000, 50 steps after the reset. It is accepted and its step recorded,
  // but the status stays -1 and the position is not taken over.
  remote->lastResetStep = 950;
  ASSERT_EQ(remote->ApplyNetworkState(p, kPosPacketSize, 1000), 1);
  EXPECT_EQ(remote->remoteStateStep, 1000);
  EXPECT_EQ(remote->remoteStateStatus, -1);
  EXPECT_NE(remote->position.x, driven->position.x);
}

TEST_F(RemoteCars, GapToALocalCarDecidesFullSimulation) {
  gConfig.mpSpeedupOpt = 1;
  gViewMode = ViewMode::kFollow;
  // The gap is measured between bounding spheres, so the sum of both radii, converted to metres,
  // is added to the distance between centres.
  const float radii = static_cast<float>(driven->boundingRadius + remote->boundingRadius) / 65536.0f;
  struct Case {
    float gap, localSpeed;
    uint8_t enabled;
  };
  // A 3.9 m gap is enough at standstill. At 10 m the local car's speed decides: 10.0 leaves the
  // car dead-reckoned, 10.5 turns full simulation on.
  const Case cases[] = {{3.9f, 0.0f, 1}, {10.0f, 10.0f, 0}, {10.0f, 10.5f, 1}, {10.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap + c.localSpeed);
    auto local = carfix::LoadKitCar(0);
    auto car = carfix::LoadKitCar(0);
    car->parked = 1;
    car->stepCounter = 1000;
    car->speed = 0.0f;
    local->parked = 0;
    local->speed = c.localSpeed;
    Viewed session;
    session.cars[0] = local.get();
    session.count = 1;
    session.viewed = local.get();  // viewed but not near: low detail
    Provider<SessionProvider>::Install(&session);
    uint8_t p[kPosPacketSize];
    Packet(p);
    car->position = driven->position;  // the choice is made before the packet moves it
    local->position = driven->position;
    local->position.x += FloatToFixed(c.gap + radii);
    ASSERT_EQ(car->ApplyNetworkState(p, kPosPacketSize, 1000), 1);
    EXPECT_EQ(car->lowDetail, 1);
    EXPECT_EQ(car->enabled, c.enabled);
    // The session is a local of this loop pass, so it must be uninstalled before it goes out of
    // scope.
    Provider<SessionProvider>::Install(nullptr);
  }
}

TEST_F(RemoteCars, SendRuleFollowsBudgetAndFlagChanges) {
  uint8_t p[kPosPacketSize];
  Packet(p);
  // Records step 0 and these bytes as the last packet sent; later calls measure the interval and
  // compare the flags against them.
  PosPacketSent(*driven, 0, p);
  EXPECT_FALSE(PosPacketDue(*driven, 127, 12));
  EXPECT_TRUE(PosPacketDue(*driven, 128, 12));
  // The gear sits in the low nibble of byte 8, so going from 3 to 4 changes that byte and shortens
  // the wait from 128 steps to 8.
  driven->gearIndex = 4;  // a flag byte changed: due at the minimum interval
  EXPECT_FALSE(PosPacketDue(*driven, 7, 12));
  EXPECT_TRUE(PosPacketDue(*driven, 8, 12));
}

}  // namespace
