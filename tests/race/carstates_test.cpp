// The race slots' position packets: a stored packet is taken by the slot's
// remote car before the physics step (once), and the sender sends for the
// cars driven on this copy when the send rule says so.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "race/racestate.h"
#include "net/network.h"
#include "vehicle/car_fixtures.h"
#include "vehicle/pospacket.h"

namespace {

struct Sent final : NullNetwork {
  std::vector<std::vector<uint8_t>> packets;
  void SendPositionPacket(const uint8_t* p, int32_t length) override { packets.emplace_back(p, p + length); }
};

class SlotStates : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gRaceState;
    gRaceState = RaceState{};
    for (int i = 0; i < 2; ++i) {
      cars_[i] = carfix::LoadKitCar(i);
      ASSERT_TRUE(cars_[i]);
      gRaceState.slots[i].car = cars_[i].get();
      gRaceState.slots[i].info.playerId = static_cast<uint8_t>(10 + i);
      gRaceState.slots[i].info.connectionIndex = static_cast<uint8_t>(i * 2);
    }
    gRaceState.slotCount = 2;
    cars_[0]->parked = 0;  // driven here
    cars_[1]->parked = 1;  // remote
    cars_[1]->remoteStateStatus = -1;
    cars_[1]->stepCounter = 500;
    Provider<NetworkProvider>::Install(&net_);
  }
  void TearDown() override {
    Provider<NetworkProvider>::Install(nullptr);
    gRaceState = saved_;
  }

  carfix::KitBodies bodies_;
  std::unique_ptr<Car> cars_[2];
  RaceState saved_;
  Sent net_;
};

TEST_F(SlotStates, StoredPacketIsTakenOnceByTheRemoteCar) {
  cars_[0]->position = {30 * 65536, 40 * 65536, 0};
  RaceSlot& slot = gRaceState.slots[1];
  WritePosPacket(*cars_[0], 500, 11, slot.carStatePacket);
  slot.carStateFrame = 500;
  slot.carStatePending = 1;
  gRaceState.slots[0].carStatePending = 1;  // the local car never takes one
  std::memcpy(gRaceState.slots[0].carStatePacket, slot.carStatePacket, kPosPacketSize);
  const FixedVec3 localBefore = cars_[0]->position;
  cars_[0]->position.x += 65536 * 5;
  ApplyStoredCarStates();
  EXPECT_EQ(slot.carStatePending, 0);
  EXPECT_EQ(gRaceState.slots[0].carStatePending, 0);
  EXPECT_EQ(cars_[1]->remoteStateStatus, 0);
  EXPECT_EQ(cars_[1]->position.x, localBefore.x);
  EXPECT_EQ(cars_[0]->position.x, localBefore.x + 65536 * 5);
  cars_[1]->position = {};
  ApplyStoredCarStates();  // nothing pending: nothing applied again
  EXPECT_EQ(cars_[1]->position.x, 0);
}

TEST_F(SlotStates, SenderFollowsTheSendRuleForOwnCarsOnly) {
  EXPECT_EQ(SendCarPositionPackets(0, 1000, 12), 1);
  ASSERT_EQ(net_.packets.size(), 1u);
  EXPECT_EQ(net_.packets[0][2], 10);  // player id of the slot
  EXPECT_EQ(SendCarPositionPackets(0, 1100, 12), 0);  // steady: every 128 frames
  EXPECT_EQ(SendCarPositionPackets(0, 1128, 12), 1);
  cars_[0]->gearIndex = cars_[0]->gearIndex == 2 ? 3 : 2;
  EXPECT_EQ(SendCarPositionPackets(0, 1135, 12), 0);  // within the minimum interval
  EXPECT_EQ(SendCarPositionPackets(0, 1136, 12), 1);
  EXPECT_EQ(SendCarPositionPackets(2, 5000, 12), 0);  // the other connection's car is remote here
}

}  // namespace
