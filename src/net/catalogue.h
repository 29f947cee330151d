// The game packets: one table of the 87 types (the length each channel
// takes, who may send it), the packed in-memory forms of the structured
// types, builders for what this program sends and decoders for every type.
// The byte form is always written and read field by field (little-endian);
// the packed structs never go to a socket or a file as an image.
//
// The gate sits in front of both processors. A stream packet of an unused
// type, of an initial-state type, of a type the session processor does not
// take or of another length rejects its origin; so does an immediate packet
// of a strictly sized type at another length. Then the sender class is
// checked: on the host a failing sender is cut, other copies drop the
// packet. Every copy sees the same state at a stream packet's step, so every
// copy decides the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packettype.h"

inline constexpr int32_t kPacketTypeCount = 87;
// The records some types carry whole: a driver's information record (3 and
// 4 after their head) and a participant's join record (5).
inline constexpr int32_t kPlayerInfoBytes = 64;
inline constexpr int32_t kJoinRecordBytes = 212;
// The car's own packets: its state (2), a reset request (80) and a
// wrong-way notice (68, the least it takes).
inline constexpr int32_t kCarStatePacketBytes = 56;
inline constexpr int32_t kResetRequestPacketBytes = 24;
inline constexpr int32_t kWrongWayPacketMin = 4;
inline constexpr int32_t kLargestPacket = 212;
// An Exolink relay (42, 45, 46, 47 as immediate packets) carries its own
// size, up to what one message holds.
inline constexpr int32_t kExolinkRelayMax = 252;
inline constexpr int32_t kChatMin = 8;
inline constexpr int32_t kChatMax = 100;
inline constexpr int32_t kResultsHeldLimit = 32;

// Channels a type travels on.
enum PacketChannel : uint8_t { kChStream = 1, kChImmediate = 2, kChInitial = 4 };

// Who may send a type.
enum SenderClass : uint8_t {
  kSendOwn = 0,    // acts on the origin's own connection: anyone
  kSendHost = 1,   // the host's connection (0) only
  kSendAdmin = 2,  // the host or an administrator
  kSendOwner = 3,  // the host or the connection that owns the player id
  kSendSplit = 4,  // depends on a sub-type byte (11, 17, 50, 66)
};

struct PacketSpec {
  uint8_t channels;      // PacketChannel bits
  uint8_t streamBytes;   // exact length on the stream (0: not a stream type)
  uint8_t immMin;        // length range as an immediate packet (0: not immediate)
  uint8_t immMax;
  uint8_t initialBytes;  // exact length in the initial state (0: not sent there)
  uint8_t immStrict;     // the host rejects an immediate packet of another length
  uint8_t streamSender;  // SenderClass on the stream
  uint8_t immSender;     // SenderClass as an immediate packet
  uint8_t ownerAt;       // offset of the player id an owner class checks (0: none)
};

// The entry of a type; the unused types (0, 16, 51, 82) have no channel.
const PacketSpec& PacketSpecOf(int32_t type);
bool PacketTypeUsed(int32_t type);

enum GateVerdict : int32_t { kGatePass = 0, kGateDrop = 1, kGateReject = 2 };

// The length and inner counts of a packet on a channel (true: well formed).
bool StreamPacketWellFormed(const uint8_t* packet, int32_t length);
bool ImmediatePacketWellFormed(const uint8_t* packet, int32_t length);
bool InitialPacketWellFormed(const uint8_t* packet, int32_t length);
// A chat line: 8..100, a multiple of 4, its length byte equal to the length
// and its last byte NUL.
bool ChatLineWellFormed(const uint8_t* packet, int32_t length);

// May `origin` (a connection index) send this packet? False too for a
// packet not well formed on that channel. Reads the owners of the player ids
// (the packet processors of net/transport.h) and the connection records.
bool SenderAllowed(const uint8_t* packet, int32_t length, int32_t origin, bool stream);

// The gates: pass, drop (ignore it) or reject (the origin was rejected here,
// through the network provider's RejectConnection).
GateVerdict GateStreamPacket(const uint8_t* packet, int32_t length, int32_t origin);
GateVerdict GateImmediatePacket(const uint8_t* packet, int32_t length, int32_t origin);

// Rejects a connection that sent a malformed packet: "Invalid (%d) -
// rejecting (%d)" (type, connection) and its transport closed as fatal, or
// "Invalid (%d) - could not find connection" when no transport serves it.
void ValidatePacketSender(int32_t connection, int32_t type);
// A receive ring that overflowed: "%s : OVERFLOW - %s" (what, nickname) and
// the connection's transport closed as fatal.
void ReportConnectionOverflow(const char* what, int32_t connection);

// Decoding: a copy of the packet with every text field ended inside itself
// (its last byte forced to NUL). False for a packet that is not well formed
// on any of its channels.
struct DecodedPacket {
  uint8_t bytes[kExolinkRelayMax] = {};
  int32_t length = 0;
  int32_t type() const { return bytes[0]; }
};
bool DecodeGamePacket(const uint8_t* packet, int32_t length, DecodedPacket& out);

#pragma pack(push, 1)
struct ChatPacket {  // 1
  uint8_t type;
  uint8_t length;
  uint8_t zero[2];
  char text[kChatMax - 4];
};
struct PlayerInfoPacket {  // 3 and 4
  uint8_t type;
  uint8_t zero[3];
  uint8_t info[kPlayerInfoBytes];
};
struct JoinRecordPacket {  // 5
  uint8_t type;
  uint8_t playerId;
  uint8_t zero[2];
  uint32_t checkValue;
  uint32_t skinRef;
  char carName[32];
  uint8_t colours[48];
  uint8_t setup[120];
};
struct ConnectionPacket {  // 7 and 20
  uint8_t type;
  uint8_t connectionId;
  uint8_t admin;
  uint8_t zero;
  char nickname[32];
  char userName[24];
};
struct StartOrderPacket {  // 15
  uint8_t type;
  uint8_t count;
  uint8_t zero[2];
  uint8_t playerIds[32];
};
struct SessionSettingsPacket {  // 19
  uint8_t type;
  uint8_t connectionId;
  uint8_t startDelay;
  uint8_t qualifyMinutes;
  uint8_t raceLength;
  uint8_t wind;
  uint8_t sessionKind;
  uint8_t positionRate;
  uint8_t frameDelay;
  uint8_t admin;
  uint8_t zero[2];
  uint32_t resultsResendFrame;
  uint8_t handicaps[56];
};
struct SeedPacket {  // 36
  uint8_t type;
  uint8_t zero[3];
  uint16_t seed;
  uint16_t seedAgain;
};
struct VoteStatePacket {  // 37
  uint8_t type;
  uint8_t kind;
  uint8_t targetId;
  uint8_t votes;
  uint8_t needed;
  uint8_t voterId;
  uint8_t zero[2];
  char userName[24];
  char nickname[24];
};
struct RaceConditionsPacket {  // 40
  uint8_t type;
  uint8_t zero;
  uint16_t random;
  uint32_t wind[2];
};
struct LayoutBlockPacket {  // 46
  uint8_t type;
  uint8_t count;
  uint8_t last;
  uint8_t zero;
  uint8_t objects[16][8];
};
struct ResultPacket {  // 49
  uint8_t type;
  uint8_t last;
  uint8_t zero[2];
  char name[32];
  char carCode[4];
  uint16_t laps;
  uint16_t driverFlags;
  uint8_t resultFlags;
  uint8_t routeFlag;
  uint16_t penaltySeconds;
  uint32_t raceTime;
  uint32_t bestLap;
  uint8_t playerId;
  uint8_t gridPlace;
  uint8_t handicapMass;
  uint8_t handicapRestriction;
  uint32_t masterId;
  char userName[24];
};
struct RaceProgressRecord {
  uint8_t finished;
  uint8_t penaltyKind;
  uint8_t penaltyCause;
  uint8_t pitStops;
  uint16_t laps;
  uint8_t takeOver[2];
  uint32_t bestLap;
  uint32_t raceTime;
};
struct ResyncPacket {  // 59
  uint8_t type;
  uint8_t first;
  uint8_t zero[2];
  RaceProgressRecord records[8];
};
struct VotesPacket {  // 85
  uint8_t type;
  uint8_t gameVotes;
  uint8_t passedKind;
  uint8_t countdown;
  uint8_t marks[48];
};
#pragma pack(pop)

static_assert(sizeof(ChatPacket) == 100 && offsetof(ChatPacket, text) == 4);
static_assert(sizeof(PlayerInfoPacket) == 68 && offsetof(PlayerInfoPacket, info) == 4);
static_assert(sizeof(JoinRecordPacket) == kJoinRecordBytes && offsetof(JoinRecordPacket, carName) == 12 &&
              offsetof(JoinRecordPacket, colours) == 44 && offsetof(JoinRecordPacket, setup) == 92);
static_assert(sizeof(ConnectionPacket) == 60 && offsetof(ConnectionPacket, userName) == 36);
static_assert(sizeof(StartOrderPacket) == 36);
static_assert(sizeof(SessionSettingsPacket) == 72 && offsetof(SessionSettingsPacket, resultsResendFrame) == 12 &&
              offsetof(SessionSettingsPacket, handicaps) == 16);
static_assert(sizeof(SeedPacket) == 8 && offsetof(SeedPacket, seed) == 4);
static_assert(sizeof(VoteStatePacket) == 56 && offsetof(VoteStatePacket, userName) == 8 &&
              offsetof(VoteStatePacket, nickname) == 32);
static_assert(sizeof(RaceConditionsPacket) == 12 && offsetof(RaceConditionsPacket, wind) == 4);
static_assert(sizeof(LayoutBlockPacket) == 132);
static_assert(sizeof(ResultPacket) == 88 && offsetof(ResultPacket, carCode) == 36 &&
              offsetof(ResultPacket, raceTime) == 48 && offsetof(ResultPacket, playerId) == 56 &&
              offsetof(ResultPacket, masterId) == 60 && offsetof(ResultPacket, userName) == 64);
static_assert(sizeof(RaceProgressRecord) == 16 && offsetof(RaceProgressRecord, bestLap) == 8);
static_assert(sizeof(ResyncPacket) == 132);
static_assert(sizeof(VotesPacket) == 52);

// Builders: each fills `out` field by field and gives the packet's length
// (0 when the input cannot be sent).
int32_t BuildChatLine(const char* text, uint8_t out[kChatMax]);
int32_t BuildConnectionRecord(int32_t type, const ConnectionPacket& record, uint8_t out[60]);
int32_t BuildSessionSettings(const SessionSettingsPacket& settings, uint8_t out[72]);
int32_t BuildHorn(int32_t horn, uint8_t out[4]);
int32_t BuildHeadlightFlash(bool held, uint8_t out[4]);
int32_t BuildStateCheckSeed(uint16_t random, uint8_t out[8]);
int32_t BuildRaceConditions(uint16_t random, const uint32_t wind[2], uint8_t out[12]);
int32_t BuildGuestInGame(uint8_t out[4]);
int32_t BuildPacketRate(int32_t perSecond, uint8_t out[4]);
int32_t BuildLayoutBlock(const uint8_t* objects, int32_t count, bool last, uint8_t out[132]);
int32_t BuildCollisionReport(uint8_t first, uint32_t second, uint8_t out[4]);
int32_t BuildResult(const ResultPacket& result, uint8_t out[88]);
int32_t BuildResync(int32_t first, const RaceProgressRecord records[8], uint8_t out[132]);
int32_t BuildVotes(const VotesPacket& votes, uint8_t out[52]);

// A typed reader's check: the packet is of the type and as long as the
// table gives that type on one of its fixed-length channels.
bool HasTableLength(const uint8_t* packet, int32_t length, int32_t type);
inline bool HasTableLength(const uint8_t* packet, int32_t length, PacketType type) {
  return HasTableLength(packet, length, static_cast<int32_t>(TypeByte(type)));
}

// Typed decoders of the structured types (false: not that type or not well
// formed); texts come out ended inside their fields.
bool ReadChatLine(const uint8_t* packet, int32_t length, ChatPacket& out);
bool ReadJoinRecordPacket(const uint8_t* packet, int32_t length, JoinRecordPacket& out);
bool ReadConnectionRecord(const uint8_t* packet, int32_t length, ConnectionPacket& out);
bool ReadStartOrder(const uint8_t* packet, int32_t length, StartOrderPacket& out);
bool ReadSessionSettings(const uint8_t* packet, int32_t length, SessionSettingsPacket& out);
bool ReadStateCheckSeed(const uint8_t* packet, int32_t length, SeedPacket& out);
bool ReadVoteState(const uint8_t* packet, int32_t length, VoteStatePacket& out);
bool ReadRaceConditions(const uint8_t* packet, int32_t length, RaceConditionsPacket& out);
bool ReadLayoutBlock(const uint8_t* packet, int32_t length, LayoutBlockPacket& out);
bool ReadResult(const uint8_t* packet, int32_t length, ResultPacket& out);
bool ReadResync(const uint8_t* packet, int32_t length, ResyncPacket& out);
bool ReadVotes(const uint8_t* packet, int32_t length, VotesPacket& out);
