#include "race/cmd_standins.h"

#include <strings.h>

#include <cstring>

int32_t gGameMode = 0;
int32_t gMprPlaying = 0;
int32_t gMprRecording = 0;
int32_t gSprRecording = 0;
int32_t gViewMode = 0;
uint32_t gSessionFrame = 0;
int32_t gRaceSetupBusy = 0;
int32_t gTrackLoaded = 0;
HostRaceSettings gHostRace = {0, 5, 0};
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

void SetCameraView(int mode) {
  if (mode >= 0 && mode <= 4) gViewMode = mode;
}

void SprRecordPacket(const uint8_t*, int) {}
