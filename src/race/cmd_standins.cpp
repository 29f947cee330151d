/*
 * Supplies weak globals and slot look-ups that describe an idle program: no participants, no local
 * driver, and a packet recorder that does nothing.
 */
#include "race/cmd_standins.h"

#include <strings.h>

#include <cstring>

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] int32_t gGameMode = 0;
[[gnu::weak]] int32_t gMprPlaying = 0;
[[gnu::weak]] int32_t gMprRecording = 0;
[[gnu::weak]] int32_t gSprRecording = 0;
[[gnu::weak]] int32_t gViewMode = 0;
[[gnu::weak]] uint32_t gSessionFrame = 0;
[[gnu::weak]] int32_t gRaceSetupBusy = 0;
[[gnu::weak]] int32_t gTrackLoaded = 0;
[[gnu::weak]] HostRaceSettings gHostRace = {0, 5, 0};
[[gnu::weak]] RaceState gRaceState = {0, -1, {}};

[[gnu::weak]] RaceSlot* RaceState::FindLocalDriverSlot() {
  // The starting localSlot of -1 ends here, as does a slot at or past participantCount.
  if (localSlot < 0 || localSlot >= participantCount || localSlot >= 32) return nullptr;
  return &slots[localSlot];
}

[[gnu::weak]] RaceSlot* RaceState::FindSlotByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < participantCount && i < 32; ++i) {
    // One byte longer than the stored name and zero-filled, so a name using its whole field still
    // ends before strcasecmp reads it.
    char n[sizeof slots[i].playerName + 1] = {};
    std::memcpy(n, slots[i].playerName, sizeof slots[i].playerName);
    if (strcasecmp(n, name) == 0) return &slots[i];
  }
  return nullptr;
}

[[gnu::weak]] void SetCameraView(int mode) {
  if (mode >= 0 && mode <= 4) gViewMode = mode;
}

[[gnu::weak]] void SprRecordPacket(const uint8_t*, int) {}
