/*
 * Holds the size, channel and sender rules of the game's packets and converts packets between
 * bytes and structs. MakeTable builds one PacketSpec for each type number at compile time; the
 * well-formed checks, DecodeGamePacket and HasTableLength take their lengths from it. The builders
 * and readers write their offsets out by hand, so a changed layout has to be changed in the table,
 * the builder, the reader and kTextEnds together. Readers check the packet before they touch the
 * target, which keeps its old contents on failure. Builders fill the caller's buffer and return
 * the byte count, and those that can refuse their arguments return 0.
 */
#include "net/catalogue.h"

#include <array>
#include <cstring>

#include "platform/bytes.h"

namespace {

using T = PacketType;

constexpr uint8_t kExolinkMax = kExolinkRelayMax;

// Entries start zeroed, so a type without a line below keeps an empty channel set and is refused
// by the well-formed checks. Sizes are narrowed to one byte, which limits an entry to 255; the
// largest number written out here is 212.
constexpr std::array<PacketSpec, kPacketTypeCount> MakeTable() {
  std::array<PacketSpec, kPacketTypeCount> t{};
  // A stream packet has one exact length. The channel bit is added with |=, so calls for several
  // channels build up one entry. An ownerAt of 0 writes nothing and cannot clear an offset that
  // another call has set.
  auto S = [&t](PacketType type, int bytes, SenderClass sender, int ownerAt = 0) {
    PacketSpec& e = t[TypeByte(type)];
    e.channels |= kChStream;
    e.streamBytes = static_cast<uint8_t>(bytes);
    e.streamSender = sender;
    if (ownerAt) e.ownerAt = static_cast<uint8_t>(ownerAt);
  };
  // An immediate packet has a range of lengths, with lo equal to hi for a fixed size. The sender
  // is kept apart from the stream's, but ownerAt is one field for the whole entry, so an offset
  // given here stands for the stream form too.
  auto I = [&t](PacketType type, int lo, int hi, bool strict, SenderClass sender, int ownerAt = 0) {
    PacketSpec& e = t[TypeByte(type)];
    e.channels |= kChImmediate;
    e.immMin = static_cast<uint8_t>(lo);
    e.immMax = static_cast<uint8_t>(hi);
    e.immStrict = strict ? 1 : 0;
    e.immSender = sender;
    if (ownerAt) e.ownerAt = static_cast<uint8_t>(ownerAt);
  };
  // A packet of the initial state has a fixed length and no sender class in the table.
  auto J = [&t](PacketType type, int bytes) {
    PacketSpec& e = t[TypeByte(type)];
    e.channels |= kChInitial;
    e.initialBytes = static_cast<uint8_t>(bytes);
  };
  I(T::kChatLine, kChatMin, kChatMax, false, kSendOwn);
  S(T::kDamageState, 56, kSendOwner, 1), J(T::kDamageState, 56);
  I(T::kJoinRequest, 68, 68, true, kSendOwner);
  S(T::kPlayerInfo, 68, kSendOwner), J(T::kPlayerInfo, 68);
  S(T::kJoinRecord, 212, kSendOwner, 1), J(T::kJoinRecord, 212);
  S(T::kRename, 36, kSendOwn);
  J(T::kConnectionRecord, 60);
  S(T::kAnimationSet, 4, kSendOwner, 1);
  S(T::kDrivingSide, 4, kSendOwn);
  // The same 36 bytes are allowed to different senders by channel: kSendOwn for the immediate
  // form, kSendHost for the stream.
  I(T::kTrackChange, 36, 36, true, kSendOwn), S(T::kTrackChange, 36, kSendHost);
  S(T::kRaceSetupChange, 4, kSendSplit);
  S(T::kFrameDelay, 4, kSendHost);
  S(T::kRateReport, 4, kSendOwn);
  S(T::kReady, 4, kSendOwn);
  S(T::kStartOrder, 36, kSendAdmin);
  S(T::kSessionRequest, 4, kSendSplit);
  S(T::kToPits, 4, kSendOwn);
  J(T::kSessionSettings, 72);
  S(T::kNewConnection, 60, kSendHost);
  I(T::kKickBanVote, 4, 4, true, kSendOwn);
  I(T::kInitialStateRequest, 4, 4, false, kSendOwn);
  I(T::kTrackLoaded, 4, 4, false, kSendOwn), S(T::kTrackLoaded, 4, kSendHost);
  I(T::kNewUserRequest, 36, 36, false, kSendOwn);
  I(T::kBye, 4, 4, true, kSendOwn);
  S(T::kPlayerFlags, 4, kSendOwner, 1);
  // Session settings of the setup screen: the host's, or an administrator's.
  S(T::kQualifyingTime, 4, kSendAdmin);
  S(T::kRaceLaps, 4, kSendAdmin);
  S(T::kWind, 4, kSendAdmin);
  S(T::kHorn, 4, kSendOwn);
  S(T::kHeadlightFlash, 4, kSendOwn);
  S(T::kNewGuestAnnounced, 4, kSendHost);
  S(T::kNewGuestFailed, 4, kSendHost);
  I(T::kStartInfo, 12, 12, false, kSendHost);
  S(T::kSetupSent, 4, kSendOwn);
  S(T::kStateCheckSeed, 8, kSendHost);
  I(T::kKickBanVoteState, 56, 56, false, kSendHost);
  S(T::kSplitTime, 8, kSendOwner, 1);
  S(T::kLapTime, 12, kSendOwner, 1);
  S(T::kRaceConditions, 12, kSendHost);
  I(T::kGuestInGame, 4, 4, false, kSendOwn);
  // The two forms differ in length: exactly 4 bytes on the stream, but 4 up to kExolinkMax, in
  // steps of four, as an immediate packet.
  S(T::kPacketRate, 4, kSendHost), I(T::kPacketRate, 4, kExolinkMax, false, kSendOwn);
  I(T::kTextMessage, 68, 68, false, kSendHost);
  I(T::kUseTcpPositions, 4, 4, false, kSendOwn);
  S(T::kLayoutEdit, 12, kSendAdmin), I(T::kLayoutEdit, 4, kExolinkMax, false, kSendOwn);
  // This type uses all three channels: 132 bytes on the stream and in the initial state, and a
  // variable length as an immediate packet.
  S(T::kLayoutBlock, 132, kSendAdmin), J(T::kLayoutBlock, 132), I(T::kLayoutBlock, 4, kExolinkMax, false, kSendOwn);
  S(T::kStateCheckReply, 20, kSendOwn), I(T::kStateCheckReply, 4, kExolinkMax, false, kSendOwn);
  I(T::kCollisionReport, 4, 4, true, kSendOwn);
  J(T::kResult, 88);
  S(T::kTimeAdded, 4, kSendSplit, 1);
  S(T::kClearResults, 4, kSendAdmin);
  S(T::kAllowedCars, 8, kSendHost);
  S(T::kHostOptions, 8, kSendHost);
  S(T::kHelmetSkin, 24, kSendOwner, 1);
  S(T::kPitInstructions, 8, kSendOwner, 1);
  S(T::kCarImpact, 8, kSendOwner, 1);
  J(T::kImpactRecords, 68);
  I(T::kRaceStateResync, 132, 132, true, kSendHost), J(T::kRaceStateResync, 132);
  S(T::kPitStop, 4, kSendOwner, 1);
  I(T::kIntegrityChallenge, 36, 36, false, kSendHost);
  I(T::kIntegrityAnswer, 36, 36, true, kSendOwn);
  S(T::kLeave, 4, kSendHost);
  S(T::kMessageBlocking, 4, kSendOwn);
  I(T::kSkinNotFound, 24, 24, true, kSendOwn);
  S(T::kPenalty, 4, kSendSplit, 1);
  S(T::kSetupUpdate, 124, kSendOwner, 1);
  I(T::kActionNotice, 4, 4, true, kSendHost);
  S(T::kLiveSettings, 16, kSendOwner, 1);
  S(T::kRaceFlags, 4, kSendOwner, 1);
  S(T::kTakeOver, 4, kSendOwn);
  S(T::kMasterValue, 4, kSendHost);
  S(T::kCarMessage, 68, kSendHost);
  S(T::kCarRaceState, 20, kSendOwner, 1);
  S(T::kPitStopBegins, 12, kSendOwner, 1);
  S(T::kPitStopEnds, 8, kSendOwner, 1);
  S(T::kPitLane, 4, kSendOwner, 1);
  S(T::kHandicaps, 60, kSendHost);
  S(T::kResetRefused, 4, kSendHost);
  // Both forms are 24 bytes long, but the stream form is the host's and the immediate one the
  // owner's. The owner offset 1 is set by the second call.
  S(T::kCarReset, 24, kSendHost), I(T::kCarReset, 24, 24, true, kSendOwner, 1);
  S(T::kCameraView, 4, kSendOwner, 1);
  I(T::kAdminBan, 4, 4, true, kSendAdmin);
  I(T::kExolinkPrefixes, 12, 12, false, kSendHost);
  S(T::kVotes, 52, kSendHost);
  S(T::kStartCheck, 4, kSendHost);
  return t;
}

constexpr std::array<PacketSpec, kPacketTypeCount> kTable = MakeTable();

// Has no range check because it serves the compile-time checks below, where a bad index stops the
// build. A number taken from a packet goes through PacketSpecOf.
constexpr const PacketSpec& SpecOf(PacketType type) { return kTable[TypeByte(type)]; }

// Each number of the catalogue beside its name, in order: every number has
// one name and each name's byte is its number.
struct TypeNumber {
  int32_t number;
  PacketType type;
};
constexpr bool TypeNumbersPinned() {
  constexpr TypeNumber kPins[] = {
    {0, T::kUnused0}, {1, T::kChatLine}, {2, T::kDamageState}, {3, T::kJoinRequest}, {4, T::kPlayerInfo},
    {5, T::kJoinRecord}, {6, T::kRename}, {7, T::kConnectionRecord}, {8, T::kAnimationSet}, {9, T::kDrivingSide},
    {10, T::kTrackChange}, {11, T::kRaceSetupChange}, {12, T::kFrameDelay}, {13, T::kRateReport}, {14, T::kReady},
    {15, T::kStartOrder}, {16, T::kUnused16}, {17, T::kSessionRequest}, {18, T::kToPits}, {19, T::kSessionSettings},
    {20, T::kNewConnection}, {21, T::kKickBanVote}, {22, T::kInitialStateRequest}, {23, T::kTrackLoaded},
    {24, T::kNewUserRequest}, {25, T::kBye}, {26, T::kPlayerFlags}, {27, T::kQualifyingTime}, {28, T::kRaceLaps},
    {29, T::kWind}, {30, T::kHorn}, {31, T::kHeadlightFlash}, {32, T::kNewGuestAnnounced}, {33, T::kNewGuestFailed},
    {34, T::kStartInfo}, {35, T::kSetupSent}, {36, T::kStateCheckSeed}, {37, T::kKickBanVoteState},
    {38, T::kSplitTime}, {39, T::kLapTime}, {40, T::kRaceConditions}, {41, T::kGuestInGame}, {42, T::kPacketRate},
    {43, T::kTextMessage}, {44, T::kUseTcpPositions}, {45, T::kLayoutEdit}, {46, T::kLayoutBlock},
    {47, T::kStateCheckReply}, {48, T::kCollisionReport}, {49, T::kResult}, {50, T::kTimeAdded}, {51, T::kUnused51},
    {52, T::kClearResults}, {53, T::kAllowedCars}, {54, T::kHostOptions}, {55, T::kHelmetSkin},
    {56, T::kPitInstructions}, {57, T::kCarImpact}, {58, T::kImpactRecords}, {59, T::kRaceStateResync},
    {60, T::kPitStop}, {61, T::kIntegrityChallenge}, {62, T::kIntegrityAnswer}, {63, T::kLeave},
    {64, T::kMessageBlocking}, {65, T::kSkinNotFound}, {66, T::kPenalty}, {67, T::kSetupUpdate},
    {68, T::kActionNotice}, {69, T::kLiveSettings}, {70, T::kRaceFlags}, {71, T::kTakeOver}, {72, T::kMasterValue},
    {73, T::kCarMessage}, {74, T::kCarRaceState}, {75, T::kPitStopBegins}, {76, T::kPitStopEnds}, {77, T::kPitLane},
    {78, T::kHandicaps}, {79, T::kResetRefused}, {80, T::kCarReset}, {81, T::kCameraView}, {82, T::kUnused82},
    {83, T::kAdminBan}, {84, T::kExolinkPrefixes}, {85, T::kVotes}, {86, T::kStartCheck},
  };
  // next rises by one with each pin, so a gap, a repeat or a swapped pair fails at once. The last
  // pin is 86, so the count has to come out as 87.
  int32_t next = 0;
  for (const TypeNumber& pin : kPins)
    if (pin.number != next++ || TypeByte(pin.type) != pin.number) return false;
  return next == kPacketTypeCount;
}
static_assert(TypeNumbersPinned(), "a packet type's name and its number differ");

// The four unused types have no channel; every other type has one.
constexpr bool OnlyUnusedTypesWithoutChannel() {
  // A new type without a line in MakeTable fails here, and so does an unused number that is given
  // a channel.
  for (int32_t n = 0; n < kPacketTypeCount; ++n) {
    const PacketType type = static_cast<PacketType>(n);
    const bool unused = type == T::kUnused0 || type == T::kUnused16 || type == T::kUnused51 || type == T::kUnused82;
    if ((SpecOf(type).channels == 0) != unused) return false;
  }
  return true;
}
static_assert(OnlyUnusedTypesWithoutChannel());
// Ties the sizes typed into the table to the constants the rest of the code uses, so that neither
// can change alone. The player info packet is its body of 64 bytes and 4 more.
static_assert(SpecOf(PacketType::kJoinRecord).streamBytes == kJoinRecordBytes &&
              SpecOf(PacketType::kPlayerInfo).streamBytes == kPlayerInfoBytes + 4);
static_assert(SpecOf(PacketType::kDamageState).streamBytes == kCarStatePacketBytes &&
              SpecOf(PacketType::kCarReset).streamBytes == kResetRequestPacketBytes &&
              SpecOf(PacketType::kActionNotice).immMin == kWrongWayPacketMin);

// Answers for a number outside the table: its channel set is empty, so each well-formed check
// turns the packet down.
constexpr PacketSpec kNoSpec{};

// Text fields ended inside themselves: (type, offset of the field's last byte).
struct TextEnd {
  PacketType type;
  uint8_t at;
};
// Each offset is the field's start plus its size less one: the car name of a join record starts at
// 12 and has 32 bytes, which gives 43. A type with several texts has a row for each.
constexpr TextEnd kTextEnds[] = {
    {T::kJoinRequest, 27},      {T::kJoinRequest, 67},      {T::kPlayerInfo, 27},       {T::kPlayerInfo, 67},
    {T::kJoinRecord, 43},       {T::kRename, 27},           {T::kConnectionRecord, 35}, {T::kConnectionRecord, 59},
    {T::kTrackChange, 35},      {T::kNewConnection, 35},    {T::kNewConnection, 59},    {T::kNewUserRequest, 35},
    {T::kKickBanVoteState, 31}, {T::kKickBanVoteState, 55}, {T::kTextMessage, 67},      {T::kResult, 35},
    {T::kResult, 39},           {T::kResult, 87},           {T::kHelmetSkin, 23},       {T::kSkinNotFound, 7},
    {T::kSkinNotFound, 23},     {T::kCarMessage, 67},
};

// The lower bound is needed because 0 and negative multiples would pass the remainder test.
bool LengthMultipleOfFour(int32_t length) { return length >= 4 && length % 4 == 0; }

// The counts and indices inside a packet of a known length.
bool InnerCountsFit(const uint8_t* p, int32_t length) {
  // The limits follow from the packet sizes: a 4-byte head and 32 ids make 36, and 16 objects of 8
  // bytes or 8 records of 16 bytes make 132 with the head. A resync may start at 0, 8, 16 or 24.
  // The length has to be checked before the call, since p[1] is read here without a test.
  switch (PacketTypeOf(p)) {
    case PacketType::kStartOrder:
      return length == 36 && p[1] <= 32;
    case PacketType::kLayoutBlock:
      return p[1] >= 1 && p[1] <= 16;
    case PacketType::kRaceStateResync:
      return p[1] % 8 == 0 && p[1] <= 24;
    default:
      return true;
  }
}

// size must be at least 1 and fit both buffers. The last byte is overwritten with 0, so a field
// that arrives without its end loses one character instead of running on into what follows.
void CopyText(char* to, const uint8_t* from, size_t size) {
  std::memcpy(to, from, size);
  to[size - 1] = 0;
}

}  // namespace

const PacketSpec& PacketSpecOf(int32_t type) {
  // Both bounds are tested before the cast, so a negative number cannot become a large index.
  return type >= 0 && type < kPacketTypeCount ? kTable[static_cast<size_t>(type)] : kNoSpec;
}

bool PacketTypeUsed(int32_t type) { return PacketSpecOf(type).channels != 0; }

bool ChatLineWellFormed(const uint8_t* p, int32_t length) {
  // The length limits must stand before the reads of p[1] and p[length - 1]. The length byte
  // inside the packet has to agree with the length received, and the last byte has to be the end
  // of the text.
  return p && length >= kChatMin && length <= kChatMax && length % 4 == 0 && PacketTypeOf(p) == PacketType::kChatLine &&
         p[1] == length && p[length - 1] == 0;
}

bool StreamPacketWellFormed(const uint8_t* p, int32_t length) {
  if (!p || length < 1) return false;
  const PacketSpec& s = PacketSpecOf(p[0]);
  // The exact length is tested before InnerCountsFit, which relies on it. A type that is not a
  // stream packet stops at the channel bit, whatever its length.
  return (s.channels & kChStream) && length == s.streamBytes && InnerCountsFit(p, length);
}

bool ImmediatePacketWellFormed(const uint8_t* p, int32_t length) {
  if (!p || length < 1) return false;
  const PacketSpec& s = PacketSpecOf(p[0]);
  // The range comes from the table, and the multiple of four is tested apart from it: for a type
  // allowed 4 to kExolinkMax bytes, a length of 6 fails only there.
  if (!(s.channels & kChImmediate) || length < s.immMin || length > s.immMax) return false;
  if (!LengthMultipleOfFour(length)) return false;
  switch (PacketTypeOf(p)) {
    case PacketType::kChatLine:
      return ChatLineWellFormed(p, length);
    // The table fixes this type at 68 bytes and the track change at 36, so both text ends tested
    // here lie inside the packet.
    case PacketType::kJoinRequest:
      return p[27] == 0;
    // The stream form of this type has no such test; DecodeGamePacket ends its text in the copy
    // instead.
    case PacketType::kTrackChange:
      return p[35] == 0;
    case PacketType::kRaceStateResync:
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
  // The channel is not known here, so a packet passes when the rules of at least one channel
  // accept it. The sender is not judged.
  if (!StreamPacketWellFormed(packet, length) && !ImmediatePacketWellFormed(packet, length) &&
      !InitialPacketWellFormed(packet, length))
    return false;
  std::memcpy(out.bytes, packet, static_cast<size_t>(length));
  // Clears the rest of the buffer, so nothing of an earlier packet stays behind a shorter one.
  std::memset(out.bytes + length, 0, sizeof out.bytes - static_cast<size_t>(length));
  out.length = length;
  // The ends are written into the copy and the received bytes stay as they were. The test against
  // length skips an offset that a shorter form of the type does not reach.
  for (const TextEnd& e : kTextEnds)
    if (e.type == PacketTypeOf(packet) && e.at < length) out.bytes[e.at] = 0;
  return true;
}

// --- Builders ---------------------------------------------------------------

int32_t BuildChatLine(const char* text, uint8_t out[kChatMax]) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  // Room for a 4-byte head, the text and its final 0, rounded up to a multiple of four: 3
  // characters give 11 / 4 * 4 = 8 bytes, 4 characters give 12. A text that does not fit is
  // refused as a whole, not cut.
  const size_t length = (n + 5 + 3) / 4 * 4;
  if (length > static_cast<size_t>(kChatMax)) return 0;
  std::memset(out, 0, length);
  out[0] = TypeByte(PacketType::kChatLine);
  out[1] = static_cast<uint8_t>(length);
  std::memcpy(out + 4, text, n);
  return static_cast<int32_t>(length);
}

int32_t BuildConnectionRecord(int32_t type, const ConnectionPacket& r, uint8_t out[60]) {
  // These two types share one layout and differ only in the first byte; for another type the
  // buffer is left untouched.
  if (type != TypeByte(PacketType::kConnectionRecord) && type != TypeByte(PacketType::kNewConnection)) return 0;
  std::memset(out, 0, 60);
  out[0] = static_cast<uint8_t>(type);
  out[1] = r.connectionId;
  out[2] = r.admin;
  // One byte less than each field is copied, so bytes 35 and 59 keep the 0 from the memset and end
  // the two texts.
  std::memcpy(out + 4, r.nickname, 31);
  std::memcpy(out + 36, r.userName, 23);
  return 60;
}

int32_t BuildSessionSettings(const SessionSettingsPacket& s, uint8_t out[72]) {
  // Bytes 10 and 11 have no field and go out as 0 because of this. The handicaps then take bytes
  // 16 to 71, the end of the packet.
  std::memset(out, 0, 72);
  out[0] = TypeByte(PacketType::kSessionSettings);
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
int32_t Small(PacketType type, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t out[4]) {
  out[0] = TypeByte(type);
  out[1] = b1;
  out[2] = b2;
  out[3] = b3;
  return 4;
}
}  // namespace

int32_t BuildHorn(int32_t horn, uint8_t out[4]) {
  // The value is limited before the cast, as -1 would otherwise become 255: -1 is sent as 0 and 9
  // as 5.
  return Small(PacketType::kHorn, static_cast<uint8_t>(horn < 0 ? 0 : (horn > 5 ? 5 : horn)), 0, 0, out);
}
int32_t BuildHeadlightFlash(bool held, uint8_t out[4]) {
  return Small(PacketType::kHeadlightFlash, held ? 1 : 0, 0, 0, out);
}
int32_t BuildGuestInGame(uint8_t out[4]) { return Small(PacketType::kGuestInGame, 0, 0, 0, out); }
int32_t BuildPacketRate(int32_t perSecond, uint8_t out[4]) {
  // Held to 3 to 12: a rate of 1 is sent as 3 and one of 20 as 12.
  return Small(PacketType::kPacketRate, static_cast<uint8_t>(perSecond < 3 ? 3 : (perSecond > 12 ? 12 : perSecond)), 0,
               0, out);
}

int32_t BuildCollisionReport(uint8_t first, uint32_t second, uint8_t out[4]) {
  // Values up to 2048 go out unchanged, 2049 to 65534 all become 65534, and 65535 or more becomes
  // 65535. So 3000 is sent as 65534 and 70000 as 65535, and the 16-bit store below never cuts a
  // value.
  const uint32_t value = second > 2048 && second < 65535 ? 0xFFFEu : (second > 0xFFFFu ? 0xFFFFu : second);
  out[0] = TypeByte(PacketType::kCollisionReport);
  out[1] = first;
  plat::StoreLe16(out + 2, value);
  return 4;
}

int32_t BuildStateCheckSeed(uint16_t random, uint8_t out[8]) {
  // The result is cut to 16 bits: 3000 gives 75006, which is sent as 75006 - 65536 = 9470. It is
  // stored twice, at 4 and at 6.
  const uint16_t v = static_cast<uint16_t>(random * 25u + 6u);
  std::memset(out, 0, 8);
  out[0] = TypeByte(PacketType::kStateCheckSeed);
  plat::StoreLe16(out + 4, v);
  plat::StoreLe16(out + 6, v);
  return 8;
}

int32_t BuildRaceConditions(uint16_t random, const uint32_t wind[2], uint8_t out[12]) {
  // The fields cover all 12 bytes, so the buffer is not cleared first. The wind words are stored
  // as the bits they hold, with no conversion.
  out[0] = TypeByte(PacketType::kRaceConditions);
  out[1] = 0;
  plat::StoreLe16(out + 2, random);
  plat::StoreLe32(out + 4, wind[0]);
  plat::StoreLe32(out + 8, wind[1]);
  return 12;
}

int32_t BuildLayoutBlock(const uint8_t* objects, int32_t count, bool last, uint8_t out[132]) {
  // objects may be null only when count is 0, which builds a block without objects. The limit of
  // 16 is what fits behind the head: 4 + 16 * 8 = 132.
  if (count < 0 || count > 16 || (count > 0 && !objects)) return 0;
  std::memset(out, 0, 132);
  out[0] = TypeByte(PacketType::kLayoutBlock);
  out[1] = static_cast<uint8_t>(count);
  out[2] = last ? 1 : 0;
  // Three objects fill bytes 4 to 27; the rest stays 0 and the packet is still 132 bytes long.
  if (count) std::memcpy(out + 4, objects, static_cast<size_t>(count) * 8);
  return 132;
}

int32_t BuildResult(const ResultPacket& r, uint8_t out[88]) {
  std::memset(out, 0, 88);
  out[0] = TypeByte(PacketType::kResult);
  out[1] = r.last ? 1 : 0;
  // The three texts are copied one byte short of their fields, so bytes 35, 39 and 87 stay 0.
  // These are the ends listed for this type in kTextEnds.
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
  // Lets through 0, 8, 16 and 24, the same values InnerCountsFit accepts when the packet is read.
  if (first < 0 || first > 24 || first % 8) return 0;
  std::memset(out, 0, 132);
  out[0] = TypeByte(PacketType::kRaceStateResync);
  out[1] = static_cast<uint8_t>(first);
  for (int i = 0; i < 8; ++i) {
    const RaceProgressRecord& r = records[i];
    // Each record takes 16 bytes, so the last one, i = 7, starts at 116 and ends with the packet
    // at 131. ReadResync uses the same offsets.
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
  out[0] = TypeByte(PacketType::kVotes);
  out[1] = v.gameVotes;
  out[2] = v.passedKind;
  out[3] = v.countdown;
  // The four head bytes and the 48 marks make up the full 52, so no byte is left unset.
  std::memcpy(out + 4, v.marks, 48);
  return 52;
}

// --- Typed decoders ---------------------------------------------------------

bool HasTableLength(const uint8_t* p, int32_t length, int32_t type) {
  if (!p || length < 4 || p[0] != type) return false;
  const PacketSpec& spec = PacketSpecOf(type);
  // A size of 0 means the channel has no length for this type and is passed over. The immediate
  // length counts only when it is fixed: the vote state passes by its 56 to 56, while a type with
  // a range has to match another channel. Which channel the packet came on is not told apart.
  return (spec.streamBytes && length == spec.streamBytes) || (spec.initialBytes && length == spec.initialBytes) ||
         (spec.immMin && spec.immMin == spec.immMax && length == spec.immMin);
}

bool ReadChatLine(const uint8_t* p, int32_t length, ChatPacket& out) {
  if (!ChatLineWellFormed(p, length)) return false;
  out = ChatPacket{};
  out.type = TypeByte(PacketType::kChatLine);
  out.length = p[1];
  // A 12-byte packet gives 8 bytes of text, and ChatLineWellFormed has already found the last of
  // them to be 0.
  CopyText(out.text, p + 4, static_cast<size_t>(length - 4));
  return true;
}

bool ReadJoinRecordPacket(const uint8_t* p, int32_t length, JoinRecordPacket& out) {
  if (!HasTableLength(p, length, PacketType::kJoinRecord)) return false;
  out = JoinRecordPacket{};
  out.type = TypeByte(PacketType::kJoinRecord);
  out.playerId = p[1];
  out.checkValue = plat::LoadLe32(p + 4);
  out.skinRef = plat::LoadLe32(p + 8);
  // The blocks follow one another without a gap: 12 + 32 = 44, 44 + 48 = 92, and 92 + 120 = 212,
  // the packet's length.
  CopyText(out.carName, p + 12, 32);
  std::memcpy(out.colours, p + 44, 48);
  std::memcpy(out.setup, p + 92, 120);
  return true;
}

bool ReadConnectionRecord(const uint8_t* p, int32_t length, ConnectionPacket& out) {
  if (!HasTableLength(p, length, PacketType::kConnectionRecord) &&
      !HasTableLength(p, length, PacketType::kNewConnection))
    return false;
  out = ConnectionPacket{};
  // Taken from the packet because two types are accepted here; it is the only sign of which one
  // arrived.
  out.type = p[0];
  out.connectionId = p[1];
  out.admin = p[2];
  CopyText(out.nickname, p + 4, 32);
  CopyText(out.userName, p + 36, 24);
  return true;
}

bool ReadStartOrder(const uint8_t* p, int32_t length, StartOrderPacket& out) {
  // The full stream check is used because HasTableLength does not look at counts; it holds p[1] to
  // 32 or less before that many ids are copied.
  if (!p || PacketTypeOf(p) != PacketType::kStartOrder || !StreamPacketWellFormed(p, length)) return false;
  out = StartOrderPacket{};
  out.type = TypeByte(PacketType::kStartOrder);
  out.count = p[1];
  std::memcpy(out.playerIds, p + 4, out.count);
  return true;
}

bool ReadSessionSettings(const uint8_t* p, int32_t length, SessionSettingsPacket& out) {
  if (!HasTableLength(p, length, PacketType::kSessionSettings)) return false;
  // The offsets mirror BuildSessionSettings. Bytes 10 and 11 are passed over.
  out = SessionSettingsPacket{};
  out.type = TypeByte(PacketType::kSessionSettings);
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
  if (!HasTableLength(p, length, PacketType::kStateCheckSeed)) return false;
  out = SeedPacket{};
  out.type = TypeByte(PacketType::kStateCheckSeed);
  // Both copies of the seed are handed on as they were read; whether they agree is not tested
  // here.
  out.seed = static_cast<uint16_t>(plat::LoadLe16(p + 4));
  out.seedAgain = static_cast<uint16_t>(plat::LoadLe16(p + 6));
  return true;
}

bool ReadVoteState(const uint8_t* p, int32_t length, VoteStatePacket& out) {
  if (!HasTableLength(p, length, PacketType::kKickBanVoteState)) return false;
  out = VoteStatePacket{};
  out.type = TypeByte(PacketType::kKickBanVoteState);
  out.kind = p[1];
  out.targetId = p[2];
  out.votes = p[3];
  out.needed = p[4];
  out.voterId = p[5];
  // Bytes 6 and 7 are passed over; the two texts then take 8 to 31 and 32 to 55, up to the end of
  // the packet.
  CopyText(out.userName, p + 8, 24);
  CopyText(out.nickname, p + 32, 24);
  return true;
}

bool ReadRaceConditions(const uint8_t* p, int32_t length, RaceConditionsPacket& out) {
  if (!HasTableLength(p, length, PacketType::kRaceConditions)) return false;
  out = RaceConditionsPacket{};
  out.type = TypeByte(PacketType::kRaceConditions);
  out.random = static_cast<uint16_t>(plat::LoadLe16(p + 2));
  out.wind[0] = plat::LoadLe32(p + 4);
  out.wind[1] = plat::LoadLe32(p + 8);
  return true;
}

bool ReadLayoutBlock(const uint8_t* p, int32_t length, LayoutBlockPacket& out) {
  // The fixed length says nothing about the count, and a count of 200 would make the copy below
  // read 1600 bytes. A count of 0 is accepted here, unlike in InnerCountsFit.
  if (!HasTableLength(p, length, PacketType::kLayoutBlock) || p[1] > 16) return false;
  out = LayoutBlockPacket{};
  out.type = TypeByte(PacketType::kLayoutBlock);
  out.count = p[1];
  out.last = p[2];
  std::memcpy(out.objects, p + 4, static_cast<size_t>(out.count) * 8);
  return true;
}

bool ReadResult(const uint8_t* p, int32_t length, ResultPacket& out) {
  if (!HasTableLength(p, length, PacketType::kResult)) return false;
  out = ResultPacket{};
  out.type = TypeByte(PacketType::kResult);
  out.last = p[1];
  // Each text is ended at its field's last byte whatever the sender put there, so a name that
  // fills all 32 bytes keeps 31.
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
  // InnerCountsFit adds what the length cannot show: that the first index is 0, 8, 16 or 24.
  if (!HasTableLength(p, length, PacketType::kRaceStateResync) || !InnerCountsFit(p, length)) return false;
  out = ResyncPacket{};
  out.type = TypeByte(PacketType::kRaceStateResync);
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
  if (!HasTableLength(p, length, PacketType::kVotes)) return false;
  out = VotesPacket{};
  out.type = TypeByte(PacketType::kVotes);
  out.gameVotes = p[1];
  out.passedKind = p[2];
  out.countdown = p[3];
  // The marks are copied as raw bytes, and their values are not checked here.
  std::memcpy(out.marks, p + 4, 48);
  return true;
}
