// The pit lane: zones, speeding, penalties served, pit stops.
#include <cmath>
#include <cstdio>

#include "net/packettype.h"
#include "base/simmath.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "race/gamesession.h"
#include "race/racerules.h"
#include "race/racestate.h"
#include "net/network.h"
#include "services/session.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/pitstop.h"
#include "vehicle/stepoutputs.h"
#include "vehicle/vehicleclass.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

namespace {

constexpr uint32_t kLightBlue = 160u | 160u << 8 | 255u << 16;
constexpr uint8_t kPurposeCountdown = 250;
using sim::kPi;

bool IsLocal(const Car& car) { return gGameSession && gGameSession->localCar == &car; }

// Queues the request in the step outputs, which are delivered after the physics step. Reason 4 is
// speeding, 5 a stop-go left too early, 0 a served penalty. The pit lane rules write
// requestedPenalty but leave r.penalty itself alone.
void SendPenalty(uint8_t playerId, uint8_t kind, uint8_t reason) {
  const uint8_t p[4] = {TypeByte(PacketType::kPenalty), playerId, kind, reason};
  gStepOutputs.Send(StepSend::kQueue, p, 4);
}

// Grades 1 and 2 are the lighter and the heavier speeding offence, as a pit penalty or as added
// seconds; the other kinds give 0 and so do not hold back a new offence.
int32_t Severity(uint8_t kind) {
  if (kind == kPenaltyDriveThroughLater || kind == kPenaltyAdd30) return 1;
  if (kind == kPenaltyStopGoLater || kind == kPenaltyAdd45) return 2;
  return 0;
}

// The penalty a speeding offence K asks for over the current penalty P; 0
// when it asks for nothing.
uint8_t SpeedingRequest(uint8_t k, uint8_t p) {
  // A penalty that could be served on this visit turns into its later kind, which driving out no
  // longer clears. For example, 30 s asked for over a stop-go gives a stop-go later, while over a
  // drive-through later it asks for nothing.
  switch (k) {
    case kPenaltyDriveThroughLater:
    case kPenaltyAdd30:
      if (p == kPenaltyNone) return k;
      if (p == kPenaltyDriveThrough) return kPenaltyDriveThroughLater;
      if (p == kPenaltyStopGo) return kPenaltyStopGoLater;
      return 0;
    case kPenaltyStopGoLater:
      return p != kPenaltyStopGoLater ? kPenaltyStopGoLater : 0;
    case kPenaltyAdd45:
      if (p == kPenaltyDriveThroughLater || p == kPenaltyDriveThrough || p == kPenaltyStopGo)
        return kPenaltyStopGoLater;
      if (p == kPenaltyStopGoLater || p == kPenaltyAdd45) return 0;
      return kPenaltyAdd45;
    default:
      return 0;
  }
}

void EnterZone(Car& car) {
  CarRaceState& r = car.race;
  const char* why = nullptr;
  // Purpose 1 is an ordinary stop, 2 a visit with a penalty that cannot be served yet, 3 a
  // drive-through, 4 a stop-go. Penalties in added seconds fall into the default, so a car
  // carrying one still gets normal pit work.
  switch (r.penalty) {
    case kPenaltyDriveThroughLater:
    case kPenaltyStopGoLater:
      r.pitPurpose = 2;
      why = Tx(TX_3g_nopurtxt);
      break;
    case kPenaltyDriveThrough:
      r.pitPurpose = 3;
      why = Tx(TX_3g_drthrtxt);
      break;
    case kPenaltyStopGo:
      r.pitPurpose = 4;
      why = Tx(TX_3g_stpgotxt);
      break;
    default:
      r.pitPurpose = 1;
      r.pitLaneState = kPitLaneIn;
      break;
  }
  if (why) {
    r.pitLaneState = kPitLaneToServe;
    ReportMessagePair(Tx(TX_3g_enterfor), why, kLightBlue);
  }
  r.purposeCountdown = kPurposeCountdown;
}

void CheckSpeeding(Car& car, const SpeedLimitZone& zone, uint8_t playerId) {
  CarRaceState& r = car.race;
  // One km/h is added before the change to m/s: a limit of 80 gives 81 * 0.2777778 = 22.5 m/s. The
  // heavier penalty starts 20 km/h higher, above 101 km/h.
  const float limit = static_cast<float>(zone.speedLimit + 1) * 0.2777778f;
  if (!(car.speed > limit)) return;
  const int32_t laps = SessionRaceLaps();
  // Late means at most three laps are left: from 7 completed laps on in a 10-lap race, and from
  // the start in a race of three laps or fewer. The penalty is then added seconds.
  const bool late = IsRaceSession() && laps > 0 && static_cast<int32_t>(r.lapsCompleted) >= laps - 3;
  uint8_t k;
  if (car.speed > limit + 5.555556f)
    k = late ? kPenaltyAdd45 : kPenaltyStopGoLater;
  else
    k = late ? kPenaltyAdd30 : kPenaltyDriveThroughLater;
  // The speed is tested on each call inside the zone; comparing with the request already made
  // keeps one offence from sending a packet every step.
  if (Severity(k) <= Severity(r.requestedPenalty)) return;
  const uint8_t request = SpeedingRequest(k, r.penalty);
  if (request == 0) return;
  r.requestedPenalty = request;
  SendPenalty(playerId, request, 4);
}

bool AtPitBox(const Car& car) {
  if (!gTrackWorld) return false;
  for (const MeshObject* box : gTrackWorld->pitBoxes) {
    if (!box) continue;
    // Positions have 65536 units to the metre, and subtracting in 64 bits avoids overflow. Height
    // is ignored. The reach is 2.5 m: offsets of 2 and 1 m give 5 and pass, 2 and 1.5 m give 6.25
    // and do not.
    const float dx = static_cast<float>(static_cast<int64_t>(box->x) - car.position.x) / 65536.0f;
    const float dy = static_cast<float>(static_cast<int64_t>(box->y) - car.position.y) / 65536.0f;
    if (dx * dx + dy * dy < 6.25f) return true;
  }
  return false;
}

// Whether the wheel's suspension needs repairing before the stop ends.
bool WheelNeedsRepair(const Car& car, const CarWheel& w) {
  // A damage flag alone is not enough: the bend must also pass a limit that scales with the tyre
  // radius, for 0.3 m 0.00018 at the spring and about 0.002 at the arms.
  const float L = car.tyreShapes[w.axle & 1].radius;
  if (w.damage[kDamageSpring] && w.springSet > 0.03f * 0.02f * L) return true;
  if (w.damage[kDamageArm2] && w.arm2Bend > 0.333f * 0.02f * L) return true;
  if (w.damage[kDamageArm1] && w.arm1Bend > 0.333f * 0.02f * L) return true;
  // Toe setting 9 is straight and a unit is 0.1 degrees, so 12 is 0.3 degrees; the tolerance is
  // 0.45 degrees.
  const float setToe = (static_cast<float>(car.Setup().axles[w.axle & 1].toe) - 9.0f) * 0.005f * kPi / 9.0f;
  return w.damage[kDamageToe] && std::fabs(w.toe - setToe) > 0.0025f * kPi;
}

// The car stopped at a box for work: the work mask, the announcement in a
// live session, and the first phase.
void StartPitStop(Car& car, const RaceSlot& slot) {
  CarRaceState& r = car.race;
  const uint8_t id = slot.info.playerId;
  // Bit n stands for phase n. NextPhase walks the bits upwards, so the values of the phase
  // constants set the order of the work.
  uint32_t mask = 1u << kPitPhaseFirst;
  uint8_t choices[4] = {255, 255, 255, 255};
  const CarSetup& running = car.Setup();
  const bool setupChange = CarSetup::Differs(&car.NextStopSetup(), &running) != 0;
  if (setupChange && car.ComparePitSetup(choices)) mask |= 1u << kPitPhaseSetup;
  const bool work = setupChange || (slot.info.strategy[3] & 1) != 0;
  for (int32_t i = 0; i < car.wheelCount && i < 4; ++i) {
    const CarWheel& w = car.wheels[i];
    const int32_t c = PitCornerBit(w.axle, w.side, car.vehicleClass);
    if (work && WheelNeedsRepair(car, w)) mask |= 1u << c;
    // 255 means the new setup asks for no tyre here. A worn tyre is then replaced by its present
    // type, and the choice is written back through the reference so that SendPitWork gets it too.
    uint8_t& choice = choices[w.wheelIndex & 3];
    if (choice != 255) {
      mask |= 1u << (c + 1);
    } else if (w.NeedsNewTyres(slot.info.strategy[2])) {
      mask |= 1u << (c + 1);
      choice = running.axles[w.axle & 1].tyreType;
    }
  }
  if (car.PitFuelTarget(slot.info.strategy[1]) > car.fuel) mask |= 1u << kPitPhaseFuel;
  if (work) {
    if (car.dentCount > 8)
      mask |= 1u << kPitBodyRepairLong;
    else if (car.dentCount > 2)
      mask |= 1u << kPitBodyRepair;
  }
  r.pitWorkMask = mask;
  if (gGameMode == GameMode::kLive) {
    r.pitStopSent = 1;
    const uint8_t started[4] = {TypeByte(PacketType::kPitStop), id, static_cast<uint8_t>(setupChange ? 0 : 1), 0};
    gStepOutputs.Send(StepSend::kQueueAndRecord, started, 4);
    car.SendPitWork(id, choices);
    if (setupChange) {
      uint8_t p[kPitSetupPacketBytes] = {TypeByte(PacketType::kSetupUpdate), id, 0, 0};
      WriteSetupRecord(car.NextStopSetup(), p + 4);
      gStepOutputs.Send(StepSend::kQueueAndRecord, p, kPitSetupPacketBytes);
    }
    gStepOutputs.FlushQueue();
  }
  r.pitLaneState = kPitLaneWorking;
  r.phaseEndStep = car.stepCounter + PitPhaseSteps(kPitPhaseFirst);
}

void ShowPitMessage(const Car& car, const char* text) {
  if (IsLocal(car) && gScriptedMode == 0) ReportMessageSystem(text);
}

void Refuel(Car& car, const RaceSlot& slot, float dt) {
  CarRaceState& r = car.race;
  r.fuelAtLapStart = 0.0f;  // this lap stays out of the fuel average
  car.fuel += dt * gVehicleClasses[car.vehicleClass < kVehicleClassCount ? car.vehicleClass : 0].refuellingRate;
  if (car.fuel < r.fuelTarget) return;
  car.fuel = r.fuelTarget;
  char line[96];
  std::snprintf(line, sizeof line, MatchingFormat(Tx(TX_3g_refl_f_x), gTranslations[TX_3g_refl_f_x].english),
                static_cast<double>(car.fuel));
  ShowPitMessage(car, line);
  r.pitLaneState = kPitLaneDone;
  if (gMultiplayerOn && !r.pitStopSent) {
    uint8_t state[kCarStateBytes];
    car.WriteDamageState(state, slot.info.playerId);
    gStepOutputs.Send(StepSend::kQueueIfVoteAllows, state, kCarStateBytes);
  }
}

void NextPhase(Car& car, const RaceSlot& slot) {
  CarRaceState& r = car.race;
  int32_t phase = r.pitPhase;
  // Skips phases without a bit. Fuel ends the loop even without its bit, and the comparison with
  // the fuel target below decides whether any is needed.
  do {
    ++phase;
  } while (phase < kPitPhaseFuel && !(r.pitWorkMask & (1u << phase)));
  r.pitPhase = static_cast<uint8_t>(phase);
  if (phase < kPitPhaseFuel) {
    r.phaseEndStep = car.stepCounter + PitPhaseSteps(phase);
    return;
  }
  r.fuelTarget = car.PitFuelTarget(slot.info.strategy[1]);
  if (r.fuelTarget > car.fuel) return;  // refuelling runs from the next step
  ShowPitMessage(car, Tx(TX_3g_pitstp_f));
  r.pitLaneState = kPitLaneDone;
}

void LeaveBox(Car& car, uint8_t playerId) {
  CarRaceState& r = car.race;
  r.pitPhase = 0;
  // The duration has to be taken before restStartStep moves to the present step, or it would be 0.
  r.raceWords[kStopDurationWord] = car.stepCounter - r.restStartStep;
  r.restStartStep = r.stopStep = car.stepCounter;
  r.restCounter = 0;
  car.SendPitStopDone(playerId);
  if (r.penalty != kPenaltyStopGo) return;
  // At 0.01 s a step this is 10 s: leaving after 950 steps asks for another stop-go, 1000 steps
  // clear it.
  if (r.raceWords[kStopDurationWord] < 1000) {
    r.requestedPenalty = kPenaltyStopGoLater;
    SendPenalty(playerId, kPenaltyStopGoLater, 5);
  } else {
    r.requestedPenalty = kPenaltyNone;
    SendPenalty(playerId, kPenaltyNone, 0);
  }
}

}  // namespace

// changed together with r.stopped means arrival, without it driving off. The zone comes first
// because it sets the lane state that the stop's phases depend on.
void ApplyPitLaneRules(Car& car, int32_t slotIndex, float dt, int32_t changed) {
  if (slotIndex < 0 || slotIndex >= 32) return;
  const RaceSlot& slot = gRaceState.slots[slotIndex];
  const uint8_t id = slot.info.playerId;
  CarRaceState& r = car.race;
  // Driving off cancels a pending take-over.
  if (changed && !r.stopped && (r.takeOver[0] != 255 || r.takeOver[1] != 255)) {
    const uint8_t p[4] = {TypeByte(PacketType::kTakeOver), 0, 0, 0};
    gStepOutputs.Send(StepSend::kQueue, p, 4);
  }
  // The zone, speeding in it and arrival at a box.
  const SpeedLimitZone* zone = gTrackWorld ? gTrackWorld->FindSpeedLimitZone(car.position.x, car.position.y) : nullptr;
  r.speedZone = zone;
  if (!zone) {
    if (r.pitLaneState != kPitLaneOutside) {
      r.pitPurpose = 0;
      r.pitLaneState = kPitLaneOutside;
      r.purposeCountdown = kPurposeCountdown;
      if (r.penalty == kPenaltyDriveThrough) {  // served by driving through
        r.requestedPenalty = kPenaltyNone;
        SendPenalty(id, kPenaltyNone, 0);
      }
    }
  } else {
    if (r.pitLaneState == kPitLaneOutside) EnterZone(car);
    CheckSpeeding(car, *zone, id);
    // A finished stop stays kPitLaneDone until the car leaves the zone, so a visit allows one
    // completed stop.
    if (changed && r.stopped && r.pitPhase == 0 && r.pitLaneState != kPitLaneWorking &&
        r.pitLaneState != kPitLaneDone && car.stepCounter > 2000 && AtPitBox(car)) {
      r.pitPhase = kPitPhaseFirst;
      if (r.penalty == kPenaltyDriveThrough || r.penalty == kPenaltyStopGo || r.pitLaneState == kPitLaneToServe)
        r.pitLaneState = kPitLaneDone;  // the box stop serves the penalty
      else
        StartPitStop(car, slot);
    }
  }
  // The phases of a stop.
  if (r.pitPhase != 0) {
    // While a penalty is served the phase does not advance and no work is done; LeaveBox judges
    // the stop when the car drives off.
    const bool serving = r.penalty == kPenaltyDriveThrough || r.penalty == kPenaltyStopGo ||
                         r.pitLaneState == kPitLaneToServe || r.pitLaneState == kPitLaneDone;
    if (!serving) {
      if (r.pitPhase == kPitPhaseFuel && car.fuel < r.fuelTarget)
        Refuel(car, slot, dt);
      else if (car.stepCounter == r.phaseEndStep)
        NextPhase(car, slot);
    }
    // Leaving the box.
    if (changed && !r.stopped && r.pitLaneState == kPitLaneDone) LeaveBox(car, id);
  } else if (r.stopped) {
    car.LongStopRule();
  }
  // The purpose is reported a while after entering or leaving.
  if (r.purposeCountdown != 0 && --r.purposeCountdown == 0) car.SendPitPurpose(id);
}
