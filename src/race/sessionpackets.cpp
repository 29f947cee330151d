#include "race/sessionpackets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "base/debuglog.h"
#include "base/fixedmath.h"
#include "base/frame.h"
#include "base/smallfiles.h"
#include "base/report.h"
#include "net/admission.h"
#include "net/catalogue.h"
#include "net/connections.h"
#include "race/gamepackets.h"
#include "platform/bytes.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "race/integritycheck.h"
#include "race/statecheck.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/commands.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "vehicle/carphys.h"
#include "vehicle/catalogue.h"
#include "scene/humans.h"
#include "vehicle/pitstop.h"
#include "world/layoutdata.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/layouttransfer.h"
#include "world/sites.h"
#include "world/trackselection.h"
#include "world/trackworld.h"

namespace {

constexpr uint32_t kPitStopRequired = 0x40;
constexpr int32_t kFastestLapNoticeSteps = 400;
// Interface sounds of the sample bank.

int32_t SlotCount() { return std::min<int32_t>(std::max(gRaceState.slotCount, 0), kMaxRaceSlots); }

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

// A line about the driver by its figure's gender: `his` (0), `her` (1), or
// `neutral` when the figure is unknown.
void ShowGendered(const RaceSlot& slot, const char* his, const char* her, const char* neutral, const char* what) {
  const uint32_t gender = gHumanSystem.FigureGender(slot.info.figure);
  const char* format = gender == 0 ? his : gender == 1 ? her : neutral;
  char name[25];
  SlotName(slot, name);
  char line[160];
  std::snprintf(line, sizeof line, format, name, what);
  Reports().ShowMessageSystem(line);
}

// The controller letter of the connection that owns a driver record with
// these flags: mouse, the two keyboard forms, else a wheel.
void SetConnectionControlLetter(int32_t connection, uint16_t flags) {
  if (connection < 0 || connection >= kMaxConnections) return;
  const char* letter = (flags & 0x400) ? "M" : (flags & 0x800) ? "Kn" : (flags & 0x1000) ? "Ks" : "W";
  std::snprintf(gConnections[connection].controlLetter, sizeof gConnections[connection].controlLetter, "%s", letter);
}

bool IsOwnCopy(int32_t connection) { return connection == gOwnConnection && !gMprPlaying; }

bool RaceStarted() { return gRaceState.raceFrame >= static_cast<uint32_t>(gRaceState.delaySeconds) * 100u; }

// The participant of a race packet (player id in byte 1) that has a car,
// once the race has started; null otherwise.
RaceSlot* RacingSlot(const uint8_t* packet) {
  if (!gRaceState.created || !RaceStarted()) return nullptr;
  RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
  return slot && slot->car ? slot : nullptr;
}

bool PitStopMandatory() {
  return (gHostOptions & kPitStopRequired) && gSessionPhase == SessionPhase::kRace && gRaceState.raceLength >= 2;
}

bool OnLastLap(const Car& car) {
  const int32_t laps = gRaceState.LapCount();
  return laps > 0 && car.race.lapsDone + 1 >= laps;
}

// The host's penalty for a mandatory stop not made: 30 s, or a stop-go on
// top of a penalty already given.
void QueueLateStopPenalty(const RaceSlot& slot) {
  if (!IsHostNotReplay()) return;
  const uint8_t penalty = slot.car->race.penalty == 0 ? 5 : 3;
  const uint8_t packet[4] = {TypeByte(PacketType::kPenalty), slot.info.playerId, penalty, 6};
  QueueGamePacket(packet, 4);
  FlushGamePackets(0);
}

// The stream packets whose change of the checked session state moves the
// next state check away.
bool ChangesCheckedState(PacketType type) {
  switch (type) {
    case PacketType::kPlayerInfo:
    case PacketType::kJoinRecord:
    case PacketType::kTrackChange:
    case PacketType::kReady:
    case PacketType::kToPits:
    case PacketType::kTrackLoaded:
    case PacketType::kQualifyingTime:
    case PacketType::kRaceLaps:
    case PacketType::kWind:
    case PacketType::kLayoutEdit:
    case PacketType::kLayoutBlock:
    case PacketType::kClearResults:
    case PacketType::kNewConnection:
    case PacketType::kNewGuestAnnounced:
    case PacketType::kNewGuestFailed:
      return true;
    default:
      return false;
  }
}

// ---- immediate ----

int32_t OwnSlotCount(int32_t connection) {
  int32_t count = 0;
  for (int32_t i = 0; i < SlotCount(); ++i) count += gRaceState.slots[i].info.connectionIndex == connection;
  return count;
}

// A text back to a guest: packet 43 with the text in its 64-byte field.
void ReplyText(int32_t connection, const char* tag, const char* text) {
  const int32_t client = FindClientForConnection(connection, tag);
  if (client < 0) return;
  uint8_t reply[68] = {TypeByte(PacketType::kTextMessage)};
  std::snprintf(reinterpret_cast<char*>(reply + 4), 64, "%s", text);
  SendImmediatePacket(client, reply, sizeof reply);
}

// A race with laps is under way with more than one car on the track.
bool RaceRunningWithCars() {
  if (gGameMode != GameMode::kLive || gSessionPhase != SessionPhase::kRace || gRaceState.raceLength == 0 || gRaceState.resultCount != 0 ||
      gLayoutStart.defined)
    return false;
  int32_t cars = 0;
  for (int32_t i = 0; i < SlotCount(); ++i) cars += gRaceState.slots[i].car != nullptr;
  return cars > 1;
}

int32_t JoinRequest(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!gIsHost) return 0;
  if (length != 68 || packet[27] != 0) {
    ValidatePacketSender(connection, TypeByte(PacketType::kJoinRequest));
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
    if (!gTrackWorld || gConfig.carsInRace <= count || n <= count) {
      Reports().ShowMessageSystem("Race is full");
      return 0;
    }
    if (gRaceState.NameUsedByOtherConnection(name, 0)) {
      Reports().ShowMessageSystem("Name is already used");
      return 0;
    }
  } else {
    char name[25];
    std::memcpy(name, packet + 4, 24);
    name[24] = 0;
    if (connection < 0 || connection >= std::min(gConnectionCount, kMaxConnections) ||
        FindClientForConnection(connection, "REQ JOIN") < 0)
      return 0;
    if (!(gHostOptions & 0x20) && RaceRunningWithCars()) {
      ReplyText(connection, "REQ JOIN", "No mid-race join on this host");
      return 0;
    }
    if (OwnSlotCount(connection) >= gConfig.carsPerGuest) {
      char text[64];
      std::snprintf(text, sizeof text, "Max guest cars : %d", gConfig.carsPerGuest);
      ReplyText(connection, "REQ JOIN", text);
      return 0;
    }
    if (gConfig.carsInRace <= count || n <= count) {
      ReplyText(connection, "REQ JOIN", "Race is full");
      return 0;
    }
    if (gRaceState.NameUsedByOtherConnection(name, connection)) {
      ReplyText(connection, "REQ JOIN", "Name is already used");
      return 0;
    }
  }
  if (gGuestConnecting) return 0;
  const int32_t id = NewConnectionId();
  if (id == 0) return 0;
  uint8_t out[68];
  std::memcpy(out, packet, 68);
  out[0] = TypeByte(PacketType::kPlayerInfo);
  out[1] = out[2] = out[3] = 0;
  out[4 + 37] = static_cast<uint8_t>(id);
  if (QueueGamePacketIfRoom(out, 68)) FlushGamePackets(0);
  return 1;
}

// ---- stream ----

int32_t PlayerInfoPacket4(const uint8_t* packet) {
  uint8_t bytes[kPlayerInfoBytes];
  std::memcpy(bytes, packet + 4, kPlayerInfoBytes);
  bytes[23] = 0;
  PlayerInfo info;
  info.ReadBytes(bytes);
  // The owning connection (an index, byte 32) must be one of the session's.
  const int32_t owner = info.connectionIndex;
  if (owner >= std::clamp(gConnectionCount, 1, kMaxConnections)) return 0;
  if (gGameMode == GameMode::kRaceStopped) {
    gRaceState.SetPlayerInfo(info);
    SetConnectionControlLetter(owner, info.flags);
    return 1;
  }
  if (gGameMode != GameMode::kLive) return 0;
  if (info.kind < 2) {
    const int32_t n = SlotCount();
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (slot.info.connectionIndex != info.connectionIndex || slot.info.kind >= 2) continue;
      const uint8_t kind = slot.info.kind;
      const uint8_t joinedLate = slot.info.noStartPosition;
      slot.info = info;
      slot.info.kind = kind;
      slot.info.noStartPosition = joinedLate;
      SetConnectionControlLetter(owner, info.flags);
      if (slot.car)
        ShowGendered(slot, "%s^8 updated his controls", "%s^8 updated her controls", "%s^8 updated controls", "");
      else
        ShowNamed("%s^8 does not have a car", slot);
      return 1;
    }
  }
  if (SlotCount() < std::min(StartPositions(), gMaxRaceCars)) {
    gRaceState.SetPlayerInfo(info);
    SetConnectionControlLetter(owner, info.flags);
    // The owner's copy sends the new participant's join record.
    if (owner == gOwnConnection) gRaceState.SendNextJoinRecord();
  }
  return 1;
}

int32_t SetupChange(const uint8_t* packet) {
  if (gGameMode != GameMode::kRaceStopped) return 0;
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
  StartRaceFromSetup();
  return 1;
}

int32_t ToPits(int32_t connection) {
  if (gGuestConnecting) {
    if (IsOwnCopy(connection)) Reports().ShowMessageSystem("Can't pit - a guest is connecting");
    return 0;
  }
  if (gGameMode == GameMode::kLive) {
    if (!Network().VoteAllowsAction()) return 0;
    const int32_t n = SlotCount();
    for (int32_t i = 0; i < n; ++i) {
      RaceSlot& slot = gRaceState.slots[i];
      if (slot.info.connectionIndex != connection || slot.info.kind >= 2 || !slot.car) continue;
      ShowNamed("%s^8 pitted", slot);
      // The final impact report (only the driver's own copy makes one).
      if (uint8_t report[kReportPacketBytes]; slot.car->TakeImpactReport(i, report)) SendToHost(report, kReportPacketBytes);
      RemoveSlotCar(slot);
      slot.info.flags |= 1;
    }
    return 1;
  }
  if (gGameMode == GameMode::kRaceStopped && connection >= 0 && connection < kMaxConnections) gReadyMarks[connection] = 0;
  // The driver who asked goes to the garage.
  if (IsOwnCopy(connection)) Screens().OpenGarageOverSetup();
  return 1;
}

int32_t Split(const uint8_t* packet) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  // A drive-through or stop-go given since the car's last crossing is to be
  // served from this one on.
  car.MakePenaltyServable();
  const int32_t time = static_cast<int32_t>(plat::LoadLe32(packet + 4));
  if (car.remote) {
    car.race.lastTime = time;
    car.race.lapStartStep = static_cast<int32_t>(gRaceState.raceFrame) - time;
    car.race.nextCheckpoint = packet[2];
    car.StartLapTimeHold();
  }
  // The first split of the last lap without the mandatory stop.
  if (PitStopMandatory() && car.race.pitStops == 0 && packet[2] == 3 && OnLastLap(car)) QueueLateStopPenalty(*slot);
  return 1;
}

int32_t Lap(const uint8_t* packet) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  const uint16_t laps = plat::LoadLe16(packet + 2);
  const int32_t lap = static_cast<int32_t>(plat::LoadLe32(packet + 4));
  const int32_t raceTime = static_cast<int32_t>(plat::LoadLe32(packet + 8));
  int32_t index = -1;
  gRaceState.FindSlotById(packet[1], &index);
  if (gSessionPhase == SessionPhase::kQualifying && lap < 360000) gRaceState.AddTimedResult(index, lap, 0, 0);
  const bool firstOrBetter = car.race.bestLap < 0 || lap < car.race.bestLap;
  if (firstOrBetter) car.race.bestLap = lap;
  const bool fastestCandidate = firstOrBetter && SlotCount() >= 2 && laps >= 2;
  car.race.totalRaceTime = raceTime;
  car.race.lapsCompleted = laps;
  if (car.remote) {
    car.race.lapStartStep = static_cast<int32_t>(gRaceState.raceFrame);
    car.race.nextCheckpoint = 2;
    car.race.lastTime = lap;
    car.race.lapsDone = laps;
  }
  if (!IsRaceSession()) return 1;
  if (gLayoutStart.defined) {
    if (laps == gRaceState.LapCount()) {
      car.MarkFinished();
      gRaceState.AddTimedResult(index, car.race.bestLap, raceTime + car.race.addedTime, car.race.addedTime / 100);
    }
    return 1;
  }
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
  if (car.race.resultRecorded) return 1;
  // Once somebody has finished, a car past the winner's time finishes too.
  const bool winnerBeaten = gRaceState.resultCount > 0 && static_cast<uint32_t>(raceTime) > gRaceState.results[0].raceTime;
  if (!gRaceState.CarHasFinished(laps, raceTime, car) && !gRaceState.finishAll && !winnerBeaten) return 1;
  car.MarkFinished();
  gRaceState.AddResult(index, raceTime, laps);
  return 1;
}

// Seconds added to a participant's race time. They count from the race
// start; an autocross false start (kind 3) is given before it.
int32_t TimeAdded(const uint8_t* packet) {
  constexpr uint8_t kFalseStartKind = 3;
  if (!gRaceState.created) return 0;
  RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
  if (!slot || !slot->car) return 0;
  const uint8_t kind = packet[3];
  if (!RaceStarted() && kind != kFalseStartKind) return 0;
  Car& car = *slot->car;
  car.race.addedTime += packet[2] * 100;
  // The driver's own copy played its sound when the rule hit; a copy that
  // watches the car hears it now.
  if (car.remote && gGameSession && gGameSession->viewedCar == &car && !gMprPlaying)
    Sound().PlayUiSound(kind == kFalseStartKind ? UiSound::kError : UiSound::kInvalidKey);
  return 1;
}

int32_t PitStop(const uint8_t* packet) {
  RaceSlot* slot = RacingSlot(packet);
  if (!slot) return 0;
  Car& car = *slot->car;
  // The report goes out as the stop begins and comes back while the car
  // stands in its box: a stop still under way on this copy keeps its
  // pit-lane state (cleared, the work would never finish and the car would
  // leave unserved); the lane's rules move it on.
  if (car.remote || car.race.pitPhase == 0) car.race.pitLaneState = kPitLaneOutside;
  ++car.race.pitStops;
  // Every copy but the one driving the car.
  if (slot->info.connectionIndex != gOwnConnection) ShowNamed("%s^8 made a pit stop", *slot);
  if (car.race.pitStops == 1 && PitStopMandatory() && car.race.nextCheckpoint != 2 && OnLastLap(car))
    QueueLateStopPenalty(*slot);
  // Serviced: the tyres worn past the driver's limit are changed, and with
  // the repair bit the body is repaired too.
  if (packet[2]) {
    const int32_t limit = slot->info.strategy[2];
    if (slot->info.strategy[3] & 1)
      car.RepairMeshes(limit, 0);
    else
      car.ChangeWornTyres(limit);
  }
  return 1;
}

// The body of game packet 10, a track choice: configuration, reversed
// flag, environment and the site name (byte 35 its end).
bool TrackChangeRunning() { return Network().TrackChangeState() != 0 || LayoutStreaming(); }

// The host's answer to a track choice from connection `connection`: an
// error to the own message lines or back to the guest, or the choice
// queued as the stream's packet 10.
int32_t TrackChangeRequest(const uint8_t* packet, int32_t length, int32_t connection) {
  if (gMultiplayerOn && !gIsHost) return 0;
  char error[96] = {};
  TrackSelection request;
  if (TrackChangeRunning()) {
    std::snprintf(error, sizeof error, "Changing track");
  } else if (gMultiplayerOn && gGameMode == GameMode::kLive) {
    std::snprintf(error, sizeof error, "Can't change track during race");
  } else if (!ReadTrackSelectionPacket(packet, length, &request)) {
    char site[kTrackSelectionNameBytes] = {};
    if (length >= kTrackSelectionBytes) std::memcpy(site, packet + 4, sizeof site - 1);
    std::snprintf(error, sizeof error, "%s is not enabled on this host", site);
  }
  if (error[0]) {
    if (connection == 0) Reports().ShowFailure(error);
    else ReplyText(connection, "TRACK ERROR", error);
    return 0;
  }
  if (QueueGamePacketIfRoom(packet, length)) FlushGamePackets(1);
  ClearTrackLoadedMarks();
  return 1;
}

// Packet 10 from the host: the choice taken on the setup screen.
int32_t TrackChange(const uint8_t* packet, int32_t length) {
  if (!gSetupScreen || gGameMode != GameMode::kRaceStopped || TrackChangeRunning()) return 0;
  if ((gIsHost || !gMultiplayerOn) && gTrackWorld && gTrackWorld->IsLoading()) return 0;
  TrackSelection request;
  if (!ReadTrackSelectionPacket(packet, length, &request)) return 0;
  if (gTrackWorld) {
    gTrackWorld->ClearLayout();
    gTrackWorld->RebuildMovableGrid();
  }
  ResetLayoutState();
  gLayoutState = 0;
  gLayoutName[0] = '\0';
  Network().SetTrackChangeState(1);
  constexpr int32_t kSiteWithFixedLaps = 3;
  if (!gFixedRaceSettings && TrackSite::IndexOf(gSessionTrack.site) == kSiteWithFixedLaps &&
      TrackSite::IndexOf(request.site) != kSiteWithFixedLaps)
    gRaceState.SetRaceLength(5);
  std::snprintf(gSessionTrack.site, sizeof gSessionTrack.site, "%s", request.site);
  gSessionTrack.config = request.config;
  gSessionTrack.reversed = request.reversed;
  gSessionTrack.environment = request.environment;
  ApplyTrackChoice();
  if (gTrackWorld && !gTrackWorld->IsLoading() && !IsTrackChangeNeeded()) {
    const uint8_t loaded[4] = {TypeByte(PacketType::kTrackLoaded), 0, 0, 0};
    SendToHost(loaded, 4);
  }
  for (int32_t c = 0; c < kMaxConnections; ++c) gConnections[c].inRaceMark = 0;
  return 1;
}

int32_t Penalty(const uint8_t* packet) {
  if (!gRaceState.created) return 0;
  RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
  if (!slot || !slot->car) return 0;
  Car& car = *slot->car;
  const uint8_t penalty = packet[2], cause = packet[3];
  // The penalty the car's race rules asked for has come back.
  car.race.requestedPenalty = 0;
  if (!RaceStarted() && cause != 3) return 0;
  const uint8_t old = car.race.penalty;
  const char* text = nullptr;
  const char* completed = nullptr;
  if (penalty == 0 && cause == 1 && old != 0) {
    text = "PENALTY CLEARED";
  } else if (penalty == 0 && cause == 0 && (old == 2 || old == 4)) {
    completed = old == 2 ? "drive-through penalty" : "stop-go penalty";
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
  // The four new penalties are not shown during a training lesson.
  if (completed) {
    ShowGendered(*slot, "%s^8 completed his %s", "%s^8 completed her %s", "%s^8 : completed %s", completed);
  } else if (text && (penalty == 0 || !gScriptedMode)) {
    char name[25];
    SlotName(*slot, name);
    char line[128];
    std::snprintf(line, sizeof line, "%s^8 : %s", name, text);
    Reports().ShowMessageSystem(line);
  }
  // The driver's own copy hears it: a clearing or completion, or a new
  // penalty.
  const bool ownDriver = slot->info.connectionIndex == gOwnConnection;
  if (text && ownDriver && !gMprPlaying) Sound().PlayUiSound(penalty == 0 ? UiSound::kSystemMessage : UiSound::kError);
  car.race.penalty = penalty;
  car.race.penaltyReason = cause;
  // A drive-through or stop-go given while this copy's car already stands
  // at its box for pit work is served at a later stop.
  const bool localCar = !car.remote && (slot->info.kind == 0 || slot->info.kind == 2);
  if (localCar && car.race.pitPhase != 0 && (penalty == 2 || penalty == 4) && !gMprPlaying) {
    const uint8_t later[4] = {TypeByte(PacketType::kPenalty), packet[1], static_cast<uint8_t>(penalty - 1), cause};
    QueueGamePacket(later, 4);
    FlushGamePackets(0);
  }
  return 1;
}

}  // namespace

namespace {

// The active host's check of a guest's join record: a known and allowed
// car, and for a car with a data block the check value that the guest's
// copy of that block gives with the connection's check word. A refused
// guest gets leave reason 3 and is cut.
bool GuestCarRefused(const uint8_t* packet, int32_t connection) {
  char carName[33];
  std::memcpy(carName, packet + 12, 32);
  carName[32] = 0;
  const int car = CarIndexByName(carName);
  const char* refusal = nullptr;
  if (car < 0 || car >= 32 || !(static_cast<uint32_t>(gAllowedCarMask) & (1u << car))) {
    refusal = "Unknown car - guest disconnected";
  } else {
    const int32_t client = FindClientById(connection);
    uint32_t expected = 0;
    if (client >= 0 && CarDataCheck(carName, gClients[client].udpTestWord, &expected) &&
        expected != plat::LoadLe32(packet + 4))
      refusal = "Modified car - guest disconnected";
  }
  if (!refusal) return false;
  Reports().ShowMessageSystem(refusal);
  if (connection > 0 && connection < kMaxConnections) gConnections[connection].state = 3;
  ValidatePacketSender(connection, TypeByte(PacketType::kJoinRecord));
  return true;
}

}  // namespace

void ApplyCarInfo(RaceSlot& slot, const uint8_t* packet, int32_t length, int32_t connection) {
  if (IsActiveHost() && connection != 0 && length >= 44 && GuestCarRefused(packet, connection)) return;
  // A human's or a local computer driver's tyres against the track.
  const auto warnTyres = [&slot] {
    if (gTrackWorld && slot.info.kind <= 2) ShowTyreWarning(slot.body.setup);
  };
  if (gGameMode == GameMode::kRaceStopped) {
    slot.StoreJoinRecord(packet, length);
    warnTyres();
    return;
  }
  if (gGameMode != GameMode::kLive) return;
  if (slot.car) {
    ShowNamed("%s^8 already has a car", slot);
    return;
  }
  ShowNamed("%s^8 left the pits", slot);
  slot.StoreJoinRecord(packet, length);
  int32_t index = -1;
  gRaceState.FindSlotById(slot.info.playerId, &index);
  if (gGameSession && index >= 0 && gGameSession->CreateSlotCar(index))
    gGameSession->ResetCarForStart(index, 1, 1);
  warnTyres();
}

void StartRaceFromSetup() {
  const int32_t n = SlotCount();
  if (n > 0) {
    const int32_t connections = std::clamp(gConnectionCount, 1, kMaxConnections);
    for (int32_t c = 0; c < connections; ++c) {
      if (gReadyMarks[c]) continue;
      for (int32_t i = 0; i < n; ++i) {
        if (gRaceState.slots[i].info.connectionIndex == c) return;
      }
    }
  }
  gSessionKind = IsQualifyingEnabled() ? 2 : 1;
  // The in-race marks start again; the ready marks stay until the race ends.
  for (int32_t c = 0; c < kMaxConnections; ++c) gConnections[c].inRaceMark = 0;
  if (!gTrackWorld) {
    gSessionKind = 1;
    return;
  }
  CopyRaceSettings();
  gGameMode = GameMode::kLive;
  if (!StartGameSession(gSetupScreen, 0, 0)) {
    gGameMode = GameMode::kRaceStopped;
    gSessionKind = 0;
    return;
  }
  gSessionStarted = 1;
}

// A multiplayer host's own drivers are limited by "Cars Per Host ".
bool HostCarsFull() {
  if (!gMultiplayerOn || !gIsHost) return false;
  if (OwnSlotCount(0) < gConfig.carsPerHost) return false;
  char text[64];
  std::snprintf(text, sizeof text, "Max host cars : %d", gConfig.carsPerHost);
  Reports().ShowMessageSystem(text);
  return true;
}

int32_t SendJoinRequest() {
  if (!gTrackWorld) return 0;
  if (HostCarsFull()) return 0;
  if (StartPositions() <= SlotCount()) {
    Reports().ShowMessageSystem("Race is full");
    return 0;
  }
  if (SendBacklogFull(68)) {
    Reports().ShowMessageSystem("Avoiding buffer overflow");
    return 0;
  }
  PlayerInfo info;
  info.FillLocal(nullptr);
  uint8_t packet[68] = {TypeByte(PacketType::kJoinRequest)};
  info.WriteBytes(packet + 4);
  SendToHost(packet, 68);
  return 1;
}

int32_t SendAiJoinRequest(int32_t nameIndex) {
  if (nameIndex < 0 || nameIndex >= kAiDriverCount) return 0;
  if (HostCarsFull()) return 0;
  if (StartPositions() <= SlotCount()) {
    Reports().ShowMessageSystem("Race is full");
    return 0;
  }
  if (gTrackWorld && OnRallycrossTrack() && !CarRallycrossAllowedByName(gConfig.selectedCar)) {
    char text[96];
    std::snprintf(text, sizeof text, "AI can't take %s on rallycross tracks", gConfig.selectedCar);
    Reports().ShowFailure(text);
    return 0;
  }
  if (SendBacklogFull(68)) {
    Reports().ShowMessageSystem("Avoiding buffer overflow");
    return 0;
  }
  PlayerInfo info;
  char path[64] = {};
  if (!gRaceState.FillAiPlayerInfo(&info, gAiDrivers[nameIndex], path)) return 0;
  uint8_t packet[68] = {TypeByte(PacketType::kJoinRequest)};
  info.WriteBytes(packet + 4);
  SendToHost(packet, 68);
  return 1;
}

int32_t SessionPacketProcessors::ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (packet && length >= 1 && PacketTypeOf(packet) == PacketType::kJoinRequest) {
    if (GateImmediatePacket(packet, length, connection) != kGatePass) return 0;
    return JoinRequest(packet, length, connection);
  }
  if (packet && length >= 1 && PacketTypeOf(packet) == PacketType::kTrackChange) {
    if (GateImmediatePacket(packet, length, connection) != kGatePass) return 0;
    return TrackChangeRequest(packet, length, connection);
  }
  if (packet && length >= 1) {
    const PacketType type = PacketTypeOf(packet);
    if (type == PacketType::kGuestInGame || type == PacketType::kIntegrityChallenge ||
        type == PacketType::kIntegrityAnswer) {
      if (GateImmediatePacket(packet, length, connection) != kGatePass) return 0;
      if (type == PacketType::kGuestInGame) return GuestEnteredRace(packet, length, connection);
      if (type == PacketType::kIntegrityChallenge) return AnswerProgramCheck(packet, length, connection);
      return CheckProgramAnswer(packet, length, connection);
    }
  }
  return CarCaseProcessors::ProcessGamePacket(packet, length, connection);
}

namespace {

// 32: a guest is being admitted; the host sends it the guest list.
int32_t NewGuestAnnounced() {
  Reports().ShowMessageSystem("A new guest is connecting");
  gGuestConnecting = 1;
  if (gIsHost && !gMprPlaying) Admission().SendGuestList();
  return 1;
}

// 33: the admission of the guest ended without it.
int32_t NewGuestFailed() {
  Reports().ShowMessageSystem("New guest failed to connect");
  gJoinerState = JS_NONE;
  gGuestConnecting = 0;
  return 1;
}

// 20: the admitted guest becomes the next connection of every copy. A
// guest sends it the first block of its own stream; the host takes it into
// the session.
int32_t NewConnection(const uint8_t* packet, int32_t length) {
  ConnectionPacket record;
  if (!ReadConnectionRecord(packet, length, record) || record.connectionId == 0 ||
      FindConnectionById(record.connectionId) || gConnectionCount >= kMaxConnections)
    return 0;
  char line[96];
  std::snprintf(line, sizeof line, "%.23s^8 connected (%.23s^8)", record.nickname, record.userName);
  Reports().ShowMessageSystem(line);
  const int32_t index = AppendConnectionRecord(record);
  if (index < 0) return 0;
  gConnections[index].nextStep = gFramesDone + 1;
  if (!gMprPlaying) {
    if (gIsHost) {
      Admission().ConnectionAdded(index);
    } else {
      if (gNetLog) {
        char ucid[32];
        std::snprintf(ucid, sizeof ucid, "New User UCID %d", record.connectionId);
        Reports().ShowMessage(ucid, 0xFFC0C0C0u);  // the network lines' grey
      }
      ForwardStartBlock(record.connectionId);
    }
  }
  Commands().WriteStatusFile();
  gJoinerState = JS_NONE;
  gGuestConnecting = 0;
  return 1;
}

}  // namespace

int32_t SessionPacketProcessors::ProcessSessionPacket(const uint8_t* packet, int32_t length, int32_t connection) {
  if (!packet || length < 1) return 0;
  switch (PacketTypeOf(packet)) {
    case PacketType::kPlayerInfo:
    case PacketType::kJoinRecord:
    case PacketType::kRaceSetupChange:
    case PacketType::kFrameDelay:
    case PacketType::kRateReport:
    case PacketType::kReady:
    case PacketType::kToPits:
    case PacketType::kTrackLoaded:
    case PacketType::kQualifyingTime:
    case PacketType::kRaceLaps:
    case PacketType::kWind:
    case PacketType::kSplitTime:
    case PacketType::kLapTime:
    case PacketType::kPitInstructions:
    case PacketType::kPitStop:
    case PacketType::kPenalty:
    case PacketType::kTimeAdded:
    case PacketType::kRaceFlags:
    case PacketType::kPitStopBegins:
    case PacketType::kPitStopEnds:
    case PacketType::kStartCheck:
    case PacketType::kTrackChange:
    case PacketType::kLayoutEdit:
    case PacketType::kLayoutBlock:
    case PacketType::kClearResults:
    case PacketType::kStateCheckSeed:
    case PacketType::kStateCheckReply:
    case PacketType::kNewConnection:
    case PacketType::kNewGuestAnnounced:
    case PacketType::kNewGuestFailed:
      break;
    default:
      return CarCaseProcessors::ProcessSessionPacket(packet, length, connection);
  }
  if (GateStreamPacket(packet, length, connection) != kGatePass) return 0;
  if (length != PacketSpecOf(packet[0]).streamBytes) return 0;
  if (ChangesCheckedState(PacketTypeOf(packet))) PostponeSyncCheck();
  switch (PacketTypeOf(packet)) {
    case PacketType::kNewGuestAnnounced:
      return NewGuestAnnounced();
    case PacketType::kNewGuestFailed:
      return NewGuestFailed();
    case PacketType::kNewConnection:
      return NewConnection(packet, length);
    case PacketType::kStateCheckSeed:
      return ApplyStateCheckSeed(packet, length, connection);
    case PacketType::kStateCheckReply:
      return EvaluateStateCheckReply(packet, length, connection);
    case PacketType::kPlayerInfo:
      return PlayerInfoPacket4(packet);
    case PacketType::kJoinRecord: {
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot) {
        Reports().ShowFailure("Could not add car info - unknown id");
        return 0;
      }
      ApplyCarInfo(*slot, packet, length, connection);
      return 1;
    }
    case PacketType::kRaceSetupChange:
      return SetupChange(packet);
    case PacketType::kFrameDelay:  // the host's packet delay
      if (gGuestConnecting) return 0;
      gFrameDelay = std::min<int32_t>(packet[1], 100);
      return 1;
    case PacketType::kRateReport:  // the sender's
      if (connection < 0 || connection >= kMaxConnections) return 0;
      gConnections[connection].rate = packet[1];
      return 1;
    case PacketType::kReady:
      if (gGameMode != GameMode::kRaceStopped || connection < 0 || connection >= kMaxConnections) return 0;
      gReadyMarks[connection] = packet[1] ? 1 : 0;
      StartRaceFromSetup();
      return 1;
    case PacketType::kToPits:
      return ToPits(connection);
    case PacketType::kTrackLoaded:
      if (gMultiplayerOn) Reports().ShowMessageSystem("Track loaded");
      if (gGameMode == GameMode::kRaceStopped) gRaceState.CheckStart();
      return 1;
    case PacketType::kQualifyingTime:
      if (gFixedRaceSettings) return 0;
      gHostRace.qualMinutes = std::min<int32_t>(packet[1], 60);
      gRaceState.qualifyingMinutes = static_cast<uint8_t>(gHostRace.qualMinutes);
      return 1;
    case PacketType::kRaceLaps:
      if (!gTrackWorld || gFixedRaceSettings) return 0;
      gRaceState.SetRaceLength(LayoutHasAutocrossStart() ? 1 : std::min<int32_t>(packet[2] | (packet[3] << 8), 238));
      return 1;
    case PacketType::kClearResults:
      if (gFixedRaceSettings) return 0;
      gRaceState.ClearResults();
      gHostRace.qualMinutes = 0;
      gRaceState.qualifyingMinutes = 0;
      gRaceState.SetRaceLength(std::min<int32_t>(packet[1], LayoutHasAutocrossStart() ? 1 : 190));
      return 1;
    case PacketType::kTrackChange:
      return TrackChange(packet, length);
    case PacketType::kLayoutEdit:
      ApplyLayoutEditPacket(packet, length, connection);
      return 1;
    case PacketType::kLayoutBlock:
      ReceiveLayoutPacket(packet, length, connection);
      ContinueLayoutSend();
      return 1;
    case PacketType::kWind:
      if (gFixedRaceSettings) return 0;
      gHostRace.wind = std::min<int32_t>(packet[1], 2);
      gRaceState.wind = static_cast<uint8_t>(gHostRace.wind);
      return 1;
    case PacketType::kSplitTime:
      return Split(packet);
    case PacketType::kLapTime:
      return Lap(packet);
    case PacketType::kPitInstructions: {
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot) return 0;
      for (int i = 0; i < 4; ++i) slot->info.strategy[i] = std::min<uint8_t>(packet[4 + i], 100);
      return 1;
    }
    case PacketType::kPitStop:
      return PitStop(packet);
    case PacketType::kPenalty:
      return Penalty(packet);
    case PacketType::kTimeAdded:
      return TimeAdded(packet);
    case PacketType::kRaceFlags: {  // the car's flag mask
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot || !slot->car) return 0;
      ApplyRaceFlagChange(slot->car->race, packet[2]);
      return 1;
    }
    case PacketType::kPitStopBegins:
    case PacketType::kPitStopEnds: {
      // The copy that drives the car keeps its own pit work; the others
      // take the work flags and mark the stop.
      RaceSlot* slot = gRaceState.FindSlotById(packet[1]);
      if (!slot || !slot->car) return 0;
      if (!slot->car->remote) return 1;
      if (PacketTypeOf(packet) == PacketType::kPitStopBegins) slot->car->race.pitWorkMask = plat::LoadLe32(packet + 4);
      slot->car->race.pitMark = PacketTypeOf(packet) == PacketType::kPitStopBegins ? 1 : 0;
      return 1;
    }
    case PacketType::kStartCheck: {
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

// ---- the lag monitor of the multiplayer clock ----

uint32_t gLateFrames = 0;

namespace {

constexpr uint32_t kEmergencyLead = 4000;  // steps: announced past it
constexpr uint32_t kEndLead = 4101;        // ... and the session ends here
constexpr int32_t kDelayWindow = 400;      // frames between delay adjustments

struct LagMonitor {
  float smoothedLead = 0.0f;
  int32_t stalls = 0;
  int32_t frames = 0;
  uint8_t emergency = 0;
  uint32_t rateCalls = 0;
};
LagMonitor gLag;

}  // namespace

void ResetLagMonitor() {
  gLag = LagMonitor{};
  gLateFrames = 0;
}

void SessionPacketProcessors::SessionReset() {
  ResetLagMonitor();
  ResetStateChecks();
}

void SendRateReport() {
  if (gMprPlaying) return;
  if (++gLag.rateCalls % 800 != 0) return;
  const int32_t rate = std::clamp(RoundToInt(gLag.smoothedLead), 0, 255);
  const uint8_t packet[4] = {TypeByte(PacketType::kRateReport), static_cast<uint8_t>(rate), 0, 0};
  QueueGamePacket(packet, 4);
}

void HostEmergencyRestart() {
  if (gMprPlaying) return;
  // A frame whose stepping left the clock behind is late (a stall).
  if (static_cast<int64_t>(gFramesDone) < static_cast<int64_t>(gSessionFrame) - gFrameDelay) {
    ++gLateFrames;
    ++gLag.stalls;
  }
  const int32_t count = std::clamp(gConnectionCount, 1, kMaxConnections);
  const int32_t own = std::clamp(gOwnConnection, 0, count - 1);
  uint64_t others = 0;
  for (int32_t i = 0; i < count; ++i) {
    GameConnection& c = gConnections[i];
    c.lead = c.nextStep > gFramesDone ? c.nextStep - gFramesDone : 0;
    if (i != own) others += c.lead;
  }
  if (gIsHost && gConnections[own].lead > kEmergencyLead) {
    if (!gLag.emergency) {
      gLag.emergency = 1;
      uint8_t text[68] = {TypeByte(PacketType::kTextMessage)};
      std::snprintf(reinterpret_cast<char*>(text + 4), 64, "%c HOST^1 : Emergency Restart", 155);
      HostBroadcastPacket(text, sizeof text);
    } else if (gConnections[own].lead >= kEndLead) {
      gSessionEnded = 1;
    }
    return;
  }
  const float mean = count > 1 ? static_cast<float>(others) / static_cast<float>(count - 1) : 0.0f;
  gLag.smoothedLead = 0.98f * gLag.smoothedLead + 0.02f * mean;
  if (!gIsHost || ++gLag.frames < kDelayWindow || gGuestConnecting) return;
  // Many late frames in the window: one step more delay; almost none: one
  // less. A delay that would not change is not sent.
  int32_t delay = gFrameDelay;
  if (gLag.stalls > 25) delay = std::min(delay + 1, 100);
  else if (gLag.stalls < 5) delay = std::max(delay - 1, 0);
  if (delay != gFrameDelay) {
    const uint8_t packet[4] = {TypeByte(PacketType::kFrameDelay), static_cast<uint8_t>(delay), 0, 0};
    QueueGamePacket(packet, 4);
  }
  gLag.frames = 0;
  gLag.stalls = 0;
}

void SetupSessionClock() {
  if (gGameMode != GameMode::kRaceStopped || gGameSession) return;
  uint32_t& gameTime = gGameClock.gameTimeMs;
  // The rebase: alone, after 61 s, every step count shrinks by whole
  // seconds and every game-time stamp by the same milliseconds.
  if (gameTime >= 61000 && gClientCount == 0 && gJoinerCount == 0 && std::max(gConnectionCount, 1) == 1) {
    uint32_t least = std::min({gSessionFrame, gFramesDone, gFlushedFrame, gConnections[0].nextStep});
    const uint32_t s = least / 100;
    if (s != 0) {
      const uint32_t ms = (gSessionStartMs / 100) * 100 + s * 1000;
      gSessionStartMs %= 100;
      gameTime -= ms;
      if (gConnections[0].masterKeepAlive >= ms) gConnections[0].masterKeepAlive -= ms;
      if (gLastUdpSendMs >= ms) gLastUdpSendMs -= ms;
      gSessionFrame -= s * 100;
      gFramesDone -= s * 100;
      gFlushedFrame -= s * 100;
      gConnections[0].nextStep -= s * 100;
      gLastStamp = gLastStamp >= s * 100 ? gLastStamp - s * 100 : 0;
      if (gRaceStartFrame >= s * 100) gRaceStartFrame -= s * 100;
    }
  }
  if (!gMultiplayerOn) {
    // Single play: the steps due since the session's start.
    const int32_t past = static_cast<int32_t>(gameTime - gSessionStartMs);
    const uint32_t due = past > 0 ? static_cast<uint32_t>(past) / 10u : 0u;
    while (gFramesDone < due && gGameMode == GameMode::kRaceStopped && !gGameSession) {
      ++gSessionFrame;
      if (gFlushedFrame < gSessionFrame) FlushGamePackets(1);
      MultiplayerStep();
    }
  } else {
    // Multiplayer: the network's catch-up.
    UpdateSessionFrame();
    NetworkFrame(0);
    const auto behind = [] {
      return static_cast<int64_t>(gFramesDone) < static_cast<int64_t>(gSessionFrame) - gFrameDelay;
    };
    while (behind() && AllConnectionsAhead() && gGameMode == GameMode::kRaceStopped && !gGameSession) {
      MultiplayerStep();
      SendRateReport();
    }
    // A clock still behind counts as a late frame there.
    HostEmergencyRestart();
  }
  // The next local participant's join record.
  if (gRaceState.created && gGameMode == GameMode::kRaceStopped) gRaceState.SendNextJoinRecord();
  // A guest whose host runs a race enters it once the track is loaded.
  if (!gGameSession && gMultiplayerOn && gSessionKind != 0 && gTrackWorld && !gTrackWorld->IsLoading()) {
    ApplyTrackChoice();
    if (gTrackWorld && !gTrackWorld->IsLoading()) {
      CopyRaceSettings();
      gGameMode = GameMode::kLive;
      if (!StartGameSession(gSetupScreen, 0, 1)) gGameMode = GameMode::kRaceStopped;
    }
  }
}
