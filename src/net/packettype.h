// The game packet types: byte 0 of every game packet names one of them.
// The numbers are the ones the packets carry on the wire, in files and in
// replays; the catalogue (net/catalogue.cpp) pins each name to its number.
//
// A byte from outside is not checked by turning it into a PacketType: every
// byte 0..255 is a value of the type, and a switch on it keeps a default for
// the bytes that name no packet.
#pragma once

#include <cstdint>

enum class PacketType : uint8_t {
  kUnused0 = 0,
  kChatLine = 1,  // a chat line or a "/" command
  kDamageState = 2,
  kJoinRequest = 3,
  kPlayerInfo = 4,
  kJoinRecord = 5,
  kRename = 6,  // a rename or a take-over
  kConnectionRecord = 7,
  kAnimationSet = 8,
  kDrivingSide = 9,
  kTrackChange = 10,
  kRaceSetupChange = 11,
  kFrameDelay = 12,
  kRateReport = 13,
  kReady = 14,
  kStartOrder = 15,
  kUnused16 = 16,
  kSessionRequest = 17,
  kToPits = 18,
  kSessionSettings = 19,
  kNewConnection = 20,
  kKickBanVote = 21,
  kInitialStateRequest = 22,
  kTrackLoaded = 23,
  kNewUserRequest = 24,
  kBye = 25,
  kPlayerFlags = 26,
  kQualifyingTime = 27,
  kRaceLaps = 28,
  kWind = 29,
  kHorn = 30,
  kHeadlightFlash = 31,
  kNewGuestAnnounced = 32,
  kNewGuestFailed = 33,
  kStartInfo = 34,
  kSetupSent = 35,
  kStateCheckSeed = 36,
  kKickBanVoteState = 37,
  kSplitTime = 38,
  kLapTime = 39,
  kRaceConditions = 40,
  kGuestInGame = 41,
  kPacketRate = 42,  // as an immediate packet: an Exolink relay
  kTextMessage = 43,
  kUseTcpPositions = 44,
  kLayoutEdit = 45,       // as an immediate packet: an Exolink relay
  kLayoutBlock = 46,      // as an immediate packet: an Exolink relay
  kStateCheckReply = 47,  // as an immediate packet: an Exolink relay
  kCollisionReport = 48,
  kResult = 49,
  kTimeAdded = 50,
  kUnused51 = 51,
  kClearResults = 52,  // results and laps
  kAllowedCars = 53,
  kHostOptions = 54,
  kHelmetSkin = 55,
  kPitInstructions = 56,
  kCarImpact = 57,
  kImpactRecords = 58,
  kRaceStateResync = 59,
  kPitStop = 60,
  kIntegrityChallenge = 61,
  kIntegrityAnswer = 62,
  kLeave = 63,
  kMessageBlocking = 64,
  kSkinNotFound = 65,
  kPenalty = 66,
  kSetupUpdate = 67,
  kActionNotice = 68,
  kLiveSettings = 69,
  kRaceFlags = 70,
  kTakeOver = 71,
  kMasterValue = 72,
  kCarMessage = 73,
  kCarRaceState = 74,
  kPitStopBegins = 75,
  kPitStopEnds = 76,
  kPitLane = 77,
  kHandicaps = 78,
  kResetRefused = 79,
  kCarReset = 80,
  kCameraView = 81,
  kUnused82 = 82,
  kAdminBan = 83,
  kExolinkPrefixes = 84,
  kVotes = 85,
  kStartCheck = 86,
};

// The byte a packet of this type starts with.
constexpr uint8_t TypeByte(PacketType type) { return static_cast<uint8_t>(type); }

// The type byte 0 of a packet names (possibly none of the catalogue's).
constexpr PacketType PacketTypeOf(const uint8_t* packet) { return static_cast<PacketType>(packet[0]); }
