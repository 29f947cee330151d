#include "race/racestate.h"

#include <strings.h>

#include <cstring>

#include "services/session.h"

RaceState gRaceState;

RaceSlot* RaceState::FindLocalDriverSlot() {
  if (selectedSlot < 0 || selectedSlot >= slotCount || selectedSlot >= 32) return nullptr;
  return &slots[selectedSlot];
}

RaceSlot* RaceState::FindSlotByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < slotCount && i < 32; ++i) {
    char n[sizeof slots[i].info.name + 1] = {};
    std::memcpy(n, slots[i].info.name, sizeof slots[i].info.name);
    if (strcasecmp(n, name) == 0) return &slots[i];
  }
  return nullptr;
}

int32_t RaceState::LapCount() const {
  const int32_t v = raceLength;
  if (v == 0) return 0;
  if (v <= 100) return v;
  if (v <= 190) return (v - 90) * 10;
  return 1;
}

bool IsRaceSession() { return gRaceState.created && gSessionPhase != 2 && gRaceState.raceLength != 0; }

int32_t SessionRaceLaps() {
  if (!gRaceState.created) return 0;
  const int32_t v = gRaceState.raceLength;
  if (v >= 1 && v <= 100) return v;
  if (v >= 101 && v <= 190) return (v - 90) * 10;
  return 0;
}

int32_t SessionRaceHours() {
  if (!gRaceState.created) return 0;
  const int32_t v = gRaceState.raceLength;
  return v >= 191 && v <= 238 ? v - 190 : 0;
}
