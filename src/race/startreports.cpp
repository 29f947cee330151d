// The false-start reports of a car moving off: the autocross false start and
// the jump-start penalty of a race.
#include "net/packettype.h"
#include "race/racestate.h"
#include "race/racerules.h"
#include "race/stepdelivery.h"
#include "net/network.h"
#include "services/sound.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

constexpr uint8_t kFalseStartReason = 3;

uint8_t SlotPlayerId(int32_t slot) {
  // A slot outside the used range gives player 0, so the packet builders below can pass any slot
  // without reading past the table.
  if (slot < 0 || slot >= gRaceState.slotCount || slot >= 32) return 0;
  return gRaceState.slots[slot].info.playerId;
}

// State 4 is the one in which a race car may move off without a penalty, and it is also the answer
// without a track.
int32_t StartLightState() { return gTrackWorld ? gTrackWorld->startLightState : 4; }

}  // namespace

void ReportMovedOff(Car& car) {
  if (car.parked || !gTrackWorld) return;
  const int32_t slot = car.PlayerRow();
  if (slot < 0) return;
  if (gLayoutStart.defined) {
    // An autocross start counts as valid only when the lights read 4 and the car's step counter
    // has reached its start step.
    if (StartLightState() == 4 && car.stepCounter >= car.race.raceStartStep) return;
    if (car.race.falseStart == 0) SendAutocrossFalseStart(car, slot);
    return;
  }
  if (StartLightState() != 4 && IsRaceSession() && car.race.falseStart == 0) {
    SendJumpStartPenalty(car, slot);
    gFalseStartSeen = 1;
  }
}

void SendAutocrossFalseStart(Car& car, int32_t slot) {
  RulePlayUiSound(UiSound::kError);
  const uint8_t packet[4] = {TypeByte(PacketType::kTimeAdded), SlotPlayerId(slot), 30, kFalseStartReason};
  RuleSend(StepSend::kQueue, packet, 4);
  car.race.falseStart = 1;
}

void SendJumpStartPenalty(Car& car, int32_t slot) {
  const bool lampLit = StartLightState() != 0;
  const bool noZones = !gTrackWorld || gTrackWorld->speedZoneCount == 0;
  uint8_t kind;
  // In a race of length 3 with the lights at 0 the kind is 6; at length 10, on a track with speed
  // zones and the lights at 2, it is 1.
  if ((IsRaceSession() && gRaceState.raceLength <= 3) || noZones) {
    kind = lampLit ? 5 : 6;  // 30 or 45 seconds added
  } else {
    kind = lampLit ? 1 : 3;  // drive-through or stop-go
  }
  car.race.requestedPenalty = kind;
  const uint8_t packet[4] = {TypeByte(PacketType::kPenalty), SlotPlayerId(slot), kind, kFalseStartReason};
  RuleSend(StepSend::kQueue, packet, 4);
  // Marks the car as reported; ReportMovedOff tests this, and without it a later call would send
  // the penalty again.
  car.race.falseStart = 1;
}
