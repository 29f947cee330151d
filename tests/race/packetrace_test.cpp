// A race whose fuel plans, pit-stop reports, penalties and reset requests go
// out through the transport and come back through the program's packet
// processors at the next step, as in single play.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "headless_race.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/racestate.h"
#include "world/trackworld.h"
#include "support/test_support.h"

namespace {

class PacketRace : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    race_ = std::make_unique<headless::HeadlessRace>();
    ASSERT_TRUE(race_->Ready()) << race_->error;
    ASSERT_TRUE(race_->Start({0, 6}, 4, 5)) << race_->error;
    // Up to the green light.
    for (int i = 0; i < 3000 && !Started(); ++i) race_->Frame();
    ASSERT_TRUE(Started());
  }
  static bool Started() { return gRaceState.raceFrame >= gRaceState.delaySeconds * 100u; }
  void TearDown() override {
    race_.reset();
    cwd_.reset();
  }
  // Queued now, applied by the step of the next frame, never at once.
  template <size_t N>
  void SendAndStep(const uint8_t (&packet)[N], const std::function<bool()>& applied) {
    QueueGamePacket(packet, static_cast<int32_t>(N));
    EXPECT_FALSE(applied()) << "applied before its step";
    race_->Frame();
    EXPECT_TRUE(applied()) << "packet " << int{packet[0]} << " did not take effect";
  }
  RaceSlot& Slot(int i) { return gRaceState.slots[i]; }
  Car& CarOf(int i) { return *race_->CarOf(i); }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  std::unique_ptr<headless::HeadlessRace> race_;
};

TEST_F(PacketRace, FuelPitPenaltyAndResetPacketsChangeTheRace) {
  const uint8_t id = Slot(1).info.playerId;
  // The fuel plan: the slot's strategy bytes, each at most 100.
  const uint8_t fuel[8] = {56, id, 0, 0, 70, 30, 120, 1};
  SendAndStep(fuel, [&] { return Slot(1).info.strategy[0] == 70; });
  EXPECT_EQ(Slot(1).info.strategy[1], 30);
  EXPECT_EQ(Slot(1).info.strategy[2], 100);
  EXPECT_EQ(Slot(1).info.strategy[3], 1);

  // A pit-stop report counts the stop of that car alone.
  const int32_t stops = CarOf(1).race.pitStops, otherStops = CarOf(0).race.pitStops;
  const uint8_t pit[4] = {60, id, 0, 0};
  SendAndStep(pit, [&] { return CarOf(1).race.pitStops == stops + 1; });
  EXPECT_EQ(CarOf(0).race.pitStops, otherStops);

  // A drive-through for a wrong way, then the administrator clears it.
  const uint8_t penalty[4] = {66, id, 1, 2};
  SendAndStep(penalty, [&] { return CarOf(1).race.penalty == 1; });
  EXPECT_EQ(CarOf(1).race.penaltyReason, 2);
  EXPECT_EQ(CarOf(0).race.penalty, 0);
  const uint8_t cleared[4] = {66, id, 0, 1};
  SendAndStep(cleared, [&] { return CarOf(1).race.penalty == 0; });

  // A granted reset puts the car where the request names, on its node.
  Car& car = CarOf(1);
  ASSERT_GE(car.pathNode, 0);
  uint8_t reset[24] = {80, id, 0, 0};
  plat::StoreLe32(reset + 4, static_cast<uint32_t>(car.pathNode));
  plat::StoreLe32(reset + 12, static_cast<uint32_t>(car.position.x + (3 << 16)));
  plat::StoreLe32(reset + 16, static_cast<uint32_t>(car.position.y));
  plat::StoreLe32(reset + 20, static_cast<uint32_t>(car.position.z));
  // The step after the reset moves the car by far less than a metre.
  const int32_t x = car.position.x + (3 << 16);
  SendAndStep(reset, [&] { return std::abs(car.position.x - x) < (1 << 16); });
}

TEST_F(PacketRace, EveryCarIsTimedFromTheRaceStartAndTakesItsAddedTime) {
  // Up to the green light (the track's lamps may hold the start a little).
  for (int i = 0; i < 3000 && gTrackWorld->startLightState != 4; ++i) race_->Frame();
  ASSERT_EQ(gTrackWorld->startLightState, 4);
  const int32_t start = gRaceState.delaySeconds * 100;
  for (int i = 0; i < gRaceState.slotCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CarOf(i).race.raceStartStep, start);
    EXPECT_EQ(CarOf(i).race.lapStartStep, start);
  }
  // A wrong route's 45 s, queued by the car's rules, applied at the step.
  const uint8_t added[4] = {50, Slot(1).info.playerId, 45, 2};
  SendAndStep(added, [&] { return CarOf(1).race.addedTime == 4500; });
  EXPECT_EQ(CarOf(0).race.addedTime, 0);
}

TEST_F(PacketRace, PenaltiesWaitForTheStartAndUnknownCarsChangeNothing) {
  // Before the green light only a false start (cause 3) is given.
  const uint8_t saved = gRaceState.delaySeconds;
  gRaceState.delaySeconds = 250;
  const uint8_t id = Slot(0).info.playerId;
  const uint8_t early[4] = {66, id, 1, 2};
  QueueGamePacket(early, 4);
  race_->Frame();
  EXPECT_EQ(CarOf(0).race.penalty, 0);
  const uint8_t falseStart[4] = {66, id, 3, 3};
  QueueGamePacket(falseStart, 4);
  race_->Frame();
  EXPECT_EQ(CarOf(0).race.penalty, 3);
  gRaceState.delaySeconds = saved;
  // A player id nobody has: no slot changes.
  const uint8_t strategy = Slot(1).info.strategy[0];
  const uint8_t fuel[8] = {56, 99, 0, 0, 10, 10, 10, 0};
  QueueGamePacket(fuel, 8);
  race_->Frame();
  EXPECT_EQ(Slot(1).info.strategy[0], strategy);
}

}  // namespace
