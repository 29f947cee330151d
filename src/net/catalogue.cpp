#include "net/catalogue.h"

#include <array>
#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr uint8_t kExolinkMax = kExolinkRelayMax;

constexpr std::array<PacketSpec, kPacketTypeCount> MakeTable() {
  std::array<PacketSpec, kPacketTypeCount> t{};
  auto S = [&t](int type, int bytes, SenderClass sender, int ownerAt = 0) {
    t[type].channels |= kChStream;
    t[type].streamBytes = static_cast<uint8_t>(bytes);
    t[type].streamSender = sender;
    if (ownerAt) t[type].ownerAt = static_cast<uint8_t>(ownerAt);
  };
  auto I = [&t](int type, int lo, int hi, bool strict, SenderClass sender, int ownerAt = 0) {
    t[type].channels |= kChImmediate;
    t[type].immMin = static_cast<uint8_t>(lo);
    t[type].immMax = static_cast<uint8_t>(hi);
    t[type].immStrict = strict ? 1 : 0;
    t[type].immSender = sender;
    if (ownerAt) t[type].ownerAt = static_cast<uint8_t>(ownerAt);
  };
  auto J = [&t](int type, int bytes) {
    t[type].channels |= kChInitial;
    t[type].initialBytes = static_cast<uint8_t>(bytes);
  };
  I(1, kChatMin, kChatMax, false, kSendOwn);
  S(2, 56, kSendOwner, 1), J(2, 56);
  I(3, 68, 68, true, kSendOwner);
  S(4, 68, kSendOwner), J(4, 68);
  S(5, 212, kSendOwner, 1), J(5, 212);
  S(6, 36, kSendOwn);
  J(7, 60);
  S(8, 4, kSendOwner, 1);
  S(9, 4, kSendOwn);
  I(10, 36, 36, true, kSendOwn), S(10, 36, kSendHost);
  S(11, 4, kSendSplit);
  S(12, 4, kSendHost);
  S(13, 4, kSendOwn);
  S(14, 4, kSendOwn);
  S(15, 36, kSendAdmin);
  S(17, 4, kSendSplit);
  S(18, 4, kSendOwn);
  J(19, 72);
  S(20, 60, kSendHost);
  I(21, 4, 4, true, kSendOwn);
  I(22, 4, 4, false, kSendOwn);
  I(23, 4, 4, false, kSendOwn), S(23, 4, kSendHost);
  I(24, 36, 36, false, kSendOwn);
  I(25, 4, 4, true, kSendOwn);
  S(26, 4, kSendOwner, 1);
  // Session settings of the setup screen: the host's, or an administrator's.
  S(27, 4, kSendAdmin);
  S(28, 4, kSendAdmin);
  S(29, 4, kSendAdmin);
  S(30, 4, kSendOwn);
  S(31, 4, kSendOwn);
  S(32, 4, kSendHost);
  S(33, 4, kSendHost);
  I(34, 12, 12, false, kSendHost);
  S(35, 4, kSendOwn);
  S(36, 8, kSendHost);
  I(37, 56, 56, false, kSendHost);
  S(38, 8, kSendOwner, 1);
  S(39, 12, kSendOwner, 1);
  S(40, 12, kSendHost);
  I(41, 4, 4, false, kSendOwn);
  S(42, 4, kSendHost), I(42, 4, kExolinkMax, false, kSendOwn);
  I(43, 68, 68, false, kSendHost);
  I(44, 4, 4, false, kSendOwn);
  S(45, 12, kSendAdmin), I(45, 4, kExolinkMax, false, kSendOwn);
  S(46, 132, kSendAdmin), J(46, 132), I(46, 4, kExolinkMax, false, kSendOwn);
  S(47, 20, kSendOwn), I(47, 4, kExolinkMax, false, kSendOwn);
  I(48, 4, 4, true, kSendOwn);
  J(49, 88);
  S(50, 4, kSendSplit, 1);
  S(52, 4, kSendAdmin);
  S(53, 8, kSendHost);
  S(54, 8, kSendHost);
  S(55, 24, kSendOwner, 1);
  S(56, 8, kSendOwner, 1);
  S(57, 8, kSendOwner, 1);
  J(58, 68);
  I(59, 132, 132, true, kSendHost), J(59, 132);
  S(60, 4, kSendOwner, 1);
  I(61, 36, 36, false, kSendHost);
  I(62, 36, 36, true, kSendOwn);
  S(63, 4, kSendHost);
  S(64, 4, kSendOwn);
  I(65, 24, 24, true, kSendOwn);
  S(66, 4, kSendSplit, 1);
  S(67, 124, kSendOwner, 1);
  I(68, 4, 4, true, kSendHost);
  S(69, 16, kSendOwner, 1);
  S(70, 4, kSendOwner, 1);
  S(71, 4, kSendOwn);
  S(72, 4, kSendHost);
  S(73, 68, kSendHost);
  S(74, 20, kSendOwner, 1);
  S(75, 12, kSendOwner, 1);
  S(76, 8, kSendOwner, 1);
  S(77, 4, kSendOwner, 1);
  S(78, 60, kSendHost);
  S(79, 4, kSendHost);
  S(80, 24, kSendHost), I(80, 24, 24, true, kSendOwner, 1);
  S(81, 4, kSendOwner, 1);
  I(83, 4, 4, true, kSendAdmin);
  I(84, 12, 12, false, kSendHost);
  S(85, 52, kSendHost);
  S(86, 4, kSendHost);
  return t;
}

constexpr std::array<PacketSpec, kPacketTypeCount> kTable = MakeTable();
static_assert(kTable[0].channels == 0 && kTable[16].channels == 0 && kTable[51].channels == 0 &&
              kTable[82].channels == 0);
static_assert(kTable[5].streamBytes == kJoinRecordBytes && kTable[4].streamBytes == kPlayerInfoBytes + 4);
static_assert(kTable[2].streamBytes == kCarStatePacketBytes && kTable[80].streamBytes == kResetRequestPacketBytes &&
              kTable[68].immMin == kWrongWayPacketMin);

constexpr PacketSpec kNoSpec{};

// Text fields ended inside themselves: (type, offset of the field's last byte).
struct TextEnd {
  uint8_t type;
  uint8_t at;
};
constexpr TextEnd kTextEnds[] = {
    {3, 27},  {3, 67},  {4, 27},  {4, 67},  {5, 43},  {6, 27},  {7, 35},
    {7, 59},  {10, 35}, {20, 35}, {20, 59}, {24, 35}, {37, 31}, {37, 55}, {43, 67}, {49, 35},
    {49, 39}, {49, 87}, {55, 23}, {65, 7},  {65, 23}, {73, 67},
};

bool LengthMultipleOfFour(int32_t length) { return length >= 4 && length % 4 == 0; }

// The counts and indices inside a packet of a known length.
bool InnerCountsFit(const uint8_t* p, int32_t length) {
  switch (p[0]) {
    case 15:
      return length == 36 && p[1] <= 32;
    case 46:
      return p[1] <= 16;
    case 59:
      return p[1] % 8 == 0 && p[1] <= 24;
    default:
      return true;
  }
}

void CopyText(char* to, const uint8_t* from, size_t size) {
  std::memcpy(to, from, size);
  to[size - 1] = 0;
}

}  // namespace

const PacketSpec& PacketSpecOf(int32_t type) {
  return type >= 0 && type < kPacketTypeCount ? kTable[static_cast<size_t>(type)] : kNoSpec;
}

bool PacketTypeUsed(int32_t type) { return PacketSpecOf(type).channels != 0; }

bool ChatLineWellFormed(const uint8_t* p, int32_t length) {
  return p && length >= kChatMin && length <= kChatMax && length % 4 == 0 && p[0] == 1 && p[1] == length &&
         p[length - 1] == 0;
}

bool StreamPacketWellFormed(const uint8_t* p, int32_t length) {
  if (!p || length < 1) return false;
  const PacketSpec& s = PacketSpecOf(p[0]);
  return (s.channels & kChStream) && length == s.streamBytes && InnerCountsFit(p, length);
}

bool ImmediatePacketWellFormed(const uint8_t* p, int32_t length) {
  if (!p || length < 1) return false;
  const PacketSpec& s = PacketSpecOf(p[0]);
  if (!(s.channels & kChImmediate) || length < s.immMin || length > s.immMax) return false;
  if (!LengthMultipleOfFour(length)) return false;
  switch (p[0]) {
    case 1:
      return ChatLineWellFormed(p, length);
    case 3:
      return p[27] == 0;
    case 10:
      return p[35] == 0;
    case 59:
      return InnerCountsFit(p, length);
    default:
      return true;  // the Exolink relays (42, 45, 46, 47) carry their own layouts
  }
}

bool InitialPacketWellFormed(const uint8_t* p, int32_t length) {
  if (!p || length < 1) return false;
  const PacketSpec& s = PacketSpecOf(p[0]);
  return (s.channels & kChInitial) && length == s.initialBytes && InnerCountsFit(p, length);
}

bool DecodeGamePacket(const uint8_t* packet, int32_t length, DecodedPacket& out) {
  if (!StreamPacketWellFormed(packet, length) && !ImmediatePacketWellFormed(packet, length) &&
      !InitialPacketWellFormed(packet, length))
    return false;
  std::memcpy(out.bytes, packet, static_cast<size_t>(length));
  std::memset(out.bytes + length, 0, sizeof out.bytes - static_cast<size_t>(length));
  out.length = length;
  for (const TextEnd& e : kTextEnds)
    if (e.type == packet[0] && e.at < length) out.bytes[e.at] = 0;
  return true;
}

// --- Builders ---------------------------------------------------------------

int32_t BuildChatLine(const char* text, uint8_t out[kChatMax]) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  const size_t length = (n + 5 + 3) / 4 * 4;
  if (length > static_cast<size_t>(kChatMax)) return 0;
  std::memset(out, 0, length);
  out[0] = 1;
  out[1] = static_cast<uint8_t>(length);
  std::memcpy(out + 4, text, n);
  return static_cast<int32_t>(length);
}

int32_t BuildConnectionRecord(int32_t type, const ConnectionPacket& r, uint8_t out[60]) {
  if (type != 7 && type != 20) return 0;
  std::memset(out, 0, 60);
  out[0] = static_cast<uint8_t>(type);
  out[1] = r.connectionId;
  out[2] = r.admin;
  std::memcpy(out + 4, r.nickname, 31);
  std::memcpy(out + 36, r.userName, 23);
  return 60;
}

int32_t BuildSessionSettings(const SessionSettingsPacket& s, uint8_t out[72]) {
  std::memset(out, 0, 72);
  out[0] = 19;
  out[1] = s.connectionId;
  out[2] = s.startDelay;
  out[3] = s.qualifyMinutes;
  out[4] = s.raceLength;
  out[5] = s.wind;
  out[6] = s.sessionKind;
  out[7] = s.positionRate;
  out[8] = s.frameDelay;
  out[9] = s.admin;
  plat::StoreLe32(out + 12, s.resultsResendFrame);
  std::memcpy(out + 16, s.handicaps, 56);
  return 72;
}

namespace {
int32_t Small(uint8_t type, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t out[4]) {
  out[0] = type;
  out[1] = b1;
  out[2] = b2;
  out[3] = b3;
  return 4;
}
}  // namespace

int32_t BuildHorn(int32_t horn, uint8_t out[4]) {
  return Small(30, static_cast<uint8_t>(horn < 0 ? 0 : (horn > 5 ? 5 : horn)), 0, 0, out);
}
int32_t BuildHeadlightFlash(bool held, uint8_t out[4]) { return Small(31, held ? 1 : 0, 0, 0, out); }
int32_t BuildGuestInGame(uint8_t out[4]) { return Small(41, 0, 0, 0, out); }
int32_t BuildPacketRate(int32_t perSecond, uint8_t out[4]) {
  return Small(42, static_cast<uint8_t>(perSecond < 3 ? 3 : (perSecond > 12 ? 12 : perSecond)), 0, 0, out);
}

int32_t BuildCollisionReport(uint8_t first, uint32_t second, uint8_t out[4]) {
  const uint32_t value = second > 2048 && second < 65535 ? 0xFFFEu : (second > 0xFFFFu ? 0xFFFFu : second);
  out[0] = 48;
  out[1] = first;
  plat::StoreLe16(out + 2, value);
  return 4;
}

int32_t BuildStateCheckSeed(uint16_t random, uint8_t out[8]) {
  const uint16_t v = static_cast<uint16_t>(random * 25u + 6u);
  std::memset(out, 0, 8);
  out[0] = 36;
  plat::StoreLe16(out + 4, v);
  plat::StoreLe16(out + 6, v);
  return 8;
}

int32_t BuildRaceConditions(uint16_t random, const uint32_t wind[2], uint8_t out[12]) {
  out[0] = 40;
  out[1] = 0;
  plat::StoreLe16(out + 2, random);
  plat::StoreLe32(out + 4, wind[0]);
  plat::StoreLe32(out + 8, wind[1]);
  return 12;
}

int32_t BuildLayoutBlock(const uint8_t* objects, int32_t count, bool last, uint8_t out[132]) {
  if (count < 0 || count > 16 || (count > 0 && !objects)) return 0;
  std::memset(out, 0, 132);
  out[0] = 46;
  out[1] = static_cast<uint8_t>(count);
  out[2] = last ? 1 : 0;
  if (count) std::memcpy(out + 4, objects, static_cast<size_t>(count) * 8);
  return 132;
}

int32_t BuildResult(const ResultPacket& r, uint8_t out[88]) {
  std::memset(out, 0, 88);
  out[0] = 49;
  out[1] = r.last ? 1 : 0;
  std::memcpy(out + 4, r.name, 31);
  std::memcpy(out + 36, r.carCode, 3);
  plat::StoreLe16(out + 40, r.laps);
  plat::StoreLe16(out + 42, r.driverFlags);
  out[44] = r.resultFlags;
  out[45] = r.routeFlag;
  plat::StoreLe16(out + 46, r.penaltySeconds);
  plat::StoreLe32(out + 48, r.raceTime);
  plat::StoreLe32(out + 52, r.bestLap);
  out[56] = r.playerId;
  out[57] = r.gridPlace;
  out[58] = r.handicapMass;
  out[59] = r.handicapRestriction;
  plat::StoreLe32(out + 60, r.masterId);
  std::memcpy(out + 64, r.userName, 23);
  return 88;
}

int32_t BuildResync(int32_t first, const RaceProgressRecord records[8], uint8_t out[132]) {
  if (first < 0 || first > 24 || first % 8) return 0;
  std::memset(out, 0, 132);
  out[0] = 59;
  out[1] = static_cast<uint8_t>(first);
  for (int i = 0; i < 8; ++i) {
    const RaceProgressRecord& r = records[i];
    uint8_t* p = out + 4 + 16 * i;
    p[0] = r.finished;
    p[1] = r.penaltyKind;
    p[2] = r.penaltyCause;
    p[3] = r.pitStops;
    plat::StoreLe16(p + 4, r.laps);
    p[6] = r.takeOver[0];
    p[7] = r.takeOver[1];
    plat::StoreLe32(p + 8, r.bestLap);
    plat::StoreLe32(p + 12, r.raceTime);
  }
  return 132;
}

int32_t BuildVotes(const VotesPacket& v, uint8_t out[52]) {
  out[0] = 85;
  out[1] = v.gameVotes;
  out[2] = v.passedKind;
  out[3] = v.countdown;
  std::memcpy(out + 4, v.marks, 48);
  return 52;
}

// --- Typed decoders ---------------------------------------------------------

bool HasTableLength(const uint8_t* p, int32_t length, int32_t type) {
  if (!p || length < 4 || p[0] != type) return false;
  const PacketSpec& spec = PacketSpecOf(type);
  return (spec.streamBytes && length == spec.streamBytes) || (spec.initialBytes && length == spec.initialBytes) ||
         (spec.immMin && spec.immMin == spec.immMax && length == spec.immMin);
}

bool ReadChatLine(const uint8_t* p, int32_t length, ChatPacket& out) {
  if (!ChatLineWellFormed(p, length)) return false;
  out = ChatPacket{};
  out.type = 1;
  out.length = p[1];
  CopyText(out.text, p + 4, static_cast<size_t>(length - 4));
  return true;
}

bool ReadJoinRecordPacket(const uint8_t* p, int32_t length, JoinRecordPacket& out) {
  if (!HasTableLength(p, length, 5)) return false;
  out = JoinRecordPacket{};
  out.type = 5;
  out.playerId = p[1];
  out.checkValue = plat::LoadLe32(p + 4);
  out.skinRef = plat::LoadLe32(p + 8);
  CopyText(out.carName, p + 12, 32);
  std::memcpy(out.colours, p + 44, 48);
  std::memcpy(out.setup, p + 92, 120);
  return true;
}

bool ReadConnectionRecord(const uint8_t* p, int32_t length, ConnectionPacket& out) {
  if (!HasTableLength(p, length, 7) && !HasTableLength(p, length, 20)) return false;
  out = ConnectionPacket{};
  out.type = p[0];
  out.connectionId = p[1];
  out.admin = p[2];
  CopyText(out.nickname, p + 4, 32);
  CopyText(out.userName, p + 36, 24);
  return true;
}

bool ReadStartOrder(const uint8_t* p, int32_t length, StartOrderPacket& out) {
  if (!p || p[0] != 15 || !StreamPacketWellFormed(p, length)) return false;
  out = StartOrderPacket{};
  out.type = 15;
  out.count = p[1];
  std::memcpy(out.playerIds, p + 4, out.count);
  return true;
}

bool ReadSessionSettings(const uint8_t* p, int32_t length, SessionSettingsPacket& out) {
  if (!HasTableLength(p, length, 19)) return false;
  out = SessionSettingsPacket{};
  out.type = 19;
  out.connectionId = p[1];
  out.startDelay = p[2];
  out.qualifyMinutes = p[3];
  out.raceLength = p[4];
  out.wind = p[5];
  out.sessionKind = p[6];
  out.positionRate = p[7];
  out.frameDelay = p[8];
  out.admin = p[9];
  out.resultsResendFrame = plat::LoadLe32(p + 12);
  std::memcpy(out.handicaps, p + 16, 56);
  return true;
}

bool ReadStateCheckSeed(const uint8_t* p, int32_t length, SeedPacket& out) {
  if (!HasTableLength(p, length, 36)) return false;
  out = SeedPacket{};
  out.type = 36;
  out.seed = static_cast<uint16_t>(plat::LoadLe16(p + 4));
  out.seedAgain = static_cast<uint16_t>(plat::LoadLe16(p + 6));
  return true;
}

bool ReadVoteState(const uint8_t* p, int32_t length, VoteStatePacket& out) {
  if (!HasTableLength(p, length, 37)) return false;
  out = VoteStatePacket{};
  out.type = 37;
  out.kind = p[1];
  out.targetId = p[2];
  out.votes = p[3];
  out.needed = p[4];
  out.voterId = p[5];
  CopyText(out.userName, p + 8, 24);
  CopyText(out.nickname, p + 32, 24);
  return true;
}

bool ReadRaceConditions(const uint8_t* p, int32_t length, RaceConditionsPacket& out) {
  if (!HasTableLength(p, length, 40)) return false;
  out = RaceConditionsPacket{};
  out.type = 40;
  out.random = static_cast<uint16_t>(plat::LoadLe16(p + 2));
  out.wind[0] = plat::LoadLe32(p + 4);
  out.wind[1] = plat::LoadLe32(p + 8);
  return true;
}

bool ReadLayoutBlock(const uint8_t* p, int32_t length, LayoutBlockPacket& out) {
  if (!HasTableLength(p, length, 46) || p[1] > 16) return false;
  out = LayoutBlockPacket{};
  out.type = 46;
  out.count = p[1];
  out.last = p[2];
  std::memcpy(out.objects, p + 4, static_cast<size_t>(out.count) * 8);
  return true;
}

bool ReadResult(const uint8_t* p, int32_t length, ResultPacket& out) {
  if (!HasTableLength(p, length, 49)) return false;
  out = ResultPacket{};
  out.type = 49;
  out.last = p[1];
  CopyText(out.name, p + 4, 32);
  CopyText(out.carCode, p + 36, 4);
  out.laps = static_cast<uint16_t>(plat::LoadLe16(p + 40));
  out.driverFlags = static_cast<uint16_t>(plat::LoadLe16(p + 42));
  out.resultFlags = p[44];
  out.routeFlag = p[45];
  out.penaltySeconds = static_cast<uint16_t>(plat::LoadLe16(p + 46));
  out.raceTime = plat::LoadLe32(p + 48);
  out.bestLap = plat::LoadLe32(p + 52);
  out.playerId = p[56];
  out.gridPlace = p[57];
  out.handicapMass = p[58];
  out.handicapRestriction = p[59];
  out.masterId = plat::LoadLe32(p + 60);
  CopyText(out.userName, p + 64, 24);
  return true;
}

bool ReadResync(const uint8_t* p, int32_t length, ResyncPacket& out) {
  if (!HasTableLength(p, length, 59) || !InnerCountsFit(p, length)) return false;
  out = ResyncPacket{};
  out.type = 59;
  out.first = p[1];
  for (int i = 0; i < 8; ++i) {
    const uint8_t* r = p + 4 + 16 * i;
    RaceProgressRecord& o = out.records[i];
    o.finished = r[0];
    o.penaltyKind = r[1];
    o.penaltyCause = r[2];
    o.pitStops = r[3];
    o.laps = static_cast<uint16_t>(plat::LoadLe16(r + 4));
    o.takeOver[0] = r[6];
    o.takeOver[1] = r[7];
    o.bestLap = plat::LoadLe32(r + 8);
    o.raceTime = plat::LoadLe32(r + 12);
  }
  return true;
}

bool ReadVotes(const uint8_t* p, int32_t length, VotesPacket& out) {
  if (!HasTableLength(p, length, 85)) return false;
  out = VotesPacket{};
  out.type = 85;
  out.gameVotes = p[1];
  out.passedKind = p[2];
  out.countdown = p[3];
  std::memcpy(out.marks, p + 4, 48);
  return true;
}
