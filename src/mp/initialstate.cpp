/*
 * Sends a joining guest the host's current session as a sequence of raw packets, one step per call
 * of SendInitialState. The phase in gInitialState picks the step: layout blocks, then participants
 * one by one, then the results, then connections, race state and settings. Each step advances the
 * progress itself and moves to the next phase when its items run out. That progress is a single
 * record, not one per client, so it serves one joiner at a time and has to be reset before the
 * next one starts.
 */
#include "mp/initialstate.h"

#include <cstring>

#include "base/config.h"
#include "base/frame.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/transport.h"
#include "platform/bytes.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/slotpackets.h"
#include "race/statecheck.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "world/layouttransfer.h"

InitialStateProgress gInitialState;

namespace {

// Clamped to 0..kMaxRaceSlots because the result bounds the index into gRaceState.slots.
int32_t Participants() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > kMaxRaceSlots ? kMaxRaceSlots : n);
}

int32_t Results() {
  const int32_t n = gRaceState.resultCount;
  return n > kMaxRaceSlots ? kMaxRaceSlots : n;
}

// An empty car name marks a slot without a join record; its player info is still sent.
bool HasJoinRecord(const RaceSlot& slot) { return slot.body.carName[0] != 0; }

// Marks the client active just for the raw send and then restores the old value, so the joiner
// does not stay active between steps. The return value is always 1, so callers count packets
// handed over, not packets delivered.
int32_t Send(int32_t client, const uint8_t* packet, int32_t n) {
  NetClient& c = gClients[client];
  const uint8_t was = c.active;
  c.active = 1;
  SendRawToJoiner(client, packet, n);
  c.active = was;
  return 1;
}

int32_t SendLayoutStep(int32_t client) {
  uint8_t block[kLayoutBlockBytes];
  int32_t sent = 0;
  if (MakeLayoutJoinBlock(gInitialState.progress, block)) sent = Send(client, block, kLayoutBlockBytes);
  // Progress moves on even when no block was made, so a block that cannot be built does not stall
  // the join.
  if (++gInitialState.progress >= LayoutJoinBlockCount()) gInitialState = {1, 0};
  return sent;
}

// Sends everything about one participant in a single step: info, join record if there is one, then
// damage state and dents if a car exists. The same buffer is refilled for each packet, so each
// must be sent before the next is built.
int32_t SendParticipantStep(int32_t client) {
  int32_t sent = 0;
  if (gInitialState.progress < Participants()) {
    const RaceSlot& slot = gRaceState.slots[gInitialState.progress];
    uint8_t packet[kJoinRecordBytes];
    sent += Send(client, packet, BuildPlayerInfo(slot.info, packet));
    if (HasJoinRecord(slot)) {
      const uint32_t check = (StepRandom() << 16) + gFramesDone;
      sent += Send(client, packet, BuildJoinRecordPacket(slot, check, packet));
    }
    if (slot.car) {
      slot.car->WriteDamageState(packet, slot.info.playerId);
      sent += Send(client, packet, kCarStatePacketBytes);
      const Car& car = *slot.car;
      // At most 16 dents fit: a 4-byte header plus 16 records of 4 bytes gives the 68 bytes sent.
      // Unused records stay zero.
      const int32_t dents = car.dentCount < 0 ? 0 : (car.dentCount > 16 ? 16 : car.dentCount);
      if (dents > 0) {
        std::memset(packet, 0, 68);
        packet[0] = TypeByte(PacketType::kImpactRecords);
        packet[1] = slot.info.playerId;
        for (int32_t i = 0; i < dents; ++i) {
          uint8_t* r = packet + 4 + 4 * i;
          r[0] = car.dents[i].contact;
          r[1] = car.dents[i].strength;
          plat::StoreLe16(r + 2, car.dents[i].direction);
        }
        sent += Send(client, packet, 68);
      }
    }
  }
  // The results phase is passed over when there are none, as it would send nothing and use up a
  // step.
  if (++gInitialState.progress >= Participants()) gInitialState = {Results() > 0 ? 2 : 3, 0};
  return sent;
}

// Sends all results in one step. Only the final record carries the last flag, so three results go
// out with 0, 0, 1.
int32_t SendResultsStep(int32_t client) {
  const int32_t count = Results();
  int32_t sent = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ResultRecord& r = gRaceState.results[i];
    ResultPacket p = {};
    p.last = i + 1 == count ? 1 : 0;
    std::memcpy(p.name, r.name, sizeof p.name);
    std::memcpy(p.carCode, r.carCode, sizeof p.carCode);
    p.laps = r.laps;
    p.driverFlags = r.driverFlags;
    p.resultFlags = r.resultFlags;
    p.routeFlag = r.routeFlag;
    p.penaltySeconds = r.penaltySeconds;
    p.raceTime = r.raceTime;
    p.bestLap = r.bestLap;
    p.playerId = r.playerId;
    p.gridPlace = r.gridPlace;
    p.handicapMass = r.handicapMass;
    p.handicapRestriction = r.handicapRestriction;
    p.masterId = r.masterId;
    std::memcpy(p.userName, r.userName, sizeof p.userName);
    uint8_t packet[88];
    if (BuildResult(p, packet) == 88) sent += Send(client, packet, 88);
  }
  gInitialState = {3, 0};
  return sent;
}

int32_t SendConnectionsStep(int32_t client) {
  int32_t sent = 0;
  for (int32_t i = 0; i < gConnectionCount && i < kMaxConnections; ++i) {
    ConnectionPacket record = {};
    record.type = TypeByte(PacketType::kConnectionRecord);
    record.connectionId = gConnections[i].id;
    record.admin = gConnections[i].admin;
    std::memcpy(record.nickname, gConnections[i].name, sizeof record.nickname);
    std::memcpy(record.userName, ConnectionName(i), sizeof record.userName);
    uint8_t packet[60];
    if (BuildConnectionRecord(TypeByte(PacketType::kConnectionRecord), record, packet) == 60)
      sent += Send(client, packet, 60);
  }
  // Each block starts 8 participants further on: 12 participants give two blocks, starting at 0
  // and 8, and none gives no block.
  for (int32_t first = 0; first < Participants(); first += 8) {
    uint8_t packet[132];
    sent += Send(client, packet, BuildRaceStateBlock(first, packet));
  }
  NetClient& c = gClients[client];
  // The new id is stored in the client record as well as sent, so host and guest agree on it. The
  // settings that carry it go last, after all the other state.
  c.givenId = static_cast<uint8_t>(NewConnectionId());
  SessionSettingsPacket s = {};
  s.connectionId = c.givenId;
  s.startDelay = gRaceState.delaySeconds;
  s.qualifyMinutes = static_cast<uint8_t>(gHostRace.qualMinutes);
  s.raceLength = static_cast<uint8_t>(gHostRace.raceLength);
  s.wind = static_cast<uint8_t>(gHostRace.wind);
  s.sessionKind = static_cast<uint8_t>(gSessionKind);
  s.positionRate = static_cast<uint8_t>(gConfig.packsPerSec);
  s.frameDelay = static_cast<uint8_t>(gFrameDelay);
  s.admin = c.passwordAccepted;
  s.resultsResendFrame = gRaceState.resultsResendFrame;
  uint8_t packet[72];
  if (BuildSessionSettings(s, packet) == 72) sent += Send(client, packet, 72);
  gInitialState = {kInitialStateDone, 0};
  return sent;
}

}  // namespace

void ResetInitialState() { gInitialState = {}; }

// The checks run in phase order and fall through, so one call can go from phase 0 to 3 when
// layout, participants and results are all empty. Phase 3 is never skipped, since it hands out the
// connection id.
void SkipEmptyInitialPhases() {
  InitialStateProgress& s = gInitialState;
  if (s.phase == 0 && s.progress >= LayoutJoinBlockCount()) s = {1, 0};
  if (s.phase == 1 && s.progress >= Participants()) s = {2, 0};
  if (s.phase == 2 && Results() == 0) s = {3, 0};
}

// Returns the number of packets sent, which is 0 for an index out of range or once the state is
// done. A step can also return 0 while phases remain, so 0 alone does not mean finished; the phase
// tells that.
int32_t SendInitialState(int32_t client) {
  if (client < 0 || client >= kNetClientCount) return 0;
  switch (gInitialState.phase) {
    case 0: return SendLayoutStep(client);
    case 1: return SendParticipantStep(client);
    case 2: return SendResultsStep(client);
    case 3: return SendConnectionsStep(client);
    default: return 0;
  }
}

