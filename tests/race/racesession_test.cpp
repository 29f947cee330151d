// The participant entries the car's step reads answer from the race slots.
#include <gtest/gtest.h>

#include <cstring>

#include "base/provider.h"
#include "race/racesession.h"
#include "race/racestate.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"

namespace {

class RaceSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gRaceState;
    gRaceState = RaceState{};
    gRaceState.selectedSlot = -1;
    Provider<SessionProvider>::Install(&ProgramRaceSession());
  }
  void TearDown() override {
    Provider<SessionProvider>::Install(nullptr);
    gRaceState = saved_;
    gBodyWorld = nullptr;
  }
  RaceState saved_{};
};

TEST_F(RaceSessionTest, SlotsGiveTheirCarsAndKindsAndNothingOutsideTheCount) {
  Car local, remote, stray;
  gRaceState.slotCount = 2;
  gRaceState.slots[0].car = &local;
  gRaceState.slots[0].info.kind = 0;
  gRaceState.slots[1].car = &remote;
  gRaceState.slots[1].info.kind = 1;
  gRaceState.slots[2].car = &stray;  // beyond the participant count
  gRaceState.slots[2].info.kind = 2;

  EXPECT_EQ(Session().ParticipantCount(), 2);
  EXPECT_EQ(Session().ParticipantCar(0), &local);
  EXPECT_EQ(Session().ParticipantPlayerKind(1), 1);
  for (int32_t slot : {-1, 2, 32, 1000}) {
    EXPECT_EQ(Session().ParticipantCar(slot), nullptr) << slot;
    EXPECT_EQ(Session().ParticipantPlayerKind(slot), -1) << slot;
  }
  gRaceState.slots[1].car = nullptr;  // a slot without a car has no player
  EXPECT_EQ(Session().ParticipantPlayerKind(1), -1);

  gRaceState.slotCount = 99;  // a damaged count never reaches past the slots
  EXPECT_EQ(Session().ParticipantCount(), 32);
}

TEST_F(RaceSessionTest, ACarFindsItsRowOnlyWithATrackWorld) {
  Car first, second;
  gRaceState.slotCount = 2;
  gRaceState.slots[0].car = &first;
  gRaceState.slots[1].car = &second;
  EXPECT_EQ(second.PlayerRow(), -1);  // no track world
  BodyWorld flat;
  gBodyWorld = &flat;
  EXPECT_EQ(second.PlayerRow(), 1);
  EXPECT_EQ(first.PlayerRow(), 0);
}

}  // namespace
