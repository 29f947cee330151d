/*
 * Reduces the session state to a short record of checksums and, on the host, decides from a
 * guest's record whether that guest still runs the same session. Applying a seed fills
 * gStateCheck; a guest queues that record, while the host keeps its own as the reference for the
 * replies that follow. A reply that differs leads either to a resend of the race progress or to
 * the failure of the connection. gStateCheckClock is shared by these steps: holding or pausing it
 * makes the host discard replies, and postponing it moves the earliest next check.
 */
#include "race/statecheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/checksum.h"
#include "base/frame.h"
#include "base/grip.h"
#include "base/report.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/network.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/gamesession.h"
#include "race/integritycheck.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/session.h"
#include "ui/msglines.h"
#include "vehicle/car.h"
#include "vehicle/tyre.h"
#include "world/trackworld.h"

uint8_t gStateCheck[kStateCheckBytes] = {};
StateCheckClock gStateCheckClock;

namespace {

constexpr uint32_t kErrorColour = 0xFFFF6060u;
constexpr uint32_t kNetTextColour = 0xFFC0C0C0u;
constexpr uint8_t kLineMark = 0x9B;
constexpr uint8_t kAlertJoos = 2;
constexpr uint8_t kAlertOos = 3;
constexpr uint16_t kFlaggedVersionWord = 0x2458;
constexpr uint32_t kMasterFlagVersion = 0x40000000u;
constexpr uint32_t kMasterFlagSetup = 0x20000000u;
constexpr uint32_t kMasterFlagJoining = 0x10000000u;
constexpr float kNoTrackGravity = -9.81f;

// The order must follow StateSection, because the section index selects the name. The leading
// blanks let the names be joined directly into one list, such as " CAR WHL".
const char* const kSectionNames[kStateSectionCount + 1] = {
    " COUNT", " MPSYS", " CONNS", " VOTE", " READY", " RACE", " PLY", " COL",
    " SET",   " WIND",  " OBJS",  " CAR",  " WHL",   " ENG",  " RES", " MAIN",
};

// Clamping keeps the loops inside the slot array even if the count is out of range.
int32_t Participants() { return std::clamp(gRaceState.slotCount, 0, kMaxRaceSlots); }
int32_t Connections() { return std::clamp(gConnectionCount, 1, kMaxConnections); }
bool LiveSession() { return gGameMode == GameMode::kLive; }

void NetLog(const char* line) {
  if (gNetLog) Reports().ShowMessage(line, kNetTextColour);
}

// The stored name may fill all 32 bytes without a terminator, so the copy adds one before it is
// used as a string.
void Nickname(int32_t connection, char out[33]) {
  std::memcpy(out, gConnections[connection].name, 32);
  out[32] = 0;
}

// The track world's two wind values (the bits of speed and direction, as
// packet 40 carries them); nothing without a track.
uint32_t AddWindValues(uint32_t reg) {
  if (!gTrackWorld) return reg;
  reg = CrcAddF32(reg, gTrackWorld->windBaseSpeed);
  return CrcAddF32(reg, gTrackWorld->windBaseDirection);
}

// The four grip curve tables in their byte form (each field little-endian),
// two 544-byte blocks of two tables each.
uint32_t AddGripCurves(uint32_t reg) {
  for (const GripCurveTable& t : gGripCurveTables) {
    // Four header floats and then the samples, so sample 2 starts at byte 24. Writing the bytes
    // out makes the checksum independent of the machine's byte order.
    uint8_t bytes[4 * (4 + kGripCurveSamples)];
    plat::StoreLeF32(bytes, t.peakX);
    plat::StoreLeF32(bytes + 4, t.endX);
    plat::StoreLeF32(bytes + 8, t.riseScale);
    plat::StoreLeF32(bytes + 12, t.step);
    for (int i = 0; i < kGripCurveSamples; ++i) plat::StoreLeF32(bytes + 16 + 4 * i, t.samples[i]);
    reg = CrcAddBytes(reg, bytes, sizeof bytes);
  }
  return reg;
}

// The reply packet of text 43 to every client: byte 1 the alert kind for
// the origin's own client, 0 for the others.
void SendAlertLine(const char* text, int32_t origin, uint8_t alert) {
  // The text starts at byte 4 and is cut to 63 characters plus the terminator; the unused bytes
  // stay zero, and the full 68 bytes are sent whatever the text's length.
  uint8_t packet[68] = {TypeByte(PacketType::kTextMessage)};
  std::snprintf(reinterpret_cast<char*>(packet + 4), 64, "%.63s", text);
  const int32_t clients = LockedClientCount();
  for (int32_t i = 0; i < clients; ++i) {
    packet[1] = gClients[i].connectionIndex == origin ? alert : 0;
    SendImmediatePacket(i, packet, sizeof packet);
  }
}

// The master server hears of a failed guest that it knows.
void TellMasterOfFailure(int32_t origin) {
  const GameConnection& g = gConnections[origin];
  if (g.masterId == 0) return;
  // The flags share one word with the id. Id 0x12 of a guest that was never in sync, with the race
  // stopped and no version flag, is sent as 0x30000012.
  uint32_t word = g.masterId;
  const int32_t client = FindClientById(origin);
  if (client >= 0 && gClients[client].versionCode == kFlaggedVersionWord) word |= kMasterFlagVersion;
  if (gGameMode == GameMode::kRaceStopped) word |= kMasterFlagSetup;
  if (!g.inSync) word |= kMasterFlagJoining;
  uint8_t message[8] = {'O', 'O', 'S', 0};
  plat::StoreLe32(message + 4, word);
  Network().SendRawToMaster(message, sizeof message);
}

}  // namespace

const char* StateSectionName(int32_t index) {
  return index >= 0 && index <= kStateSectionCount ? kSectionNames[index] : "";
}

void ResetStateChecks() {
  // With byte 0 cleared, EvaluateStateCheckReply judges no reply until a seed has been applied in
  // the new session.
  std::memset(gStateCheck, 0, sizeof gStateCheck);
  gStateCheckClock = StateCheckClock{};
}

void PostponeSyncCheck() {
  // The maximum lets the step move only forward: at step 1000 a next check at 1100 becomes 1200,
  // while one already set for 1500 stays.
  gStateCheckClock.nextCheckStep = std::max(gStateCheckClock.nextCheckStep, gFramesDone + kStateCheckPostponeSteps);
}

void HoldStateChecks() {
  // Called at step 1000, this discards replies up to and including step 1800; evaluation resumes
  // at 1801.
  gStateCheckClock.holdStep = gFramesDone + kStateCheckHoldSteps;
  PostponeSyncCheck();
}

// The pause has no time limit: it lasts until GuestEnteredRace or ResetStateChecks clears it.
void PauseStateChecks() { gStateCheckClock.paused = 1; }

// Each copy must feed the same values in the same order and width, since the registers depend on
// all three. A change to one section here therefore makes copies built without it disagree.
void ComputeStateChecks(uint32_t seed) {
  uint8_t record[kStateCheckBytes] = {TypeByte(PacketType::kStateCheckReply)};
  uint32_t overall = seed;
  // The record keeps only the low byte of a section, but the whole register enters the overall
  // value. Registers 0x1234 and 0x5634 both store 0x34, and the difference then shows up in the
  // overall checksum alone. As that value is chained, the order of the calls matters too.
  const auto take = [&](int32_t section, uint32_t reg) {
    record[1 + section] = static_cast<uint8_t>(reg);
    overall = CrcAddU32(overall, reg);
  };
  const bool live = LiveSession();

  // The step itself is the starting register, so copies that apply the seed at different steps
  // already differ in this section.
  uint32_t reg = CrcAddU32(gFramesDone, gRaceStartFrame);
  take(kSecCount, reg);

  int32_t voteKind = 0;
  const int32_t voteCounter = Network().GameVoteCountdown(&voteKind);
  reg = static_cast<uint32_t>(voteKind);
  reg = CrcAddU32(reg, gRaceState.delaySeconds);
  reg = CrcAddU32(reg, static_cast<uint32_t>(voteCounter));
  const int32_t connections = Connections();
  const int32_t settings[] = {static_cast<int32_t>(gGameMode), Network().TrackChangeState(),
                              static_cast<int32_t>(gSessionPhase), gSessionTrack.config,
                              gSessionTrack.reversed,          gSessionTrack.environment,
                              gRaceState.qualifyingMinutes,    gRaceState.raceLength,
                              gRaceState.wind,                 connections};
  for (int32_t value : settings) reg = CrcAddU8(reg, static_cast<uint8_t>(value));
  take(kSecMpSys, reg);

  uint32_t conns = 0, votes = 0, ready = 0;
  for (int32_t c = 0; c < connections; ++c) {
    const GameConnection& g = gConnections[c];
    votes = CrcAddU8(votes, g.vote);
    char nickname[33];
    Nickname(c, nickname);
    conns = CrcAddU8(conns, g.id);
    conns = CrcAddU8(conns, g.admin);
    conns = CrcAddString(conns, nickname);
    // The ready marks are summed modulo 256 rather than chained, so marks 1, 0, 1 and 0, 1, 1 give
    // the same value.
    ready = (ready + gReadyMarks[c]) & 0xFFu;
  }
  take(kSecConns, conns);
  take(kSecVote, votes);
  take(kSecReady, ready);

  const int32_t participants = Participants();
  reg = static_cast<uint32_t>(participants);
  // Without a track a fixed gravity stands in, so this section can still be computed the same way.
  reg = CrcAddF32(reg, gTrackWorld ? gTrackWorld->gravity : kNoTrackGravity);
  reg = CrcAddF32(reg, gGameClock.gameSpeed);
  uint8_t surfaces[kSurfaceKindCount * kSurfaceRowBytes];
  SurfaceTableBytes(surfaces);
  reg = CrcAddBytes(reg, surfaces, sizeof surfaces);
  reg = AddGripCurves(reg);
  // The wind enters here as well as in its own section, so a wind difference in a live session
  // normally marks both.
  if (live) reg = AddWindValues(reg);
  take(kSecRace, reg);

  uint32_t players = 0, colours = 0, setups = 0;
  for (int32_t i = 0; i < participants; ++i) {
    const RaceSlot& slot = gRaceState.slots[i];
    char name[25];
    std::memcpy(name, slot.info.name, 24);
    name[24] = 0;
    uint8_t body[kSlotBodyBytes];
    // The body is checked in its serialised form, split by offset: 4 to 35, 36 to 83 and 84 to
    // 203. Bytes 0 to 3 enter none of the sections.
    WriteSlotBody(slot.body, body);
    players = CrcAddString(players, name);
    players = CrcAddU8(players, slot.info.connectionIndex);
    players = CrcAddU16(players, slot.info.flags);
    players = CrcAddU8(players, slot.info.figure);
    players = CrcAddU8(players, slot.info.playerId);
    players = CrcAddU8(players, slot.info.startPosition);
    players = CrcAddBytes(players, body + 4, 32);  // the car
    colours = CrcAddBytes(colours, body + 36, 48);  // skin and colours
    setups = CrcAddBytes(setups, body + 84, 120);   // the setup
  }
  take(kSecPly, players);
  take(kSecCol, colours);
  take(kSecSet, setups);

  take(kSecWind, live ? AddWindValues(0) : 0);

  const uint32_t objects = gTrackWorld ? static_cast<uint32_t>(gTrackWorld->layoutObjectCount) : 0;
  take(kSecObjs, objects);

  // The four sums are handed from car to car in slot order and stay zero outside a live session.
  uint32_t sums[4] = {};
  if (live) {
    for (int32_t i = 0; i < participants; ++i)
      if (const Car* car = gRaceState.slots[i].car) car->StateChecksum(sums);
  }
  take(kSecCar, sums[0]);
  take(kSecWhl, sums[1]);
  take(kSecEng, sums[2]);
  take(kSecRes, sums[3]);

  plat::StoreLe32(record + 16, overall);
  // The record is built aside and copied only when complete, so gStateCheck goes from one finished
  // record to the next.
  std::memcpy(gStateCheck, record, sizeof gStateCheck);
  if (gMultiplayerOn && !gIsHost) QueueGamePacket(gStateCheck, kStateCheckBytes);
}

int32_t ApplyStateCheckSeed(const uint8_t* packet, int32_t length, int32_t connection) {
  // Only an eight-byte packet from connection 0 is accepted; the seed is its second word.
  if (!packet || length != 8 || connection != 0) return 0;
  if (IsActiveHost()) gStateCheckClock.lastSeedStep = gFramesDone;
  ComputeStateChecks(plat::LoadLe32(packet + 4));
  // The guests' programs are checked with the state.
  if (IsActiveHost()) ChallengeGuestPrograms();
  return 1;
}

// Returns 0 for a reply that is ignored and 1 for one that was judged, whether it matched, led to
// a resend or failed the guest.
int32_t EvaluateStateCheckReply(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!IsActiveHost()) return 0;
  if (!packet || length != kStateCheckBytes || connection < 0 || connection >= Connections()) return 0;
  GameConnection& g = gConnections[connection];
  char nickname[33];
  Nickname(connection, nickname);
  char line[128];
  if (!g.awaitingSync) {
    std::snprintf(line, sizeof line, "%s^8 - Unexpected Sync Reply", nickname);
    Reports().ShowMessage(line, kErrorColour);
    return 0;
  }
  // Clearing the mark first means each check accepts one reply per connection, even if that reply
  // is then discarded below.
  g.awaitingSync = 0;
  // A failed connection is never checked again.
  if (g.state == kConnectionFailed) return 0;
  // The reply is dropped unjudged when the host has no record to compare, during a hold or pause,
  // and for the host's own connection.
  if (gStateCheck[0] != TypeByte(PacketType::kStateCheckReply) || gFramesDone <= gStateCheckClock.holdStep ||
      gStateCheckClock.paused || connection == gOwnConnection)
    return 0;

  char sections[128] = "";
  bool others = false, progress = false;
  for (int32_t s = 0; s < kStateSectionCount; ++s) {
    if (packet[1 + s] == gStateCheck[1 + s]) continue;
    std::strncat(sections, kSectionNames[s], sizeof sections - std::strlen(sections) - 1);
    (s == kSecRes ? progress : others) = true;
  }
  // The overall value is compared only when all section bytes agree, as it would differ along with
  // any of them. MAIN alone thus means a difference the low bytes did not show.
  if (!others && !progress && plat::LoadLe32(packet + 16) != plat::LoadLe32(gStateCheck + 16)) {
    std::strncat(sections, kSectionNames[kStateSectionCount], sizeof sections - std::strlen(sections) - 1);
    others = true;
  }
  if (!others && !progress) {
    // From the first match on, the guest counts as joined: a later difference gets no resend and
    // is reported as OOS instead of JOOS.
    g.inSync = 1;
    return 1;
  }
  // A joining guest that only lacks the race progress gets it again.
  if (!g.inSync && !others && g.resyncCount < kStateMaxResyncs) {
    // The count goes up before the resend, so once it stands at 5 the next differing reply fails
    // the guest.
    ++g.resyncCount;
    std::snprintf(line, sizeof line, "JOOS : Resync RES (%d)", g.resyncCount);
    NetLog(line);
    SendRaceStateBlocks(FindClientForConnection(connection, "OOS"));
    PostponeSyncCheck();
    return 1;
  }
  TellMasterOfFailure(connection);
  // This state is final for the checks: later replies from the connection return early, so the
  // failure is announced once.
  g.state = kConnectionFailed;
  // A guest that had matched before and now differs in CAR and WHL is reported as "OOS - CAR WHL"
  // after its name.
  std::snprintf(line, sizeof line, "%c %s^1 : %s -%s", kLineMark, nickname, g.inSync ? "OOS" : "JOOS", sections);
  ShowMessageExternal(line, kColourDefault);
  SendAlertLine(line, connection, g.inSync ? kAlertOos : kAlertJoos);
  return 1;
}

int32_t GuestEnteredRace(const uint8_t* packet, int32_t length, int32_t connection) {
  (void)packet;
  (void)length;
  (void)connection;
  if (!IsActiveHost() || gGameMode != GameMode::kLive || !gTrackWorld) return 0;
  // The conditions are queued and flushed before the pause ends, and the postponement then leaves
  // 200 steps before a new check may start.
  QueueRaceConditions();
  FlushGamePackets(0);
  gStateCheckClock.paused = 0;
  PostponeSyncCheck();
  return 1;
}

int32_t BuildRaceStateBlock(int32_t first, uint8_t out[132]) {
  RaceProgressRecord records[8] = {};
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t i = first + k;
    // Positions past the last participant keep their zeroed record. With 10 participants and first
    // at 8, records 0 and 1 are filled and 2 to 7 stay zero.
    if (i < 0 || i >= Participants() || !gRaceState.slots[i].car) continue;
    uint8_t b[16];
    gRaceState.slots[i].car->WritePitState(b);
    RaceProgressRecord& r = records[k];
    r.finished = b[0];
    r.penaltyKind = b[1];
    r.penaltyCause = b[2];
    r.pitStops = b[3];
    r.laps = static_cast<uint16_t>(plat::LoadLe16(b + 4));
    r.takeOver[0] = b[6];
    r.takeOver[1] = b[7];
    r.bestLap = plat::LoadLe32(b + 8);
    r.raceTime = plat::LoadLe32(b + 12);
  }
  return BuildResync(first, records, out);
}

void SendRaceStateBlocks(int32_t client) {
  // A failed client lookup arrives here as a negative index and sends nothing.
  if (client < 0) return;
  // Ten participants take two packets, starting at 0 and 8.
  for (int32_t first = 0; first < Participants(); first += 8) {
    uint8_t packet[132];
    SendImmediatePacket(client, packet, BuildRaceStateBlock(first, packet));
  }
}
