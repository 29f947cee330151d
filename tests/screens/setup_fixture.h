// What the setup screen's test programs share: the first sample site's world
// loaded whole, and a joined participant put in the race's next slot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "race/racestate.h"
#include "world/sites.h"
#include "world/trackworld.h"

namespace setupfixture {

// The first sample site, loaded to the end (the world's own failure flag
// tells whether it worked); null when it cannot be opened.
inline std::unique_ptr<TrackWorld> LoadFirstSite() {
  auto world = std::make_unique<TrackWorld>();
  if (!world->Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0)) return nullptr;
  for (int calls = 0; !world->LoadStep() && calls < 200; ++calls) {
  }
  return world;
}

// A joined participant in the next slot.
inline RaceSlot* Join(uint8_t kind, uint8_t id, const char* name) {
  RaceSlot& slot = gRaceState.slots[gRaceState.slotCount++];
  std::memset(&slot.info, 0, sizeof slot.info);
  slot.info.kind = kind;
  slot.info.playerId = id;
  std::snprintf(slot.info.name, sizeof slot.info.name, "%s", name);
  slot.body.setup.flags = 0x80;
  slot.joinFlags = 0;
  return &slot;
}

}  // namespace setupfixture
