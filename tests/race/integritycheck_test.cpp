// The host's program check of its guests (packets 61 and 62) on the kit's
// sample data: the host asks each guest once when it applies a state-check
// seed, a fair guest's answer passes, and an answer that was changed, given
// to another nonce or not asked for fails or is ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debuglog.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/integritycheck.h"
#include "race/sessionpackets.h"
#include "race/statecheck.h"
#include "services/session.h"
#include "support/queued_packets.h"
#include "support/recording_reports.h"
#include "support/test_support.h"
#include "vehicle/catalogue.h"

namespace {

using testsupport::PeerStream;
using Packet = std::vector<uint8_t>;

// A host of three connections (Anna 1, Bert 2) on the sample data, all cars
// allowed; everything put back afterwards.
class ProgramCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<testsupport::ScopedCwd>(testsupport::SampleFolder());
    FreeCarDataBlobs();
    Provider<PacketProcessorProvider>::Install(&ProgramPacketProcessors());
    ResetMultiplayerSession(3, 0);
    gMultiplayerOn = 1;
    gIsHost = 1;
    gGameMode = GameMode::kLive;
    gFramesDone = 3000;
    std::strcpy(gConnections[1].name, "Anna");
    std::strcpy(gConnections[2].name, "Bert");
    gConnections[1].id = 1;
    gConnections[2].id = 2;
    savedMask_ = gAllowedCarMask;
    gAllowedCarMask = 0xFFFFF;
  }
  void TearDown() override {
    gAllowedCarMask = savedMask_;
    ResetMultiplayerSession(1, 0);
    gMultiplayerOn = 0;
    gIsHost = 1;
    gGameMode = GameMode::kFrontEnd;
    gFramesDone = 0;
    Provider<PacketProcessorProvider>::Install(nullptr);
    FreeCarDataBlobs();
  }

  static std::vector<Packet> Immediates(PeerStream& stream) {
    std::vector<Packet> out;
    for (const std::vector<uint8_t>& m : stream.Messages())
      if (!m.empty() && m[0] == kMsgImmediate) out.emplace_back(m.begin() + 1, m.end());
    return out;
  }

  // The host applies a seed with both guests on their clients; the
  // challenges each guest got.
  std::vector<Packet> Challenges(int32_t guest) {
    PeerStream anna(0, 1), bert(1, 2);
    const uint8_t seed[8] = {36, 0, 0, 0, 7, 0, 7, 0};
    ProgramPacketProcessors().ProcessSessionPacket(seed, 8, 0);
    std::vector<Packet> annas = Immediates(anna), berts = Immediates(bert);
    return guest == 1 ? annas : berts;
  }

  // A guest's copy answers the challenge; its answer to the host.
  static Packet Answer(const Packet& challenge) {
    gIsHost = 0;
    gOwnConnection = 1;
    Packet answer;
    {
      PeerStream toHost(0, 0);
      EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(challenge.data(), 36, 0), 1);
      for (const Packet& p : Immediates(toHost))
        if (!p.empty() && p[0] == 62) answer = p;
    }
    gIsHost = 1;
    gOwnConnection = 0;
    return answer;
  }

  testsupport::RecordingReports reports_;

 private:
  std::unique_ptr<testsupport::ScopedCwd> cwd_;
  int32_t savedMask_ = 0;
};

TEST_F(ProgramCheck, TheHostAsksEachGuestOnceAndAFairAnswerPasses) {
  const std::vector<Packet> annas = Challenges(1);
  ASSERT_EQ(annas.size(), 1u);
  ASSERT_EQ(annas[0].size(), 36u);
  EXPECT_EQ(annas[0][0], 61);
  EXPECT_EQ(plat::LoadLe32(annas[0].data() + 8), 0xFFFFFu) << "the host's allowed cars";
  EXPECT_EQ(gConnections[2].programCheck, 1) << "Bert was asked too";
  EXPECT_TRUE(Challenges(1).empty()) << "a guest is asked once";

  const Packet answer = Answer(annas[0]);
  ASSERT_EQ(answer.size(), 36u);
  EXPECT_EQ(plat::LoadLe32(answer.data() + 4), plat::LoadLe32(annas[0].data() + 4));
  EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(answer.data(), 36, 1), 1);
  EXPECT_EQ(gConnections[1].programCheck, 2);
  EXPECT_EQ(gConnections[1].state, 0);
  // The same answer again is not asked for.
  EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(answer.data(), 36, 1), 0);
  EXPECT_EQ(gConnections[1].state, 0);
}

TEST_F(ProgramCheck, AChangedOrMisplacedAnswerFails) {
  struct Row {
    const char* what;
    size_t at;         // the answer byte changed
    int32_t from;      // the connection that sends it
    bool fails;        // Anna fails
  };
  const Row rows[] = {
      {"a changed answer", 12, 1, true},
      {"an answer to another nonce", 4, 1, true},
      {"the fair answer from Bert, who was asked another nonce", 0, 2, false},
      {"the fair answer", 0, 1, false},
  };
  for (const Row& row : rows) {
    ResetMultiplayerSession(3, 0);
    std::strcpy(gConnections[1].name, "Anna");
    gConnections[1].id = 1;
    gConnections[2].id = 2;
    reports_.messages.clear();
    const std::vector<Packet> annas = Challenges(1);
    ASSERT_EQ(annas.size(), 1u) << row.what;
    Packet answer = Answer(annas[0]);
    ASSERT_EQ(answer.size(), 36u) << row.what;
    if (row.at) answer[row.at] ^= 1;
    ProgramPacketProcessors().ProcessGamePacket(answer.data(), 36, row.from);
    EXPECT_EQ(gConnections[1].state, row.fails ? kConnectionFailed : 0) << row.what;
    if (row.fails) {
      ASSERT_FALSE(reports_.messages.empty()) << row.what;
      EXPECT_EQ(reports_.messages.back(), "Anna^8 : program check failed") << row.what;
    }
    if (row.from == 2) {
      EXPECT_EQ(gConnections[2].state, kConnectionFailed) << row.what;
    }
  }
}

TEST_F(ProgramCheck, TheAnswerTakesTheNonceTheVersionAndEachCarsData) {
  const uint32_t base = ProgramCheckAnswer(100, 1u);
  EXPECT_NE(ProgramCheckAnswer(101, 1u), base);
  EXPECT_NE(ProgramCheckAnswer(100, 2u), base) << "another car's data";
  EXPECT_NE(ProgramCheckAnswer(100, 3u), base);
  char saved[sizeof gVersionText];
  std::memcpy(saved, gVersionText, sizeof saved);
  std::strcpy(gVersionText, "0.0X00");
  EXPECT_NE(ProgramCheckAnswer(100, 1u), base);
  std::memcpy(gVersionText, saved, sizeof saved);
  // A guest without the first car's data file gives another answer.
  {
    testsupport::TempDir empty;
    testsupport::ScopedCwd there(empty.path());
    FreeCarDataBlobs();
    EXPECT_NE(ProgramCheckAnswer(100, 1u), base);
  }
  FreeCarDataBlobs();
  EXPECT_EQ(ProgramCheckAnswer(100, 1u), base);
}

TEST_F(ProgramCheck, AChallengeCountsOnlyFromTheHost) {
  gIsHost = 0;
  gOwnConnection = 1;
  PeerStream toHost(0, 0);
  uint8_t challenge[36] = {61};
  EXPECT_EQ(ProgramPacketProcessors().ProcessGamePacket(challenge, 36, 2), 0);
  EXPECT_TRUE(Immediates(toHost).empty());
  gIsHost = 1;
  gOwnConnection = 0;
}

}  // namespace
