// The program's screens provider: the intro (screens/intro.h), which loads
// the track of "Map Name " and then opens the entry screen
// (screens/entryscreen.h, the main menu); the race setup screen
// (screens/setupscreen.h) that the menu or "/sp" opens, with its entries for
// the text commands; the track selection (screens/trackselect.h) as the
// setup screen's and the entry screen's child. The automatic clutch option of the player's profile.
// Everything else answers as the null object (nothing is open).
#pragma once

#include "services/screens.h"

class LeastScreens final : public NullScreens {
 public:
  ScreenBase* StartIntro(StartAction startMode, bool fileHandedOver) override;
  bool IsEntryScreenIdle() override;
  void OpenSetupFromEntry() override;
  void RequestMenuReplay(const char* name, int32_t multiplayer) override;
  void SetStartReplay(const char* name, HandOffKind kind) override;
  bool IsSetupScreenIdle() override;
  void SetupScreenJoinRace() override;
  void SetupScreenSetReady() override;
  void SetupScreenCancelReady() override;
  void SetupScreenMarkCarChanged() override;
  void OpenGarageOverSetup() override;
  const char* AiRefusalText(int32_t trackValue, int32_t windFlag) override;
  int32_t PickFreeAiName() override;
  uint8_t* AutoClutchOptionFor(RaceSlot** slot) override;
  bool SetupChildAvailable(int32_t which) override;
  ScreenBase* OpenSetupChild(int32_t which, ScreenBase* parent) override;
  void RefreshTrackSelect() override;
  void ResetTrackSelectPictures() override;
};

// The program's screens, for tests: the entry screen while it is open
// (else null) and the race setup screen while it exists (else null).
ScreenBase* LeastEntryScreen();
ScreenBase* LeastSetupScreen();
