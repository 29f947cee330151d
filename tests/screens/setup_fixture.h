// What the setup screen's test programs share: the first sample site's world
// loaded whole, and a joined participant put in the race's next slot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "net/transport.h"
#include "base/smallfiles.h"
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
  slot.joinRecordSent = 1;  // a joined participant's record went out with its join
  return &slot;
}

// The join requests (3) that reach the host's immediate processor: a
// driver's, and each computer driver's by its name's index.
class JoinRecorder : public NullPacketProcessors {
 public:
  JoinRecorder() { Provider<PacketProcessorProvider>::Install(this); }
  ~JoinRecorder() override { Provider<PacketProcessorProvider>::Install(nullptr); }
  int32_t ProcessGamePacket(const uint8_t* packet, int32_t length, int32_t) override {
    if (length != 68 || packet[0] != 3) return 0;
    PlayerInfo info;
    info.ReadBytes(packet + 4);
    if (info.kind != 2) {
      ++joins;
      return 1;
    }
    for (int32_t i = 0; i < kAiDriverCount; ++i)
      if (std::strcmp(info.name, gAiDrivers[i].name) == 0) aiJoins.push_back(i);
    return 1;
  }
  int joins = 0;
  std::vector<int32_t> aiJoins;
};

}  // namespace setupfixture
