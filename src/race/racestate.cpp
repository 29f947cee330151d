#include "race/racestate.h"

#include <strings.h>

#include <cstring>

RaceState gRaceState = {0, -1, {}};

RaceSlot* RaceState::FindLocalDriverSlot() {
  if (localSlot < 0 || localSlot >= participantCount || localSlot >= 32) return nullptr;
  return &slots[localSlot];
}

RaceSlot* RaceState::FindSlotByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < participantCount && i < 32; ++i) {
    char n[sizeof slots[i].playerName + 1] = {};
    std::memcpy(n, slots[i].playerName, sizeof slots[i].playerName);
    if (strcasecmp(n, name) == 0) return &slots[i];
  }
  return nullptr;
}
