#include "race/racestate.h"
#include "vehicle/car.h"

void ApplyStoredCarStates() {
  const int32_t n = gRaceState.participantCount < 0 ? 0 : (gRaceState.participantCount > 32 ? 32 : gRaceState.participantCount);
  for (int32_t i = 0; i < n; ++i) {
    RaceSlot& slot = gRaceState.slots[i];
    if (!slot.carStatePending) continue;
    slot.carStatePending = 0;
    if (slot.car && slot.car->parked)
      slot.car->ApplyNetworkState(slot.carStatePacket, static_cast<int32_t>(sizeof slot.carStatePacket),
                                  static_cast<int32_t>(slot.carStateFrame));
  }
}
