#include "race/racesession.h"

#include "race/camera.h"
#include "race/racestate.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"

namespace {

const RaceSlot* SlotAt(int32_t slot) {
  if (slot < 0 || slot >= gRaceState.slotCount || slot >= 32) return nullptr;
  return &gRaceState.slots[slot];
}

}  // namespace

int32_t RaceSlotSession::ParticipantCount() {
  const int32_t count = gRaceState.slotCount;
  return count < 0 ? 0 : (count > 32 ? 32 : count);
}

RigidBody* RaceSlotSession::ParticipantCar(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s ? s->car : nullptr;
}

int32_t RaceSlotSession::ParticipantPlayerKind(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  if (!s || !s->car) return -1;
  return s->info.kind;
}

RigidBody* RaceSlotSession::ViewedCar() { return GetViewedCar(); }

int32_t RaceSlotSession::ParticipantPlayerId(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s && s->car ? s->info.playerId : -1;
}

int32_t RaceSlotSession::ParticipantConnection(int32_t slot) {
  const RaceSlot* s = SlotAt(slot);
  return s && s->car ? s->info.connectionId : -1;
}

bool RaceSlotSession::HotLapCheckOn() { return gRaceState.created && gRaceState.hotLapActive != 0; }

void RaceSlotSession::InvalidateHotLap(int32_t reason) {
  if (gRaceState.created) gRaceState.InvalidateHotLap(reason);
}

bool RaceSlotSession::LayoutStartDefined() { return gLayoutStart.defined != 0; }

RaceSlotSession& ProgramRaceSession() {
  static RaceSlotSession session;
  return session;
}
