#include "screens/cmd_standins.h"

#include "core/profile.h"

int32_t gHideRaceTexts = 0;

bool IsEntryScreenIdle() { return false; }
void OpenSetupFromEntry() {}
void RequestMenuReplay(const char*, int) {}
bool IsSetupScreenIdle() { return false; }
void SetupScreenJoinRace() {}
void SetupScreenSetReady() {}
void SetupScreenCancelReady() {}
void SetupScreenMarkCarChanged() {}
int GarageSelectColours(const char*) { return 0; }

uint8_t* AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}

const char* AiRefusalText(int32_t, int32_t) { return nullptr; }
int PickFreeAiName() { return -1; }
