/*
 * Applies the session's packets about drivers, cars, laps, pit stops, penalties and race settings
 * to gRaceState, and runs the clock of the setup screen. Packet 3 is taken at once by
 * ProcessGamePacket; the types listed in ProcessSessionPacket come from the step stream and must
 * pass the gate and an exact length check. A join goes in a circle: SendJoinRequest sends packet 3
 * to the host, JoinRequest queues it again as packet 4 with a fresh id, and PlayerInfoPacket4
 * enters the driver. Packet 5 then brings the car, and packet 14 the ready marks that let
 * StartRaceFromSetup leave the setup.
 */
#include "net/sessionpackets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/frame.h"
#include "base/smallfiles.h"
#include "base/report.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "net/gamepackets.h"
#include "platform/bytes.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/network.h"
#include "services/screens.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

constexpr uint32_t kPitStopRequired = 0x40;
constexpr int32_t kFastestLapNoticeSteps = 400;

int32_t SlotCount() { return std::min<int32_t>(std::max(gRaceState.slotCount, 0), kMaxRaceSlots); }

// Without a track there is one place, so the tests of places against drivers can still let a first
// driver in.
int32_t StartPositions() { return gTrackWorld ? gTrackWorld->StartPositionCount() : 1; }

void SlotName(const RaceSlot& slot, char out[25]) {
  std::memcpy(out, slot.info.name, 24);
  out[24] = 0;
}

void ShowNamed(const char* format, const RaceSlot& slot) {
  char name[25];
  SlotName(slot, name);
  char line[128];
  std::snprintf(line, sizeof line, format, name);
  Reports().ShowMessageSystem(line);
}

bool IsOwnCopy(int32_t connection) { return connection == gOwnConnection && !gMprPlaying; }

// raceFrame counts 100 steps a second: a delay of 3 s means started from frame 300 on.
bool RaceStarted() { return gRaceState.raceFrame >= static_cast<uint32_t>(gRaceState.delaySeconds) * 100u; }

// The participant of a race packet (player id in byte 1) that has a car,
// once the race has started; null otherwise.
RaceSlot* RacingSlot(const uint8_t* packet) {
  if (!gRaceState.created || !RaceStarted()) return nullptr;
  // A slot can be in the list without a car, for instance after ToPits, and the callers use
  // slot->car unchecked.
  RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
  return slot && slot->car ? slot : nullptr;
}

bool PitStopMandatory() {
  return (gHostOptions & kPitStopRequired) && gSessionPhase == 1 && gRaceState.raceLength >= 2;
}

// lapsDone counts whole laps, so in a race of 10 laps this turns true at 9. A lap count of 0 or
// less has no last lap.
bool OnLastLap(const Car& car) {
  const int32_t laps = gRaceState.LapCount();
  return laps > 0 && car.race.lapsDone + 1 >= laps;
}

// The host's penalty for a mandatory stop not made: 30 s, or a stop-go on
// top of a penalty already given.
void QueueLateStopPenalty(const RaceSlot& slot) {
  if (!IsHostNotReplay()) return;
  const uint8_t penalty = slot.car->race.penalty == 0 ? 5 : 3;
  const uint8_t packet[4] = {66, slot.info.playerId, penalty, 6};
  // The car is not changed here. The packet goes through the rings like other stream packets, and
  // Penalty sets the car when its step is played.
  QueueGamePacket(packet, 4);
  FlushGamePackets(0);
}

// ---- immediate ----

int32_t JoinRequest(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!gIsHost) return 0;
  // packet[27] is the last of the 24 name bytes (4 + 23); a zero there means that the name ends
  // inside its field.
  if (length != 68 || packet[27] != 0) {
    ValidatePacketSender(connection, 3);
    return 0;
  }
  const int32_t n = StartPositions();
  const int32_t count = SlotCount();
  if (!gMultiplayerOn) {
    if (n <= count) return 0;
  } else if (connection == 0) {
    char name[25];
    std::memcpy(name, packet + 4, 24);
    name[24] = 0;
    if (!gTrackWorld || gMaxRaceCars <= count || n <= count) {
      Reports().ShowMessageSystem("Race is full");
      return 0;
    }
    if (gRaceState.NameUsedByOtherConnection(name, 0)) {
      Reports().ShowMessageSystem("Name is already used");
      return 0;
    }
  } else {
    // A guest's request: the full admission rules wait for the host panel;
    // the car limit and the start places hold.
    if (gMaxRaceCars <= count || n <= count) return 0;
  }
  if (gGuestConnecting) return 0;
  const int32_t id = NewConnectionId();
  if (id == 0) return 0;
  uint8_t out[68];
  std::memcpy(out, packet, 68);
  // The request's bytes become the answer: the type turns from 3 into 4 and the id goes to offset
  // 37 of the player info, over whatever the sender put there.
  out[0] = 4;
  out[1] = out[2] = out[3] = 0;
  out[4 + 37] = static_cast<uint8_t>(id);
  if (QueueGamePacketIfRoom(out, 68)) FlushGamePackets(0);
  return 1;
}

// ---- stream ----

int32_t PlayerInfoPacket4(const uint8_t* packet, int32_t connection) {
  uint8_t bytes[kPlayerInfoBytes];
  std::memcpy(bytes, packet + 4, kPlayerInfoBytes);
  bytes[23] = 0;
  PlayerInfo info;
  info.ReadBytes(bytes);
  (void)connection;
  // The owning connection must be one of the session's.
  int32_t owner = -1;
  for (int32_t i = 0; i < std::max(gConnectionCount, 1); ++i) {
    if (gConnections[i].id == info.connectionId) owner = i;
  }
  if (owner < 0) return 0;
  if (gGameMode == 1) {
    gRaceState.SetPlayerInfo(info);
    return 1;
  }
  if (gGameMode != 2) return 0;
  // In a running race a connection's existing driver of kind 0 or 1 is overwritten in place and
  // gets no second slot. The new playerId comes with the info, so later packets find the slot
  // under that id.
  if (info.kind < 2) {
    const int32_t n = SlotCount();
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (slot.info.connectionId != info.connectionId || slot.info.kind >= 2) continue;
      const uint8_t kind = slot.info.kind;
      const uint8_t joinedLate = slot.info.noStartPosition;
      slot.info = info;
      slot.info.kind = kind;
      slot.info.noStartPosition = joinedLate;
      ShowNamed(slot.car ? "%s^8 updated controls" : "%s^8 does not have a car", slot);
      return 1;
    }
  }
  if (SlotCount() < std::min(StartPositions(), gMaxRaceCars)) gRaceState.SetPlayerInfo(info);
  return 1;
}

// Byte 1 picks the change: 0 removes the player in byte 2, 1 swaps the players in bytes 2 and 3, 2
// empties the list. Unknown ids leave the list as it is.
int32_t SetupChange(const uint8_t* packet) {
  if (gGameMode != 1) return 0;
  switch (packet[1]) {
    case 0: {
      int32_t index = -1;
      if (gRaceState.FindSlotById(packet[2], &index) && index >= 0) gRaceState.RemoveSlot(index);
      break;
    }
    case 1: {
      int32_t a = -1, b = -1;
      if (gRaceState.FindSlotById(packet[2], &a) && gRaceState.FindSlotById(packet[3], &b) && a >= 0 && b >= 0 &&
          a != b) {
        std::swap(gRaceState.slots[a], gRaceState.slots[b]);
        // std::swap moves whole slots to each other's place, so pointers that rest on a slot's
        // position have to be set again.
        gRaceState.FixCarPointers();
        gRaceState.ResetSelection();
      }
      break;
    }
    case 2:
      gRaceState.ReleaseSlots();
      gRaceState.slotCount = 0;
      gRaceState.ResetSelection();
      break;
    default:
      return 0;
  }
  // The removed driver may have been the only one of a connection not yet ready, so the start
  // condition can become true here.
  StartRaceFromSetup();
  return 1;
}

int32_t ToPits(int32_t connection) {
  if (gGuestConnecting) {
    if (IsOwnCopy(connection)) Reports().ShowMessageSystem("Can't pit - a guest is connecting");
    return 0;
  }
  if (gGameMode == 2) {
    if (!Network().VoteAllowsAction()) return 0;
    const int32_t n = SlotCount();
    const int32_t id = gConnections[std::clamp(connection, 0, kMaxConnections - 1)].id;
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (slot.info.connectionId != id || slot.info.kind >= 2 || !slot.car) continue;
      ShowNamed("%s^8 pitted", slot);
      slot.ReleaseCar();
      // The driver keeps the slot without a car until packet 5 brings a new one through
      // ApplyCarInfo.
      slot.info.flags |= 1;
    }
    return 1;
  }
  if (gGameMode == 1 && connection >= 0 && connection < kMaxConnections) gReadyMarks[connection] = 0;
  return 1;
}

int32_t Split(const uint8_t* packet) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  const int32_t time = static_cast<int32_t>(plat::LoadLe32(packet + 4));
  if (car.remote) {
    car.race.lastTime = time;
    // time is in steps: a split of 2300 received at frame 5000 puts the lap's start at 2700. A
    // local car keeps its own values.
    car.race.lapStartStep = static_cast<int32_t>(gRaceState.raceFrame) - time;
    car.race.nextCheckpoint = packet[2];
    car.StartLapTimeHold();
  }
  // The first split of the last lap without the mandatory stop.
  if (PitStopMandatory() && car.race.pitStops == 0 && packet[2] == 3 && OnLastLap(car)) QueueLateStopPenalty(*slot);
  return 1;
}

// The packet holds the player id in byte 1, the laps in bytes 2 and 3, the lap time from byte 4
// and the race time from byte 8. The best lap is updated first, then it is decided whether the car
// has finished.
int32_t Lap(const uint8_t* packet) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  const uint16_t laps = plat::LoadLe16(packet + 2);
  const int32_t lap = static_cast<int32_t>(plat::LoadLe32(packet + 4));
  const int32_t raceTime = static_cast<int32_t>(plat::LoadLe32(packet + 8));
  int32_t index = -1;
  gRaceState.FindSlotById(packet[1], &index);
  if (gSessionPhase == 2 && lap < 360000) gRaceState.AddTimedResult(index, lap, 0, 0);
  const bool firstOrBetter = car.race.bestLap < 0 || lap < car.race.bestLap;
  if (firstOrBetter) car.race.bestLap = lap;
  const bool fastestCandidate = firstOrBetter && SlotCount() >= 2 && laps >= 2;
  car.race.totalRaceTime = raceTime;
  car.race.lapsCompleted = laps;
  if (car.remote) {
    // A remote car starts its next lap at the step in which the packet is played; checkpoint 2 is
    // the first it meets after the line.
    car.race.lapStartStep = static_cast<int32_t>(gRaceState.raceFrame);
    car.race.nextCheckpoint = 2;
    car.race.lastTime = lap;
    car.race.lapsDone = laps;
  }
  if (!IsRaceSession()) return 1;
  if (gLayoutStart.defined) {
    if (laps == gRaceState.LapCount()) {
      car.MarkFinished();
      gRaceState.AddTimedResult(index, car.race.bestLap, raceTime, 0);
    }
    return 1;
  }
  if (car.race.resultRecorded) return 1;
  // Once somebody has finished, a car past the winner's time finishes too.
  const bool winnerBeaten = gRaceState.resultCount > 0 && static_cast<uint32_t>(raceTime) > gRaceState.results[0].raceTime;
  // Three ways to finish: CarHasFinished says so, finishAll is set, or the race time is past the
  // winner's. With a winner at 60000, a lap ended at 60500 finishes the car even when it is laps
  // behind.
  if (!gRaceState.CarHasFinished(laps, raceTime, car) && !gRaceState.finishAll && !winnerBeaten) return 1;
  car.MarkFinished();
  gRaceState.AddResult(index, raceTime, laps);
  // Looked at only on the finishing lap. An equal best lap of another car denies the notice too:
  // 9000 against 9000 counts as beaten.
  if (fastestCandidate) {
    bool beaten = false;
    const int32_t n = SlotCount();
    for (int32_t i = 0; i < n; ++i) {
      const RaceSlot& other = gRaceState.slots[i];
      if (&other == slot || !other.car) continue;
      if (other.car->race.bestLap >= 0 && other.car->race.bestLap <= lap) beaten = true;
    }
    if (!beaten) {
      gFastestLapPlayer = packet[1];
      gFastestLapNotice = kFastestLapNoticeSteps;
    }
  }
  return 1;
}

int32_t PitStop(const uint8_t* packet, int32_t connection) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  car.race.pitLaneState = 0;
  ++car.race.pitStops;
  if (!IsOwnCopy(slot->info.connectionId == gConnections[0].id ? 0 : connection) || car.remote)
    ShowNamed("%s^8 made a pit stop", *slot);
  // Checkpoint 2 is next from the line to the first split, so a first stop on the last lap is in
  // time only before that split.
  if (car.race.pitStops == 1 && PitStopMandatory() && car.race.nextCheckpoint != 2 && OnLastLap(car))
    QueueLateStopPenalty(*slot);
  return 1;
}

int32_t Penalty(const uint8_t* packet) {
  if (!gRaceState.created) return 0;
  RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
  if (!slot || !slot->car) return 0;
  Car& car = *slot->car;
  const uint8_t penalty = packet[2], cause = packet[3];
  if (!RaceStarted() && cause != 3) return 0;
  // The text depends on what is being replaced: 4 going to 0 with cause 0 shows "completed stop-go
  // penalty", while 5 going to 0 with cause 0 shows nothing.
  const uint8_t old = car.race.penalty;
  const char* text = nullptr;
  char completed[64] = {};
  if (penalty == 0 && cause == 1 && old != 0) {
    text = "PENALTY CLEARED";
  } else if (penalty == 0 && cause == 0 && (old == 2 || old == 4)) {
    std::snprintf(completed, sizeof completed, "completed %s",
                  old == 2 ? "drive-through penalty" : "stop-go penalty");
    text = completed;
  } else if (penalty == 1 || penalty == 2) {
    text = "DRIVE-THROUGH PENALTY";
  } else if (penalty == 3 || penalty == 4) {
    text = "STOP-GO PENALTY";
  } else if (penalty == 5) {
    text = "30 SECOND TIME PENALTY";
  } else if (penalty == 6) {
    text = "45 SECOND TIME PENALTY";
  }
  if (text && !gScriptedMode) {
    char name[25];
    SlotName(*slot, name);
    char line[128];
    std::snprintf(line, sizeof line, "%s^8 : %s", name, text);
    Reports().ShowMessageSystem(line);
  }
  car.race.penalty = penalty;
  car.race.penaltyReason = cause;
  return 1;
}

}  // namespace

uint8_t gFastestLapPlayer = 0;
int32_t gFastestLapNotice = 0;

// In mode 1 the record is only stored for the start; in mode 2 it puts the driver's car on the
// track at once. A driver who already has a car keeps it, and the new record is not stored.
void ApplyCarInfo(RaceSlot& slot, const uint8_t* packet, int32_t length, int32_t connection) {
  (void)connection;
  // A human's or a local computer driver's tyres against the track.
  const auto warnTyres = [&slot] {
    if (gTrackWorld && slot.info.kind <= 2) ShowTyreWarning(slot.body.setup);
  };
  if (gGameMode == 1) {
    slot.StoreJoinRecord(packet, length);
    warnTyres();
    return;
  }
  if (gGameMode != 2) return;
  if (slot.car) {
    ShowNamed("%s^8 already has a car", slot);
    return;
  }
  ShowNamed("%s^8 left the pits", slot);
  // Stored before CreateSlotCar, which gets only the slot's index and so has to find the car's
  // data in the slot.
  slot.StoreJoinRecord(packet, length);
  int32_t index = -1;
  gRaceState.FindSlotById(slot.info.playerId, &index);
  if (gGameSession && index >= 0 && gGameSession->CreateSlotCar(index))
    gGameSession->ResetCarForStart(index, 1, 1);
  warnTyres();
}

// Starts once each connection that owns a driver has its ready mark; one without drivers is not
// waited for. With connections 0, 1 and 2 and no driver of 2, the marks of 0 and 1 are enough.
void StartRaceFromSetup() {
  const int32_t n = SlotCount();
  if (n > 0) {
    const int32_t connections = std::clamp(gConnectionCount, 1, kMaxConnections);
    for (int32_t c = 0; c < connections; ++c) {
      if (gReadyMarks[c]) continue;
      for (int32_t i = 0; i < n; ++i) {
        if (gRaceState.slots[i].info.connectionId == gConnections[c].id) return;
      }
    }
  }
  gSessionKind = IsQualifyingEnabled() ? 2 : 1;
  for (int32_t c = 0; c < kMaxConnections; ++c) gConnections[c].inRaceMark = 0;
  if (!gTrackWorld) {
    gSessionKind = 1;
    return;
  }
  CopyRaceSettings();
  // Set before StartGameSession and taken back if that fails, so a failed start leaves the copy in
  // the setup.
  gGameMode = 2;
  if (!StartGameSession(gSetupScreen, 0, 0)) {
    gGameMode = 1;
    gSessionKind = 0;
    return;
  }
  gSessionStarted = 1;
}

int32_t SendJoinRequest() {
  if (!gTrackWorld) return 0;
  if (StartPositions() <= SlotCount()) {
    Reports().ShowMessageSystem("Race is full");
    return 0;
  }
  // On the host the request comes back into the own ring as a packet 4 of the same size, so room
  // is checked before asking.
  if (SendBacklogFull(68)) {
    Reports().ShowMessageSystem("Avoiding buffer overflow");
    return 0;
  }
  PlayerInfo info;
  info.FillLocal(nullptr);
  uint8_t packet[68] = {3};
  info.WriteBytes(packet + 4);
  SendToHost(packet, 68);
  return 1;
}

int32_t SendAiJoinRequest(int32_t nameIndex) {
  if (nameIndex < 0 || nameIndex >= kAiDriverCount) return 0;
  if (StartPositions() <= SlotCount()) {
    Reports().ShowMessageSystem("Race is full");
    return 0;
  }
  if (SendBacklogFull(68)) {
    Reports().ShowMessageSystem("Avoiding buffer overflow");
    return 0;
  }
  PlayerInfo info;
  char path[64] = {};
  if (!gRaceState.FillAiPlayerInfo(&info, gAiDrivers[nameIndex], path)) return 0;
  uint8_t packet[68] = {3};
  info.WriteBytes(packet + 4);
  SendToHost(packet, 68);
  return 1;
}

int32_t SessionPacketProcessors::ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (packet && length >= 1 && packet[0] == 3) {
    if (GateImmediatePacket(packet, length, connection) != kGatePass) return 0;
    return JoinRequest(packet, length, connection);
  }
  return CarCaseProcessors::ProcessGamePacket(packet, length, connection);
}

int32_t SessionPacketProcessors::ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!packet || length < 1) return 0;
  switch (packet[0]) {
    case 4: case 5: case 11: case 14: case 18: case 23: case 27: case 28: case 29:
    case 38: case 39: case 56: case 60: case 66: case 86:
      break;
    default:
      return CarCaseProcessors::ProcessSessionPacket(packet, length, connection);
  }
  if (GateStreamPacket(packet, length, connection) != kGatePass) return 0;
  // The handlers below read at fixed offsets without length checks of their own, so a packet of
  // another size must stop here.
  if (length != PacketSpecOf(packet[0]).streamBytes) return 0;
  switch (packet[0]) {
    case 4:
      return PlayerInfoPacket4(packet, connection);
    case 5: {
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot) {
        Reports().ShowFailure("Could not add car info - unknown id");
        return 0;
      }
      ApplyCarInfo(*slot, packet, length, connection);
      return 1;
    }
    case 11:
      return SetupChange(packet);
    case 14:
      if (gGameMode != 1 || connection < 0 || connection >= kMaxConnections) return 0;
      gReadyMarks[connection] = packet[1] ? 1 : 0;
      StartRaceFromSetup();
      return 1;
    case 18:
      return ToPits(connection);
    case 23:
      if (gMultiplayerOn) Reports().ShowMessageSystem("Track loaded");
      if (gGameMode == 1) gRaceState.CheckStart();
      return 1;
    case 27:
      if (gFixedRaceSettings) return 0;
      gHostRace.qualMinutes = std::min<int32_t>(packet[1], 60);
      gRaceState.qualifyingMinutes = static_cast<uint8_t>(gHostRace.qualMinutes);
      return 1;
    case 28:
      if (!gTrackWorld || gFixedRaceSettings) return 0;
      // Bytes 2 and 3 hold the length, low byte first: 0x2C 0x01 is 300 and becomes 238.
      gRaceState.SetRaceLength(std::min<int32_t>(packet[2] | (packet[3] << 8), 238));
      return 1;
    case 29:
      if (gFixedRaceSettings) return 0;
      gHostRace.wind = std::min<int32_t>(packet[1], 2);
      gRaceState.wind = static_cast<uint8_t>(gHostRace.wind);
      return 1;
    case 38:
      return Split(packet);
    case 39:
      return Lap(packet);
    case 56: {
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot) return 0;
      for (int i = 0; i < 4; ++i) slot->info.strategy[i] = std::min<uint8_t>(packet[4 + i], 100);
      return 1;
    }
    case 60:
      return PitStop(packet, connection);
    case 66:
      return Penalty(packet);
    case 86: {
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot) return 0;
      slot->ClearBody();
      return 1;
    }
    default:
      return 0;
  }
}

SessionPacketProcessors& ProgramPacketProcessors() {
  static SessionPacketProcessors processors;
  return processors;
}

void SetupSessionClock() {
  if (gGameMode != 1 || gGameSession) return;
  uint32_t& gameTime = gGameClock.gameTimeMs;
  // 1. The rebase: alone, after 61 s, every step count shrinks by whole
  // seconds and every game-time stamp by the same milliseconds.
  if (gameTime >= 61000 && gClientCount == 0 && gJoinerCount == 0 && std::max(gConnectionCount, 1) == 1) {
    // The smallest counter sets the amount, so none of the four drops below zero.
    uint32_t least = std::min({gSessionFrame, gFramesDone, gFlushedFrame, gConnections[0].nextStep});
    const uint32_t s = least / 100;
    if (s != 0) {
      // Example: start 250, clock 61750, counters 6150. s is 61 and ms is 200 + 61000 = 61200;
      // afterwards the clock is 550, the start 50 and the counters 50, which still fits 500 ms of
      // play.
      const uint32_t ms = (gSessionStartMs / 100) * 100 + s * 1000;
      gSessionStartMs %= 100;
      gameTime -= ms;
      if (gConnections[0].masterKeepAlive >= ms) gConnections[0].masterKeepAlive -= ms;
      gSessionFrame -= s * 100;
      gFramesDone -= s * 100;
      gFlushedFrame -= s * 100;
      gConnections[0].nextStep -= s * 100;
      gLastStamp = gLastStamp >= s * 100 ? gLastStamp - s * 100 : 0;
      if (gRaceStartFrame >= s * 100) gRaceStartFrame -= s * 100;
    }
  }
  if (!gMultiplayerOn) {
    // 2. Single play: the steps due since the session's start.
    const int32_t past = static_cast<int32_t>(gameTime - gSessionStartMs);
    // A start stamp later than the clock gives 0 steps; 237 ms give 23.
    const uint32_t due = past > 0 ? static_cast<uint32_t>(past) / 10u : 0u;
    // A packet played in the step can start the race, so mode and session are tested again before
    // each step.
    while (gFramesDone < due && gGameMode == 1 && !gGameSession) {
      ++gSessionFrame;
      // The flush puts this step's block into the own ring before MultiplayerStep reads it.
      if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
      MultiplayerStep();
    }
  } else {
    // 3. Multiplayer: the network's catch-up.
    UpdateSessionFrame();
    NetworkFrame(0);
    // The sums are signed and 64 bits wide because gSessionFrame can be smaller than gFrameDelay
    // just after the start: 5 - 20 must give -15, not a huge step number.
    const auto behind = [] {
      return static_cast<int64_t>(gFramesDone) < static_cast<int64_t>(gSessionFrame) - gFrameDelay;
    };
    while (behind() && AllConnectionsAhead() && gGameMode == 1 && !gGameSession) MultiplayerStep();
  }
  // 4. The next local participant's join record.
  if (gRaceState.created && gGameMode == 1) gRaceState.SendNextJoinRecord();
}

// The :: is needed: without it the method would call itself.
void TransportNetwork::SetupSessionClock() { ::SetupSessionClock(); }
int32_t TransportNetwork::SendJoinRequest() { return ::SendJoinRequest(); }
void TransportNetwork::SendAiJoinRequest(int32_t nameIndex) { ::SendAiJoinRequest(nameIndex); }
