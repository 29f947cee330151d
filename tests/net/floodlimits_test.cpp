// The flood limits: the local and the guest's 501 ms clocks, which typed
// lines they limit, command names and classes, the host's buckets per guest
// (also through the transport's receive) and the reason texts a guest shows.
#include "net/floodlimits.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/texts.h"
#include "platform/clock.h"
#include "net/bans.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/packettype.h"
#include "net/rejectreasons.h"
#include "net/transport.h"
#include "services/sound.h"
#include "support/installed.h"

namespace {

class CountedSound final : public testsupport::Installed<SoundProvider, NullSound> {
 public:
  void PlayUiSound(UiSound sound) override {
    if (sound == UiSound::kInvalidKey) ++invalid;
  }
  int invalid = 0;
};

class CountedProcessors final : public testsupport::Installed<PacketProcessorProvider, NullPacketProcessors> {
 public:
  int32_t ProcessGamePacket(const uint8_t* p, int32_t, int32_t c) override {
    types.push_back(p[0]);
    connections.push_back(c);
    return 1;
  }
  std::vector<int32_t> types, connections;
};

class FloodLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {gIsHost, gMultiplayerOn};
    clock_.Advance(10000);  // past any clock an earlier test left
  }
  void TearDown() override {
    gIsHost = saved_.host;
    gMultiplayerOn = saved_.multiplayer;
    ResetMultiplayerSession(1, 0);
  }
  // A host with guest connections 1 (id 7) and 2 (id 8).
  void Host() {
    gIsHost = 1;
    gMultiplayerOn = 1;
    ResetMultiplayerSession(3, 0);
    gConnections[1].id = 7;
    gConnections[2].id = 8;
  }

  struct {
    int32_t host, multiplayer;
  } saved_{};
  plat::FakeClock clock_{5000};
  CountedSound sound_;
};

TEST_F(FloodLimits, TheLocalClockTakesOneLinePer501Ms) {
  EXPECT_TRUE(CommandFloodCheck());
  clock_.Advance(500);
  EXPECT_FALSE(CommandFloodCheck());
  EXPECT_EQ(sound_.invalid, 1);
  clock_.Advance(1);  // 501 ms after the accepted one; the refusal did not move the clock
  EXPECT_TRUE(CommandFloodCheck());
  EXPECT_EQ(sound_.invalid, 1);
}

TEST_F(FloodLimits, AGuestsLinesHaveTheirOwnClockAndTheHostNone) {
  gIsHost = 1;
  EXPECT_TRUE(GuestLineFloodCheck());
  EXPECT_TRUE(GuestLineFloodCheck());
  gIsHost = 0;
  ASSERT_TRUE(CommandFloodCheck());
  EXPECT_TRUE(GuestLineFloodCheck());  // the local clock's line does not count here
  clock_.Advance(500);
  EXPECT_FALSE(GuestLineFloodCheck());
  EXPECT_EQ(sound_.invalid, 1);
  clock_.Advance(1);
  EXPECT_TRUE(GuestLineFloodCheck());
}

TEST_F(FloodLimits, TypedLinesAreLimitedByTheirKind) {
  const struct {
    const char* line;
    bool exempt;
    bool passes;  // 100 ms after an accepted line
  } cases[] = {
      {"hello", false, false},    {"hello", true, true},      {"/me waves", false, false},
      {"/ME waves", true, true},  {"/find Pilot", false, false}, {"/find Pilot", true, false},
      {"/ws x", false, false},    {"/laps=5", false, true},   {"/unknowncommand", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.exempt ? " exempt" : ""));
    clock_.Advance(1000);
    ASSERT_TRUE(CommandFloodCheck());
    clock_.Advance(100);
    EXPECT_EQ(TypedLineFloodCheck(c.line, c.exempt), c.passes);
    clock_.Advance(1000);
    EXPECT_TRUE(TypedLineFloodCheck(c.line, c.exempt));
  }
}

TEST_F(FloodLimits, ACommandNameEndsAtEqualsBlankOrItsLimit) {
  const struct {
    const char* line;
    const char* name;
    const char* rest;
  } cases[] = {
      {"/laps=5", "laps", "5"},
      {"/laps   5", "laps", "5"},
      {"/laps", "laps", ""},
      {"/", "", ""},
      {"/abcdefghijklmnopqrst", "abcdefghijklmno", "qrst"},  // the 16th letter goes as if it ended the name
      {"/abcdefghijklmno", "abcdefghijklmno", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    char name[kCommandNameLimit];
    std::memset(name, 'x', sizeof name);
    const char* rest = SplitCommandName(kCommandNameLimit, name, c.line);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(rest, c.rest);
    EXPECT_TRUE(rest >= c.line && rest <= c.line + std::strlen(c.line));
  }
}

TEST_F(FloodLimits, CommandClassesIgnoreCase) {
  const struct {
    const char* name;
    int32_t master, setting;
  } cases[] = {{"m", 1, 0},    {"FIND", 2, 0},  {"w", 3, 0},     {"Ws", 4, 0},   {"i", 5, 0},   {"qual", 0, 1},
               {"LAPS", 0, 2}, {"hours", 0, 3}, {"wind", 0, 4},  {"me", 0, 0},   {"", 0, 0},    {"windy", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MasterCommandClass(c.name), c.master);
    EXPECT_EQ(SettingCommandClass(c.name), c.setting);
  }
}

TEST_F(FloodLimits, TheHostsBucketTakesFourAndOneBackPer501Ms) {
  Host();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(HostFloodAllows(1, 1)) << i;
  EXPECT_FALSE(HostFloodAllows(1, 1));
  EXPECT_TRUE(HostFloodAllows(2, 1));                                      // another guest's bucket
  EXPECT_TRUE(HostFloodAllows(1, TypeByte(PacketType::kCarReset)));        // another type's bucket
  EXPECT_TRUE(HostFloodAllows(1, TypeByte(PacketType::kPlayerFlags)));    // a type left alone
  EXPECT_TRUE(HostFloodAllows(0, 1));                                      // the host's own
  clock_.Advance(500);
  EXPECT_FALSE(HostFloodAllows(1, 1));
  clock_.Advance(1);
  EXPECT_TRUE(HostFloodAllows(1, 1));
  EXPECT_FALSE(HostFloodAllows(1, 1));
  EXPECT_EQ(gConnections[1].state, 0);

  gIsHost = 0;  // a guest copy keeps no buckets
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(HostFloodAllows(1, 1));
}

TEST_F(FloodLimits, TenSecondsOfExcessKickAndAPauseForgivesIt) {
  Host();
  // A burst, then a pause that fills the bucket: the excess is forgotten.
  for (int i = 0; i < 5; ++i) HostFloodAllows(1, 1);
  clock_.Advance(4 * 501);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(HostFloodAllows(1, 1));
  // A steady flood from here: dropped, and kicked once 10 s of it have gone.
  uint32_t flooding = 0;
  while (gConnections[1].state == 0 && flooding <= 20000) {
    HostFloodAllows(1, 1);
    clock_.Advance(100);
    flooding += 100;
  }
  EXPECT_EQ(gConnections[1].state, kLeaveKicked);
  EXPECT_GE(flooding, 10000u);
  EXPECT_LE(flooding, 10100u);
  EXPECT_EQ(gConnections[2].state, 0);

  // A ban given meanwhile is not turned into a kick.
  gConnections[2].state = kLeaveBanned;
  for (int i = 0; i < 200; ++i, clock_.Advance(100)) HostFloodAllows(2, 1);
  EXPECT_EQ(gConnections[2].state, kLeaveBanned);
}

TEST_F(FloodLimits, ANewSessionOrANewGuestStartsWithAFullBucket) {
  Host();
  for (int i = 0; i < 6; ++i) HostFloodAllows(1, 1);
  Host();
  EXPECT_TRUE(HostFloodAllows(1, 1));
  gConnections[2].id = 1;
  for (int i = 0; i < 6; ++i) HostFloodAllows(2, 1);
  gConnectionCount = 2;  // connection 2 (id 1) left; the id is given out again
  const int32_t index = AddGuestConnection();
  ASSERT_EQ(index, 2);
  ASSERT_EQ(gConnections[2].id, 1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(HostFloodAllows(index, 1)) << i;
}

TEST_F(FloodLimits, TheHostDropsAFloodersLinesUnrunAndUnforwarded) {
  Host();
  CountedProcessors processors;
  uint8_t chat[kChatMax];
  const int32_t length = BuildChatLine("hi", chat);
  ASSERT_GT(length, 0);
  std::vector<uint8_t> immediate = {kMsgImmediate};
  immediate.insert(immediate.end(), chat, chat + length);
  for (int i = 0; i < 6; ++i) HostReceiveTcp(1, static_cast<int32_t>(immediate.size()), immediate.data());
  EXPECT_EQ(processors.types, (std::vector<int32_t>(4, 1)));

  // A line forwarded to another guest takes from the same bucket.
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  gClients[0] = NetClient{};
  gClients[0].socket = fds[0];
  gClients[0].active = 1;
  gClients[0].connectionIndex = 2;
  gClientCount = 1;
  std::vector<uint8_t> forwarded = {kMsgForwarded, 8, kMsgImmediate};
  forwarded.insert(forwarded.end(), chat, chat + length);
  uint8_t got[256];
  HostReceiveTcp(1, static_cast<int32_t>(forwarded.size()), forwarded.data());
  EXPECT_EQ(::recv(fds[1], got, sizeof got, MSG_DONTWAIT), -1);  // nothing went on
  clock_.Advance(501);
  HostReceiveTcp(1, static_cast<int32_t>(forwarded.size()), forwarded.data());
  EXPECT_GT(::recv(fds[1], got, sizeof got, MSG_DONTWAIT), length);
  EXPECT_EQ(processors.types.size(), 4u);
  CloseNetClient(gClients[0], true);
  gClients[0] = NetClient{};
  gClientCount = 0;
  ::close(fds[1]);
}

TEST(RejectReasons, AReceivedEnglishReasonIsShownInTheReadersLanguage) {
  ResetTexts();
  const std::string language = "3a_racefull Rennen ist voll\n";
  TextsMessages messages;
  ApplyLanguageData(reinterpret_cast<const uint8_t*>(language.data()), language.size(), &messages);
  int32_t found = 0;
  EXPECT_STREQ(RejectReasonIndex("Race is full", &found), "Rennen ist voll");
  EXPECT_EQ(found, 1);
  found = 7;
  const char* other = "race is full";
  EXPECT_EQ(RejectReasonIndex(other, &found), other);  // the text itself, flag untouched
  EXPECT_EQ(found, 7);
  EXPECT_STREQ(TranslateReasonText("Race is full"), "Rennen ist voll");
  EXPECT_STREQ(TranslateReasonText("Host is full"), "Host is full");
  EXPECT_STREQ(TranslateReasonText(""), "");
  ResetTexts();
}

}  // namespace
