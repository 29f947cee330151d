// The active host's check of a guest's join record (packet 5) on the kit's
// cars: the car must be known and allowed, and a car with a data block must
// carry the check value that the host's copy of the block gives with the
// guest's check word; a refused guest is cut with leave reason 3.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/report.h"
#include "net/connections.h"
#include "race/sessionpackets.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/racestate.h"
#include "services/session.h"
#include "support/test_support.h"
#include "vehicle/catalogue.h"

namespace {

// Keeps the text of each ShowMessageSystem call in order, so a test can look for the host's
// refusal line.
class RecordingReports : public NullReports {
 public:
  void ShowMessageSystem(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Sets up a host with one guest: client 0 sits on connection 1 and owns the race slot in slot_.
// Apply feeds that guest's join record to the host, and the tests then read the slot, the
// connection and the recorded lines.
class GuestJoinRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    Provider<ReportProvider>::Install(&reports_);
    ResetMultiplayerSession(2, 0);
    gMultiplayerOn = 1;
    gIsHost = 1;
    gAllowedCarMask = 0xFFFFF;
    gConnections[1].id = 7;
    gClientCount = 1;
    gClients[0].active = 1;
    gClients[0].connectionIndex = 1;
    // The tests pass this same word to CarDataCheck, so the value they compute is the one the host
    // expects from this guest.
    gClients[0].udpTestWord = 0x5A17C3u;
    CreateRaceState();
    gGameMode = GameMode::kRaceStopped;
    PlayerInfo info{};
    std::snprintf(info.name, sizeof info.name, "Guest");
    // Must agree with byte 1 of the packet built in Apply, as the connection index 1 must agree
    // with its sender argument.
    info.playerId = 9;
    info.connectionIndex = 1;
    info.kind = 1;
    slot_ = gRaceState.AddSlot(info);
    ASSERT_TRUE(slot_);
  }
  void TearDown() override {
    DestroyRaceState();
    gGameMode = GameMode::kFrontEnd;
    gClients[0] = NetClient{};
    gClientCount = 0;
    gMultiplayerOn = 0;
    gIsHost = 1;
    ResetMultiplayerSession(1, 0);
    // The provider points at the member reports_, so it has to be cleared before the fixture is
    // destroyed.
    Provider<ReportProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    Provider<NetworkProvider>::Install(nullptr);
    cwd_.reset();
  }
  // Packet 5 from the guest's connection for `car` with `check`.
  void Apply(const char* car, uint32_t check) {
    std::vector<uint8_t> p(kJoinRecordBytes, 0);
    p[0] = 5;
    p[1] = 9;
    plat::StoreLe32(p.data() + 4, check);
    // The name takes bytes 12 to 43, cut to 31 characters and a terminator; the check value fills
    // bytes 4 to 7, low byte first.
    std::snprintf(reinterpret_cast<char*>(p.data() + 12), 32, "%s", car);
    PacketProcessors().ProcessSessionPacket(p.data(), static_cast<int32_t>(p.size()), 1);
  }
  bool Said(const std::string& line) const {
    for (const std::string& l : reports_.lines)
      if (l == line) return true;
    return false;
  }

  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  RecordingReports reports_;
  RaceSlot* slot_ = nullptr;
};

TEST_F(GuestJoinRecord, TheCarsCheckValueMustMatchTheHostsCarData) {
  uint32_t good = 0;
  ASSERT_TRUE(CarDataCheck(gCarNames[0], gClients[0].udpTestWord, &good)) << "the kit's car has a data block";
  Apply(gCarNames[0], good);
  EXPECT_STREQ(slot_->body.carName, gCarNames[0]);
  EXPECT_EQ(gConnections[1].state, 0);

  // The accepted record filled the name, so it is emptied here to show whether the refused one
  // writes to it.
  slot_->body.carName[0] = 0;
  // Flipping the lowest bit always gives a different value, while the car stays known and allowed.
  Apply(gCarNames[0], good ^ 1);
  EXPECT_TRUE(Said("Modified car - guest disconnected"));
  EXPECT_EQ(slot_->body.carName[0], 0) << "nothing stored";
  EXPECT_EQ(gConnections[1].state, 3);
  EXPECT_EQ(gClients[0].fatal, 1);
}

TEST_F(GuestJoinRecord, AnUnknownOrDisallowedCarIsRefused) {
  // Clears bit 0, the bit of gCarNames[0], leaving 0xFFFFE.
  gAllowedCarMask = 0xFFFFF & ~1;
  uint32_t good = 0;
  // With the correct check value sent, the refusal can only come from the mask.
  CarDataCheck(gCarNames[0], gClients[0].udpTestWord, &good);
  Apply(gCarNames[0], good);
  EXPECT_TRUE(Said("Unknown car - guest disconnected"));
  EXPECT_EQ(gConnections[1].state, 3);
  // Otherwise the first refusal's identical line would satisfy the next Said.
  reports_.lines.clear();
  Apply("No Such Car", 0);
  EXPECT_TRUE(Said("Unknown car - guest disconnected"));
  EXPECT_EQ(slot_->body.carName[0], 0);
}

}  // namespace
