#include "race/racestate.h"

#include <strings.h>

#include <cstring>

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
