/*
 * Checks arriving race packets and applies them to the cars in the race slots. Both entry points
 * pass the packet through a gate, then switch on its type; a case tests length and sender before
 * it touches a car. A reset takes both paths: the host judges the request in CheckReset and queues
 * a grant or a refusal, which ProcessSessionPacket then applies or shows. The class at the end
 * hands the transport's calls to the free functions.
 */
#include "race/gamepackets.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/debuglog.h"
#include "base/report.h"
#include "net/catalogue.h"
#include "net/transport.h"
#include "race/fastestlap.h"
#include "race/racestate.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "world/resetcheck.h"

namespace {

constexpr uint32_t kNoticeGrey = 0xFFC0C0C0u;
constexpr uint32_t kHostResetsAllowed = 0x80;

const char* const kActionTexts[4] = {"", "KICK", "BAN", "SPECTATE"};
const char* const kCauseTexts[7] = {"UNKNOWN",   "GIVEN BY ADMINISTRATOR", "WRONG WAY",        "FALSE START",
                                    "SPEEDING IN THE PIT LANE", "PIT STOP TOO SHORT", "PIT STOP TOO LATE"};

// Holds the count to 0..32, so the slot loops here stay in that range whatever the shared count
// says.
int32_t SlotCount() {
  const int32_t n = gRaceState.slotCount;
  return n < 0 ? 0 : (n > 32 ? 32 : n);
}

RaceSlot* SlotOfPlayer(uint8_t playerId) {
  const int32_t n = SlotCount();
  for (int32_t i = 0; i < n; ++i) {
    if (gRaceState.slots[i].info.playerId == playerId) return &gRaceState.slots[i];
  }
  return nullptr;
}

// Returns 0 so that a case can log and leave in one statement.
int32_t Refuse(const char* what, PacketType type, int32_t length, int32_t connection) {
  char line[128];
  std::snprintf(line, sizeof line, "game packet %d (%d bytes) from connection %d refused: %s", TypeByte(type), length,
                connection, what);
  DebugLog(line);
  return 0;
}

// The slot's car for a packet that only the owner of the slot or the host
// may send; null (refused) otherwise.
RaceSlot* OwnedSlot(const uint8_t* packet, int32_t connection) {
  RaceSlot* slot = SlotOfPlayer(packet[1]);
  if (!slot || !slot->car) return nullptr;
  // Connection 0, the host, passes for any slot; others pass only for a slot with their own
  // connection index.
  if (connection != 0 && connection != slot->info.connectionIndex) return nullptr;
  return slot;
}

bool ResetsAllowed() { return !gMultiplayerOn || (gHostOptions & kHostResetsAllowed) != 0; }

int32_t StreamBytes(PacketType type) { return PacketSpecOf(TypeByte(type)).streamBytes; }
// The table's minimum length serves here as the exact length the immediate cases ask for.
int32_t ImmediateBytes(PacketType type) { return PacketSpecOf(TypeByte(type)).immMin; }

int32_t CheckReset(const uint8_t* packet, int32_t length, int32_t connection) {
  constexpr PacketType type = PacketType::kCarReset;
  if (length != ImmediateBytes(type)) return Refuse("wrong length", type, length, connection);
  if (!gIsHost) return Refuse("not the host", type, length, connection);
  RaceSlot* slot = OwnedSlot(packet, connection);
  if (!slot) return Refuse("sender does not own the car", type, length, connection);
  // With resets switched off the request is dropped without a log line or an answer to the sender.
  if (!(gHostOptions & kHostResetsAllowed)) return 0;
  // The check works on this copy and the copy is what gets queued as the grant, not the received
  // packet.
  uint8_t request[kResetRequestBytes];
  std::memcpy(request, packet, sizeof request);
  // The slot's index in the table, taken from the pointer difference.
  const int32_t row = static_cast<int32_t>(slot - gRaceState.slots);
  const int32_t result = CheckResetRequest(*slot->car, request, length, row);
  if (result == kResetAllowed) {
    // With byte 3 set, the position is read from bytes 12, 16 and 20 and kept in the car's race
    // data before the grant goes out.
    if (request[3]) {
      slot->car->race.recentlyReset = 1;
      for (int i = 0; i < 3; ++i) slot->car->race.resetPosition[i] = PacketI32(request + 12 + 4 * i);
    }
    QueueGamePacket(request, kResetRequestBytes);
    FlushGamePackets(0);
    return 1;
  }
  // Only results in this range are sent back as a reason, the same range the kResetRefused case
  // accepts; any other result ends with no answer.
  if (result >= kResetHitsCar && result <= kResetYellowFlag) {
    const uint8_t refusal[4] = {TypeByte(PacketType::kResetRefused), request[1], static_cast<uint8_t>(result), 0};
    QueueGamePacket(refusal, 4);
    FlushGamePackets(0);
    return 1;
  }
  return 0;
}

int32_t RaceStateBlock(const uint8_t* packet, int32_t length, int32_t connection) {
  constexpr PacketType type = PacketType::kRaceStateResync;
  if (length != ImmediateBytes(type)) return Refuse("wrong length", type, length, connection);
  if (connection != 0) return Refuse("not from the host", type, length, connection);
  const int32_t first = packet[1];
  // A block covers 8 slots, so the highest first slot is 24, which reaches 31; 25 is refused.
  if (first + 7 >= 32) return Refuse("slot index out of range", type, length, connection);
  const int32_t n = SlotCount();
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t index = first + i;
    // Slots past the current count or without a car are skipped, and the rest of the block still
    // applies.
    if (index >= n || !gRaceState.slots[index].car) continue;
    // Entries are 16 bytes apart after a 4-byte header: the third one (i = 2) starts at byte 36.
    gRaceState.slots[index].car->ApplyPitState(packet + 4 + 16 * i, kPitStateBytes);
  }
  return 1;
}

int32_t ActionNotice(const uint8_t* packet, int32_t length, int32_t connection) {
  constexpr PacketType type = PacketType::kActionNotice;
  if (length != ImmediateBytes(type)) return Refuse("wrong length", type, length, connection);
  if (connection != 0) return Refuse("not from the host", type, length, connection);
  // These bounds keep the lookups in kActionTexts (4 entries) and kCauseTexts (7 entries) inside
  // their tables.
  if (packet[2] > 3 || packet[3] > 6) return Refuse("action or cause out of range", type, length, connection);
  RaceSlot* slot = SlotOfPlayer(packet[1]);
  // A notice for a car of another connection is normal traffic here, so it is ignored without a
  // log line.
  if (!slot || !slot->car || slot->info.connectionIndex != OwnConnection()) return 0;
  std::memcpy(slot->car->race.wrongWayDisplay, packet, 4);
  Sound().PlayUiSound(UiSound::kError);
  // Action 0 has no text: it updates the display bytes and plays the sound but shows no message.
  // Action 3 with cause 2 ends in "SPECTATE - WRONG WAY".
  if (packet[2] >= 1) {
    char name[25];
    std::memcpy(name, slot->info.name, 24);
    name[24] = 0;
    char line[160];
    std::snprintf(line, sizeof line, "%s^8 - %s - %s", name, kActionTexts[packet[2]], kCauseTexts[packet[3]]);
    Reports().ShowMessage(line, kNoticeGrey);
  }
  return 1;
}

}  // namespace

int32_t OwnConnection() { return OwnConnectionId(); }

int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!packet || length < 1) return 0;
  if (GateImmediatePacket(packet, length, connection) != kGatePass) return 0;
  switch (PacketTypeOf(packet)) {
    case PacketType::kRaceStateResync:
      return RaceStateBlock(packet, length, connection);
    case PacketType::kActionNotice:
      return ActionNotice(packet, length, connection);
    case PacketType::kCarReset:
      return CheckReset(packet, length, connection);
    default:
      return 0;
  }
}

int32_t ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!packet || length < 1) return 0;
  if (GateStreamPacket(packet, length, connection) != kGatePass) return 0;
  const PacketType type = PacketTypeOf(packet);
  switch (type) {
    case PacketType::kDamageState: {
      if (length != StreamBytes(PacketType::kDamageState)) return Refuse("wrong length", type, length, connection);
      RaceSlot* slot = OwnedSlot(packet, connection);
      if (!slot) return Refuse("sender does not own the car", type, length, connection);
      // A car that is not parked ignores the record, without a log line; impacts below follow the
      // same rule.
      if (!slot->car->parked) return 0;
      return slot->car->ApplyDamageState(packet, length) ? 1 : 0;
    }
    case PacketType::kCarImpact: {
      if (length != StreamBytes(PacketType::kCarImpact)) return Refuse("wrong length", type, length, connection);
      RaceSlot* slot = OwnedSlot(packet, connection);
      if (!slot) return Refuse("sender does not own the car", type, length, connection);
      if (!slot->car->parked) return 0;
      // Byte 4 is the contact index and also part of the value handed to RecordImpact, so it is
      // checked first.
      if (packet[4] >= slot->car->contactCount) return Refuse("contact index out of range", type, length, connection);
      slot->car->RecordImpact(PacketU32(packet + 4));
      return 1;
    }
    case PacketType::kResetRefused: {
      if (length != StreamBytes(PacketType::kResetRefused)) return Refuse("wrong length", type, length, connection);
      if (connection != 0) return Refuse("not from the host", type, length, connection);
      if (packet[2] < kResetHitsCar || packet[2] > kResetYellowFlag)
        return Refuse("reason out of range", type, length, connection);
      RaceSlot* slot = SlotOfPlayer(packet[1]);
      if (!slot || !slot->car) return Refuse("no such car", type, length, connection);
      // The refusal counts as applied on every copy that knows the car, but only the copy owning
      // its slot shows it.
      if (slot->info.connectionIndex == OwnConnection()) ShowResetRefusal(packet[2]);
      return 1;
    }
    case PacketType::kCarReset: {
      if (length != StreamBytes(PacketType::kCarReset)) return Refuse("wrong length", type, length, connection);
      if (connection != 0) return Refuse("not from the host", type, length, connection);
      RaceSlot* slot = SlotOfPlayer(packet[1]);
      if (!slot || !slot->car) return Refuse("no such car", type, length, connection);
      if (!ResetsAllowed()) return 0;
      return ApplyResetRequest(*slot->car, packet, length) ? 1 : 0;
    }
    default:
      return 0;
  }
}

int32_t CarCaseProcessors::ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) {
  // The leading :: selects the free function; without it the method would call itself without end.
  return ::ProcessGamePacket(packet, length, connection);
}
int32_t CarCaseProcessors::ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) {
  return ::ProcessSessionPacket(packet, length, connection);
}

// Gives the connection of the first slot with this player id, or -1 when no slot has it.
int32_t CarCaseProcessors::PlayerConnection(int32_t playerId) {
  const int32_t n = SlotCount();
  for (int32_t i = 0; i < n; ++i) {
    const PlayerInfo& info = gRaceState.slots[i].info;
    if (info.playerId == playerId) return info.connectionIndex;
  }
  return -1;
}

void CarCaseProcessors::StepDone() {
  SettleRaceResults(gFramesDone, gFrameDelay, IsActiveHost());
  CountDownFastestLapNotice();
}
