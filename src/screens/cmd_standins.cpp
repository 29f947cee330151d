/*
 * Gives the text commands fixed answers in place of the front-end screens: idle tests say no,
 * requests do nothing, and lookups return null, 0 or -1.
 */
#include "screens/cmd_standins.h"

#include "core/profile.h"

// Weak definitions: the real ones replace them as soon as they are linked in.
[[gnu::weak]] int32_t gHideRaceTexts = 0;

[[gnu::weak]] bool IsEntryScreenIdle() { return false; }
[[gnu::weak]] void OpenSetupFromEntry() {}
[[gnu::weak]] void RequestMenuReplay(const char*, int) {}
[[gnu::weak]] bool IsSetupScreenIdle() { return false; }
[[gnu::weak]] void SetupScreenJoinRace() {}
[[gnu::weak]] void SetupScreenSetReady() {}
[[gnu::weak]] void SetupScreenCancelReady() {}
[[gnu::weak]] void SetupScreenMarkCarChanged() {}
[[gnu::weak]] int GarageSelectColours(const char*) { return 0; }

// The slot argument may be null. The result points at the profile's own flag, so writing through
// it changes the player's setting.
[[gnu::weak]] uint8_t* AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}

[[gnu::weak]] const char* AiRefusalText(int32_t, int32_t) { return nullptr; }
[[gnu::weak]] int PickFreeAiName() { return -1; }
