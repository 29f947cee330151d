// The car cases of the packet processors on a copy alone: exact lengths, who
// may send each type, the checks of the records, and the copy's own ring,
// whose flushed blocks come back through the session processor at the step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/qmeobject.h"
#include "kit/cardefs.h"
#include "kit/meshes.h"
#include "race/gamepackets.h"
#include "net/transport.h"
#include "race/racestate.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/carphys.h"
#include "vehicle/catalogue.h"

namespace {

class CarPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kBodyModelCount; ++i) {
      bodies_.push_back(std::make_unique<QmeObject>(kit::MakeBodyModel(i)));
      gBodyObjects[i] = bodies_.back().get();
    }
    for (int i = 0; i < 2; ++i) {
      const std::vector<uint8_t> image = kit::MakeCarDefinitionImage(i);
      cars_[i].reset(CreateCarFromImage(image.data(), image.size(), gCarCodes[i], 0, nullptr, 0, nullptr));
      ASSERT_TRUE(cars_[i]);
    }
    saved_ = gRaceState;
    gRaceState = RaceState{};
    gRaceState.slotCount = 2;
    RaceSlot& local = gRaceState.slots[0];
    std::strcpy(local.info.name, "Host");
    local.info.playerId = 1;
    local.info.connectionIndex = 0;
    local.car = cars_[0].get();
    cars_[0]->parked = 0;
    RaceSlot& guest = gRaceState.slots[1];
    std::strcpy(guest.info.name, "Guest");
    guest.info.playerId = 2;
    guest.info.connectionIndex = 3;
    guest.car = cars_[1].get();
    cars_[1]->parked = 1;
    Provider<PacketProcessorProvider>::Install(&processors_);
    ResetMultiplayerSession(1, 0);
  }
  void TearDown() override {
    Provider<NetworkProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    ResetMultiplayerSession(1, 0);
    gRaceState = saved_;
    for (int i = 0; i < kBodyModelCount; ++i) gBodyObjects[i] = nullptr;
  }

  std::vector<std::unique_ptr<QmeObject>> bodies_;
  CarCaseProcessors processors_;
  std::unique_ptr<Car> cars_[2];
  RaceState saved_;
};

std::vector<uint8_t> Packet(uint8_t type, uint8_t player, size_t length) {
  std::vector<uint8_t> p(length, 0);
  p[0] = type;
  if (length > 1) p[1] = player;
  return p;
}

TEST_F(CarPackets, EachTypeTakesOnlyItsExactLength) {
  const struct {
    uint8_t type;
    size_t length;
    bool immediate;
  } cases[] = {{2, 56, false}, {57, 8, false}, {79, 4, false}, {80, 24, false}, {59, 132, true}, {68, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    for (size_t length : {c.length - 1, c.length + 1}) {
      std::vector<uint8_t> p = Packet(c.type, 2, length);
      p[2] = 1;  // a reason / action in range
      const int32_t n = static_cast<int32_t>(length);
      EXPECT_EQ(c.immediate ? ProcessGamePacket(p.data(), n, 0) : ProcessSessionPacket(p.data(), n, 0), 0);
    }
  }
}

TEST_F(CarPackets, SenderMustOwnTheCarOrBeTheHost) {
  Car& guestCar = *cars_[1];
  ASSERT_GT(guestCar.contactCount, 0);
  std::vector<uint8_t> impact = Packet(57, 2, 8);
  impact[5] = 40;  // strength
  const int32_t before = guestCar.dentCount;
  EXPECT_EQ(ProcessSessionPacket(impact.data(), 8, 4), 0);  // another guest
  EXPECT_EQ(guestCar.dentCount, before);
  EXPECT_EQ(ProcessSessionPacket(impact.data(), 8, 3), 1);  // the owner
  EXPECT_EQ(ProcessSessionPacket(impact.data(), 8, 0), 1);  // the host
  EXPECT_EQ(guestCar.dentCount, before + 2);
  impact[4] = static_cast<uint8_t>(guestCar.contactCount);  // contact index past the list
  EXPECT_EQ(ProcessSessionPacket(impact.data(), 8, 0), 0);
  EXPECT_EQ(guestCar.dentCount, before + 2);
  // The local car takes no impact from a packet.
  std::vector<uint8_t> own = Packet(57, 1, 8);
  EXPECT_EQ(ProcessSessionPacket(own.data(), 8, 0), 0);

  // Only the host sends 59, 68, 79 and the granted 80.
  std::vector<uint8_t> refusal = Packet(79, 2, 4);
  refusal[2] = 1;
  EXPECT_EQ(ProcessSessionPacket(refusal.data(), 4, 3), 0);
  EXPECT_EQ(ProcessSessionPacket(refusal.data(), 4, 0), 1);
  std::vector<uint8_t> granted = Packet(80, 2, 24);
  EXPECT_EQ(ProcessSessionPacket(granted.data(), 24, 3), 0);
  std::vector<uint8_t> block = Packet(59, 0, 132);
  EXPECT_EQ(ProcessGamePacket(block.data(), 132, 3), 0);
  EXPECT_EQ(ProcessGamePacket(block.data(), 132, 0), 1);
  std::vector<uint8_t> notice = Packet(68, 1, 4);
  EXPECT_EQ(ProcessGamePacket(notice.data(), 4, 3), 0);
}

TEST_F(CarPackets, RecordIndicesAreChecked) {
  std::vector<uint8_t> block = Packet(59, 25, 132);  // slots 25..32
  EXPECT_EQ(ProcessGamePacket(block.data(), 132, 0), 0);
  block[1] = 24;
  EXPECT_EQ(ProcessGamePacket(block.data(), 132, 0), 1);

  std::vector<uint8_t> notice = Packet(68, 1, 4);
  notice[2] = 4;  // no such action
  EXPECT_EQ(ProcessGamePacket(notice.data(), 4, 0), 0);
  notice[2] = 0;
  notice[3] = 7;  // no such cause
  EXPECT_EQ(ProcessGamePacket(notice.data(), 4, 0), 0);
  notice[3] = 2;
  EXPECT_EQ(ProcessGamePacket(notice.data(), 4, 0), 1);
  EXPECT_EQ(std::memcmp(cars_[0]->race.wrongWayDisplay, notice.data(), 4), 0);

  std::vector<uint8_t> refusal = Packet(79, 2, 4);
  for (uint8_t reason : {0, 4}) {
    refusal[2] = reason;
    EXPECT_EQ(ProcessSessionPacket(refusal.data(), 4, 0), 0);
  }
}

// One frame of single play: the flush of what the last step queued, then
// the step that applies it.
void SinglePlayFrame() {
  ++gSessionFrame;
  if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
  MultiplayerStep();
}

TEST_F(CarPackets, QueuedPacketsComeBackAtTheNextStep) {
  SinglePlayFrame();
  Car& guestCar = *cars_[1];
  const int32_t before = guestCar.dentCount;
  std::vector<uint8_t> impact = Packet(57, 2, 8);
  impact[5] = 10;
  QueueGamePacket(impact.data(), 8);
  EXPECT_EQ(gOutgoingUsed, kFrameBlockHead + 9);
  FlushGamePackets(0);
  EXPECT_EQ(guestCar.dentCount, before);  // waits for its step
  EXPECT_EQ(gOutgoingUsed, kFrameBlockHead);
  MultiplayerStep();
  EXPECT_EQ(guestCar.dentCount, before + 1);

  // A packet that would take the block past 253 bytes sends it first: the
  // two blocks take two steps.
  std::vector<uint8_t> filler = Packet(200, 0, 60);
  for (int i = 0; i < 4; ++i) QueueGamePacket(filler.data(), 60);
  EXPECT_EQ(gOutgoingUsed, 6 + 4 * 61);
  QueueGamePacket(impact.data(), 8);
  EXPECT_EQ(gOutgoingUsed, 6 + 9);
  FlushGamePackets(0);
  MultiplayerStep();
  EXPECT_EQ(guestCar.dentCount, before + 1);
  MultiplayerStep();
  EXPECT_EQ(guestCar.dentCount, before + 2);
}

TEST_F(CarPackets, ResetRequestWithoutResetsAllowedDoesNothing) {
  const uint32_t saved = gHostOptions;
  gHostOptions = 0;
  uint8_t request[24];
  cars_[0]->FillResetRequest(request, 1);
  SendToHost(request, 24);
  EXPECT_EQ(gOutgoingUsed, kFrameBlockHead);
  std::vector<uint8_t> foreign = Packet(80, 1, 24);
  EXPECT_EQ(ProcessGamePacket(foreign.data(), 24, 3), 0);  // not the car's owner
  gHostOptions = saved;
}

}  // namespace
