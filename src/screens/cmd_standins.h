// Front-end screen services the text commands call before the screens exist.
// Stand-ins with the least behaviour: no screen is open, so the commands that
// need one are refused and nothing is shown.
#pragma once

#include <cstdint>

struct RaceSlot;

extern int32_t gHideRaceTexts;  // the in-race texts are hidden

bool IsEntryScreenIdle();
void OpenSetupFromEntry();
void RequestMenuReplay(const char* name, int multiplayer);
bool IsSetupScreenIdle();
void SetupScreenJoinRace();
void SetupScreenSetReady();
void SetupScreenCancelReady();
// The race setup screen, when idle, shows the newly selected car.
void SetupScreenMarkCarChanged();
// Non-zero when the garage is open and the colour set was selected there.
int GarageSelectColours(const char* name);
// The automatic clutch flag that applies to the selected car's gearbox and
// control type, and the local participant slot (null when not in the race).
uint8_t* AutoClutchOptionFor(RaceSlot** slot);
// The text that refuses a computer driver, or null.
const char* AiRefusalText(int32_t trackValue, int32_t windFlag);
// The next computer-driver name index not in the race; -1 when all 20 are taken.
int PickFreeAiName();
