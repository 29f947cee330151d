// The game-packet catalogue: the length table, the bytes the builders write,
// the gate's refusals and who may send what.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "net/catalogue.h"
#include "support/packet_bytes.h"
#include "base/report.h"
#include "net/connections.h"
#include "net/transport.h"
#include "net/network.h"

namespace {

using testsupport::Bytes;
using testsupport::Packet;
using testsupport::Put32;

// Spells out the whole table a second time, so a changed length in the catalogue fails here. A
// type with zeros throughout, such as 16, 51 or 82, must count as unused.
TEST(PacketCatalogue, LengthsAndChannelsOfEveryType) {
  // type, stream bytes, immediate range, initial-state bytes (0: not on it).
  struct Row {
    // s is the one exact length on the stream, imin and imax bound the immediate length, and j is
    // the length in the initial state. Type 1 is immediate from 8 to 100 bytes; type 46 may travel
    // in all three ways.
    int type, s, imin, imax, j;
  };
  constexpr int X = 252;  // an Exolink relay carries its own size
  const Row rows[] = {
      {0, 0, 0, 0, 0},      {1, 0, 8, 100, 0},    {2, 56, 0, 0, 56},    {3, 0, 68, 68, 0},    {4, 68, 0, 0, 68},
      {5, 212, 0, 0, 212},  {6, 36, 0, 0, 0},     {7, 0, 0, 0, 60},     {8, 4, 0, 0, 0},      {9, 4, 0, 0, 0},
      {10, 36, 36, 36, 0},  {11, 4, 0, 0, 0},     {12, 4, 0, 0, 0},     {13, 4, 0, 0, 0},     {14, 4, 0, 0, 0},
      {15, 36, 0, 0, 0},    {16, 0, 0, 0, 0},     {17, 4, 0, 0, 0},     {18, 4, 0, 0, 0},     {19, 0, 0, 0, 72},
      {20, 60, 0, 0, 0},    {21, 0, 4, 4, 0},     {22, 0, 4, 4, 0},     {23, 4, 4, 4, 0},     {24, 0, 36, 36, 0},
      {25, 0, 4, 4, 0},     {26, 4, 0, 0, 0},     {27, 4, 0, 0, 0},     {28, 4, 0, 0, 0},     {29, 4, 0, 0, 0},
      {30, 4, 0, 0, 0},     {31, 4, 0, 0, 0},     {32, 4, 0, 0, 0},     {33, 4, 0, 0, 0},     {34, 0, 12, 12, 0},
      {35, 4, 0, 0, 0},     {36, 8, 0, 0, 0},     {37, 0, 56, 56, 0},   {38, 8, 0, 0, 0},     {39, 12, 0, 0, 0},
      {40, 12, 0, 0, 0},    {41, 0, 4, 4, 0},     {42, 4, 4, X, 0},     {43, 0, 68, 68, 0},   {44, 0, 4, 4, 0},
      {45, 12, 4, X, 0},    {46, 132, 4, X, 132}, {47, 20, 4, X, 0},    {48, 0, 4, 4, 0},     {49, 0, 0, 0, 88},
      {50, 4, 0, 0, 0},     {51, 0, 0, 0, 0},     {52, 4, 0, 0, 0},     {53, 8, 0, 0, 0},     {54, 8, 0, 0, 0},
      {55, 24, 0, 0, 0},    {56, 8, 0, 0, 0},     {57, 8, 0, 0, 0},     {58, 0, 0, 0, 68},    {59, 0, 132, 132, 132},
      {60, 4, 0, 0, 0},     {61, 0, 36, 36, 0},   {62, 0, 36, 36, 0},   {63, 4, 0, 0, 0},     {64, 4, 0, 0, 0},
      {65, 0, 24, 24, 0},   {66, 4, 0, 0, 0},     {67, 124, 0, 0, 0},   {68, 0, 4, 4, 0},     {69, 16, 0, 0, 0},
      {70, 4, 0, 0, 0},     {71, 4, 0, 0, 0},     {72, 4, 0, 0, 0},     {73, 68, 0, 0, 0},    {74, 20, 0, 0, 0},
      {75, 12, 0, 0, 0},    {76, 8, 0, 0, 0},     {77, 4, 0, 0, 0},     {78, 60, 0, 0, 0},    {79, 4, 0, 0, 0},
      {80, 24, 24, 24, 0},  {81, 4, 0, 0, 0},     {82, 0, 0, 0, 0},     {83, 0, 4, 4, 0},     {84, 0, 12, 12, 0},
      {85, 52, 0, 0, 0},    {86, 4, 0, 0, 0},
  };
  // Each row is looked up by its own type number, so this size check is what shows that no type
  // was left out.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kPacketTypeCount));
  for (const Row& r : rows) {
    const PacketSpec& s = PacketSpecOf(r.type);
    EXPECT_EQ(s.streamBytes, r.s) << r.type;
    EXPECT_EQ(s.immMin, r.imin) << r.type;
    EXPECT_EQ(s.immMax, r.imax) << r.type;
    EXPECT_EQ(s.initialBytes, r.j) << r.type;
    EXPECT_EQ(PacketTypeUsed(r.type), r.s || r.imin || r.j) << r.type;
    // Fixed lengths and lower bounds must be whole 4-byte words.
    for (int n : {r.s, r.imin, r.j}) EXPECT_EQ(n % 4, 0) << r.type;
  }
  // The table runs from 0 to 86, so these two lie just outside either end and must be answered
  // without reading beyond it.
  EXPECT_FALSE(PacketTypeUsed(87));
  EXPECT_FALSE(PacketTypeUsed(-1));
}

TEST(PacketCatalogue, ChatLineLengths) {
  uint8_t out[kChatMax];
  // Four head bytes, three letters and the NUL make exactly 8, so no padding is added. The second
  // byte repeats the packet's length.
  ASSERT_EQ(BuildChatLine("abc", out), 8);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 8, 0, 0, 'a', 'b', 'c', 0}));
  ASSERT_EQ(BuildChatLine("abcd", out), 12);  // text + NUL + head need 9
  EXPECT_EQ(out[11], 0);

  const std::string longest(95, 'x');
  // 95 characters are the most that fit: 4 + 95 + 1 = 100, the upper bound of the type.
  ASSERT_EQ(BuildChatLine(longest.c_str(), out), 100);
  // Packet fills the rest with zeros, so the last byte of the expected line is already the NUL.
  Bytes golden = Packet({1, 100}, 100);
  std::memset(golden.data() + 4, 'x', 95);
  EXPECT_EQ(Bytes(out, out + 100), golden);
  ChatPacket chat;
  ASSERT_TRUE(ReadChatLine(out, 100, chat));
  EXPECT_EQ(std::string(chat.text), longest);

  // 96 characters would need 104 bytes: not built, and dropped on arrival.
  EXPECT_EQ(BuildChatLine(std::string(96, 'x').c_str(), out), 0);
  // The length byte agrees with the size and the last byte is zero, so the size limit alone
  // refuses this line.
  Bytes tooLong = Packet({1, 104}, 104);
  EXPECT_FALSE(ChatLineWellFormed(tooLong.data(), 104));
  // A length byte that disagrees, or no NUL at the end.
  Bytes line = Packet({1, 12, 0, 0, 'h', 'i'}, 12);
  EXPECT_TRUE(ChatLineWellFormed(line.data(), 12));
  line[1] = 8;
  EXPECT_FALSE(ChatLineWellFormed(line.data(), 12));
  // The right length goes back in first, so the missing NUL is the sole fault in the next check.
  line[1] = 12;
  line[11] = 'z';
  EXPECT_FALSE(ChatLineWellFormed(line.data(), 12));
}

TEST(PacketCatalogue, SessionPacketBytes) {
  SessionSettingsPacket settings{};
  settings.connectionId = 9;
  settings.startDelay = 5;
  settings.qualifyMinutes = 10;
  settings.raceLength = 3;
  settings.wind = 2;
  settings.sessionKind = 1;
  settings.positionRate = 6;
  settings.frameDelay = 50;
  settings.admin = 1;
  settings.resultsResendFrame = 0x0A0B0C0D;
  settings.handicaps[0] = 30;
  // Setting the first and last handicap pins both ends of the array: it starts at byte 16, so
  // entry 55 falls on byte 71, the last of the packet.
  settings.handicaps[55] = 7;
  uint8_t s19[72];
  ASSERT_EQ(BuildSessionSettings(settings, s19), 72);
  Bytes g19 = Packet({19, 9, 5, 10, 3, 2, 1, 6, 50, 1, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 30}, 72);
  g19[71] = 7;
  EXPECT_EQ(Bytes(s19, s19 + 72), g19);

  uint8_t s36[8];
  ASSERT_EQ(BuildStateCheckSeed(100, s36), 8);  // 100 * 25 + 6 = 2506 = 0x09CA
  // The seed 0x09CA is expected twice, low byte first, after four head bytes.
  EXPECT_EQ(Bytes(s36, s36 + 8), (Bytes{36, 0, 0, 0, 0xCA, 0x09, 0xCA, 0x09}));

  const uint32_t wind[2] = {0x11223344, 5};
  uint8_t s40[12];
  ASSERT_EQ(BuildRaceConditions(0xBEEF, wind, s40), 12);
  // The 16-bit value sits in bytes 2 and 3 and the two wind words follow from byte 4, each low
  // byte first.
  EXPECT_EQ(Bytes(s40, s40 + 12), (Bytes{40, 0, 0xEF, 0xBE, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0}));

  uint8_t s42[4];
  const struct {
    int asked, sent;
  } rates[] = {{1, 3}, {6, 6}, {200, 12}};
  // A rate out of range is moved to the nearest bound instead of being refused: 1 is sent as 3,
  // 200 as 12, and 6 stays.
  for (const auto& r : rates) {
    BuildPacketRate(r.asked, s42);
    EXPECT_EQ(Bytes(s42, s42 + 4), (Bytes{42, static_cast<uint8_t>(r.sent), 0, 0})) << r.asked;
  }

  VotesPacket votes{};
  votes.gameVotes = 1;
  votes.passedKind = 2;
  votes.countdown = 4;
  votes.marks[0] = 2;
  // The marks start at byte 4, so mark 47 is byte 51 and ends the packet.
  votes.marks[47] = 1;
  uint8_t s85[52];
  ASSERT_EQ(BuildVotes(votes, s85), 52);
  Bytes g85 = Packet({85, 1, 2, 4, 2}, 52);
  g85[51] = 1;
  EXPECT_EQ(Bytes(s85, s85 + 52), g85);
}

TEST(PacketCatalogue, RaceRecordBytes) {
  uint8_t objects[3 * 8];
  for (int i = 0; i < 24; ++i) objects[i] = static_cast<uint8_t>(i + 1);
  uint8_t s46[132];
  // Records take 8 bytes each after a 4-byte head, and the packet is 132 bytes long however many
  // are used: three fill bytes 4 to 27 and the rest stays zero.
  ASSERT_EQ(BuildLayoutBlock(objects, 3, true, s46), 132);
  Bytes g46 = Packet({46, 3, 1}, 132);
  for (int i = 0; i < 24; ++i) g46[4 + i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(Bytes(s46, s46 + 132), g46);
  // 4 + 16 * 8 = 132, so a 17th record has no room. The source array holds just three, so the
  // count has to be refused before anything is copied.
  EXPECT_EQ(BuildLayoutBlock(objects, 17, false, s46), 0);

  ResultPacket result{};
  result.last = 1;
  std::strcpy(result.name, "Winner");
  std::strcpy(result.carCode, "KGT");
  // The bytes of the multi-byte numbers all differ, so a swapped field or a wrong byte order
  // changes the packet.
  result.laps = 0x0102;
  result.driverFlags = 0x0304;
  result.resultFlags = 5;
  result.routeFlag = 6;
  result.penaltySeconds = 0x0708;
  result.raceTime = 0x090A0B0C;
  result.bestLap = 0x0D0E0F10;
  result.playerId = 17;
  result.gridPlace = 2;
  result.handicapMass = 30;
  result.handicapRestriction = 20;
  result.masterId = 0x11121314;
  std::strcpy(result.userName, "user");
  uint8_t s49[88];
  ASSERT_EQ(BuildResult(result, s49), 88);
  Bytes g49 = Packet({49, 1}, 88);
  std::memcpy(g49.data() + 4, "Winner", 6);
  std::memcpy(g49.data() + 36, "KGT", 3);
  // These 24 bytes run from laps at offset 40 up to the user name at 64. Laps 0x0102 is expected
  // as 02 01.
  const uint8_t mid[] = {0x02, 0x01, 0x04, 0x03, 5, 6, 0x08, 0x07, 0x0C, 0x0B, 0x0A, 0x09,
                         0x10, 0x0F, 0x0E, 0x0D, 17, 2, 30, 20, 0x14, 0x13, 0x12, 0x11};
  std::memcpy(g49.data() + 40, mid, sizeof mid);
  std::memcpy(g49.data() + 64, "user", 4);
  EXPECT_EQ(Bytes(s49, s49 + 88), g49);
  ResultPacket back;
  ASSERT_TRUE(ReadResult(s49, 88, back));
  EXPECT_EQ(back.raceTime, result.raceTime);
  EXPECT_STREQ(back.userName, "user");

  RaceProgressRecord records[8] = {};
  // The fields add up to 16 bytes: four single bytes, a 16-bit number, two more bytes and two
  // 32-bit numbers. Eight such records and the head make 132.
  records[0] = {1, 2, 3, 4, 0x0506, {7, 8}, 0x090A0B0C, 0x0D0E0F10};
  uint8_t s59[132];
  ASSERT_EQ(BuildResync(8, records, s59), 132);
  Bytes g59 = Packet({59, 8, 0, 0, 1, 2, 3, 4, 0x06, 0x05, 7, 8, 0x0C, 0x0B, 0x0A, 0x09, 0x10, 0x0F, 0x0E, 0x0D}, 132);
  EXPECT_EQ(Bytes(s59, s59 + 132), g59);
  // The first argument is the starting index written into byte 1. 8 is accepted and 4 is not; the
  // gate likewise rejects a resync from index 4.
  EXPECT_EQ(BuildResync(4, records, s59), 0);
}

TEST(PacketCatalogue, DecodingEndsTextsInsideTheirFields) {
  Bytes message = Packet({43}, 68);
  // Fills the text to the very end with no NUL. Decoding must put one in byte 67, at the cost of
  // the last letter, and leave byte 66 alone.
  std::memset(message.data() + 4, 'a', 64);
  DecodedPacket d;
  ASSERT_TRUE(DecodeGamePacket(message.data(), 68, d));
  EXPECT_EQ(d.bytes[67], 0);
  EXPECT_EQ(d.bytes[66], 'a');

  Bytes connection = Packet({20, 4, 1}, 60);
  // The fill covers two adjoining fields of 32 and 24 bytes, so each must get its own NUL: 31 and
  // 23 characters remain. Otherwise the nickname would run on into the user name.
  std::memset(connection.data() + 4, 'n', 56);
  ConnectionPacket c;
  ASSERT_TRUE(ReadConnectionRecord(connection.data(), 60, c));
  EXPECT_EQ(std::strlen(c.nickname), 31u);
  EXPECT_EQ(std::strlen(c.userName), 23u);
  // Type 20 takes exactly 60 bytes, so 56 must be refused even though the type is known.
  EXPECT_FALSE(DecodeGamePacket(connection.data(), 56, d));
}

// A network that records the connections the gate rejects.
// The gate's rejections as their message lines name them: the type and the
// connection whose client is cut.
class RejectionLines : public NullReports {
 public:
  void ShowMessage(const char* text, uint32_t) override {
    int type = 0, connection = 0;
    // The text names the type first, but the pair is stored as connection, then type. Lines of
    // another form match fewer than two numbers and are ignored.
    if (std::sscanf(text, "Invalid (%d) - rejecting (%d)", &type, &connection) == 2)
      rejected.push_back({connection, type});
  }
  std::vector<std::pair<int32_t, int32_t>> rejected;
};

// The participants the gate asks about: player id 1 on the host, 5 on
// connection 3, 6 on connection 4.
class ThreeOwners : public NullPacketProcessors {
 public:
  // -1 stands for a player nobody owns; the gate drops packets about such a player instead of
  // rejecting the sender.
  int32_t PlayerConnection(int32_t playerId) override {
    return playerId == 1 ? 0 : playerId == 5 ? 3 : playerId == 6 ? 4 : -1;
  }
};

class PacketGate : public ::testing::Test {
 protected:
  void SetUp() override {
    Provider<PacketProcessorProvider>::Install(&owners_);
    for (auto& c : gConnections) c.admin = 0;
    // Connection 2 is the one administrator, which lets the sender tests send the same packet from
    // 2 and from 3 and expect different verdicts.
    gConnections[2].admin = 1;
    savedHost_ = gIsHost;
    savedCount_ = gConnectionCount;
    gIsHost = 1;
    // Connections 0 to 4 exist, so 3 and 4 are ordinary guests and 7, used further down, is
    // missing.
    gConnectionCount = 5;
    Provider<ReportProvider>::Install(&net_);
    // A client for each of the five connections, for the rejection to cut.
    gClientCount = 5;
    for (int32_t i = 0; i < 5; ++i) gClients[i].connectionIndex = static_cast<uint8_t>(i);
  }
  void TearDown() override {
    // The providers hold pointers to members of this fixture, so they are taken out here, before
    // those members are destroyed.
    Provider<ReportProvider>::Install(nullptr);
    Provider<PacketProcessorProvider>::Install(nullptr);
    for (int32_t i = 0; i < 5; ++i) gClients[i] = NetClient{};
    gClientCount = 0;
    gIsHost = savedHost_;
    gConnectionCount = savedCount_;
    gConnections[2].admin = 0;
  }

  RejectionLines net_;
  ThreeOwners owners_;
  int32_t savedHost_ = 0;
  int32_t savedCount_ = 0;
};

TEST_F(PacketGate, MalformedStreamPacketsRejectTheirOrigin) {
  // The limits follow from the lengths: a 36-byte start order has room for 32 entries after its
  // head, so 33 is refused, and a 132-byte layout block has room for 16 records.
  const struct {
    Bytes packet;
    const char* why;
  } cases[] = {
      {Packet({0}, 4), "type 0"},
      {Packet({16}, 4), "unused"},
      {Packet({51}, 4), "unused"},
      {Packet({82}, 4), "unused"},
      {Packet({87}, 4), "outside the table"},
      {Packet({7}, 60), "initial state only"},
      {Packet({19}, 72), "initial state only"},
      {Packet({49}, 88), "initial state only"},
      {Packet({58}, 68), "initial state only"},
      {Packet({22}, 4), "immediate only"},
      {Packet({2, 5}, 52), "short"},
      {Packet({8, 5}, 8), "long"},
      {Packet({15, 33}, 36), "33 in the start order"},
      {Packet({46, 17}, 132), "17 layout records"},
      {Packet({46, 0, 1}, 132), "a layout block without records"},
  };
  for (const auto& c : cases) {
    net_.rejected.clear();
    // The verdict alone is not enough: a rejection must also report exactly one line, naming
    // connection 3 and the packet's type.
    EXPECT_EQ(GateStreamPacket(c.packet.data(), static_cast<int32_t>(c.packet.size()), 3), kGateReject) << c.why;
    ASSERT_EQ(net_.rejected.size(), 1u) << c.why;
    EXPECT_EQ(net_.rejected[0], std::make_pair(3, static_cast<int32_t>(c.packet[0]))) << c.why;
  }
  // The same length check on a guest: every copy rejects alike.
  gIsHost = 0;
  net_.rejected.clear();
  EXPECT_EQ(GateStreamPacket(Packet({2, 5}, 52).data(), 52, 3), kGateReject);
  EXPECT_EQ(net_.rejected.size(), 1u);
}

TEST_F(PacketGate, ImmediatePacketsOnTheHost) {
  Bytes join = Packet({3}, 68);
  join[36] = 3;
  // 23 letters from byte 4 leave byte 27 as the NUL of a 24-byte field, so this request passes.
  // Filling byte 27 afterwards makes the same packet one to reject.
  std::memset(join.data() + 4, 'n', 23);
  EXPECT_EQ(GateImmediatePacket(join.data(), 68, 3), kGatePass);
  join[27] = 'n';  // the name runs on
  const Bytes track = Packet({10, 1, 0, 0, 'B', 'L'}, 36);
  Bytes trackOpen = track;
  // Byte 35 is the last of the track name, so a letter there leaves the field without an end.
  trackOpen[35] = 'x';
  const struct {
    Bytes packet;
    GateVerdict verdict;
    const char* why;
  } cases[] = {
      {join, kGateReject, "join request name without NUL"},
      {Packet({3}, 64), kGateReject, "short join request"},
      {track, kGatePass, "track request"},
      {trackOpen, kGateReject, "track name without NUL"},
      {Packet({21, 1, 4}, 8), kGateReject, "vote of 8 bytes"},
      {Packet({25}, 8), kGateReject, "bye of 8 bytes"},
      {Packet({59, 4}, 132), kGateReject, "resync from index 4"},
      {Packet({80, 5}, 20), kGateReject, "short reset request"},
      {Packet({83, 4}, 8), kGateReject, "admin ban of 8 bytes"},
      {Packet({1, 12, 0, 0, 'h', 'i'}, 8), kGateDrop, "chat line longer than its packet"},
      {Packet({44}, 8), kGateDrop, "loose length: ignored"},
      {Packet({36}, 8), kGateDrop, "not an immediate type"},
      {Packet({0}, 4), kGateDrop, "type 0: ignored"},
  };
  for (const auto& c : cases) {
    net_.rejected.clear();
    EXPECT_EQ(GateImmediatePacket(c.packet.data(), static_cast<int32_t>(c.packet.size()), 3), c.verdict) << c.why;
    // A reject must produce one report and a drop none, so harmless oddities such as a chat line
    // with a wrong length byte do not cost the guest its connection.
    EXPECT_EQ(net_.rejected.size(), c.verdict == kGateReject ? 1u : 0u) << c.why;
  }
  // A guest drops what the host would reject.
  gIsHost = 0;
  net_.rejected.clear();
  // The same packet is rejected on the host in the table above.
  EXPECT_EQ(GateImmediatePacket(Packet({59, 4}, 132).data(), 132, 0), kGateDrop);
  EXPECT_TRUE(net_.rejected.empty());
}

TEST_F(PacketGate, SenderClasses) {
  // Player 1 belongs to the host (0), 5 to connection 3, 6 to connection 4;
  // connection 2 is an administrator.
  const struct {
    Bytes packet;
    // Picks the gate, and for some types the channel decides: connection 3 may send type 10 as an
    // immediate packet, which asks for a track, but not on the stream, where it is the change
    // itself.
    bool stream;
    int origin;
    // For packets about a player, ownership decides. Type 57 for player 5 passes from connection
    // 3, which owns it, and is rejected from 4; for player 9, whom nobody owns, it is dropped.
    GateVerdict verdict;
  } cases[] = {
      {Packet({12, 20}, 4), true, 0, kGatePass},      // host only
      {Packet({12, 20}, 4), true, 3, kGateReject},
      {Packet({63, 3}, 4), true, 3, kGateReject},
      {Packet({10, 1}, 36), true, 3, kGateReject},    // the track change itself
      {Packet({10, 1}, 36), false, 3, kGatePass},     // asking for it
      {Packet({23}, 4), true, 3, kGateReject},
      {Packet({23}, 4), false, 3, kGatePass},
      {Packet({15, 2}, 36), true, 2, kGatePass},      // admin
      {Packet({15, 2}, 36), true, 3, kGateReject},
      {Packet({11, 1, 5, 6}, 4), true, 3, kGateReject},
      {Packet({11, 1, 5, 6}, 4), true, 2, kGatePass},
      {Packet({11, 0, 5}, 4), true, 3, kGatePass},    // removing its own participant
      {Packet({11, 0, 6}, 4), true, 3, kGateReject},
      {Packet({83, 4, 1}, 4), false, 3, kGateReject},
      {Packet({83, 4, 1}, 4), false, 2, kGatePass},
      {Packet({57, 5}, 8), true, 3, kGatePass},       // owned player id
      {Packet({57, 5}, 8), true, 4, kGateReject},
      {Packet({57, 1}, 8), true, 3, kGateReject},     // the host's player
      {Packet({57, 9}, 8), true, 3, kGateDrop},       // nobody's: ignored
      {Packet({57, 5}, 8), true, 0, kGatePass},       // the host speaks for anyone
      {Packet({80, 5}, 24), false, 3, kGatePass},
      {Packet({80, 5}, 24), true, 3, kGateReject},
      {Packet({17, 0}, 4), true, 4, kGatePass},       // votes
      {Packet({17, 7, 6}, 4), true, 4, kGatePass},    // its own spectate
      {Packet({17, 7, 5}, 4), true, 4, kGateReject},
      {Packet({17, 4}, 4), true, 4, kGateReject},     // pause
      {Packet({66, 6, 1, 3}, 4), true, 4, kGatePass},  // a false-start penalty of its own car
      {Packet({66, 6, 0, 1}, 4), true, 4, kGateReject},  // clearing an administrator's penalty
      {Packet({50, 5, 30, 3}, 4), true, 3, kGatePass},
      {Packet({50, 5, 30, 3}, 4), true, 4, kGateReject},
      {Packet({14, 1}, 4), true, 4, kGatePass},       // for its own connection
      {Packet({21, 1, 4}, 4), false, 3, kGatePass},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<int32_t>(c.packet.size());
    net_.rejected.clear();
    const GateVerdict v = c.stream ? GateStreamPacket(c.packet.data(), n, c.origin)
                                   : GateImmediatePacket(c.packet.data(), n, c.origin);
    // Several rows share a type, so the message adds the second byte and the origin to tell them
    // apart.
    EXPECT_EQ(v, c.verdict) << int(c.packet[0]) << "/" << int(c.packet[1]) << " from " << c.origin;
    EXPECT_EQ(net_.rejected.size(), v == kGateReject ? 1u : 0u);
  }

  // Player records: 3 and 4 name the connection at offset 36.
  Bytes info = Packet({3}, 68);
  info[36] = 4;
  EXPECT_FALSE(SenderAllowed(info.data(), 68, 3, false));
  info[36] = 3;
  EXPECT_TRUE(SenderAllowed(info.data(), 68, 3, false));
  info[0] = 4;
  // In type 4, byte 41 holds the player id. Both bytes must fit the sender: connection 3 with
  // player 5 is allowed, connection 3 with player 6 is not.
  info[41] = 5;
  EXPECT_TRUE(SenderAllowed(info.data(), 68, 3, true));
  info[41] = 6;  // another connection's player
  EXPECT_FALSE(SenderAllowed(info.data(), 68, 3, true));
  // The host may speak for anyone, but the record must still name an existing connection, and 7 is
  // beyond the five set up.
  info[36] = 7;  // the host names a connection it does not have
  EXPECT_FALSE(SenderAllowed(info.data(), 68, 0, true));
  // A record cut short is no sender's: the check reads no byte past it.
  EXPECT_FALSE(SenderAllowed(Packet({3}, 4).data(), 4, 0, false));

  // Guests drop a refused sender's packet and cut nobody.
  gIsHost = 0;
  net_.rejected.clear();
  // On a guest a refused sender differs from a malformed packet: the first is dropped, while the
  // second is still rejected, as the malformed-packet test shows.
  EXPECT_EQ(GateStreamPacket(Packet({12, 20}, 4).data(), 4, 3), kGateDrop);
  EXPECT_TRUE(net_.rejected.empty());
}

// Keeps each message whole, unlike RejectionLines, because here the exact wording is compared.
class RecordingReports : public NullReports {
 public:
  void ShowMessage(const char* text, uint32_t) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

TEST_F(PacketGate, RejectionWithoutATransportIsReported) {
  RecordingReports reports;
  Provider<ReportProvider>::Install(&reports);
  // The client records stay filled, but a count of zero hides them, so connection 3 can no longer
  // be found and there is nobody to cut.
  gClientCount = 0;
  ASSERT_EQ(FindClientById(3), -1);
  // The arguments are the connection, then the type; the expected line shows the type, 12.
  ValidatePacketSender(3, 12);
  std::strcpy(gConnections[3].name, "Guest");
  ReportConnectionOverflow("SIZE", 3);
  // TearDown leaves connection names alone, so the name is cleared here for the tests that follow.
  gConnections[3].name[0] = 0;
  ReportConnectionOverflow("STORE", 99);  // outside the table
  // The recorder is a local that ends with this body, before TearDown runs, so it must be taken
  // out here.
  Provider<ReportProvider>::Install(nullptr);
  EXPECT_EQ(reports.lines,
            (std::vector<std::string>{"Invalid (12) - could not find connection", "SIZE : OVERFLOW - Guest",
                                      "STORE : OVERFLOW - "}));
}

}  // namespace
