// The screens provider as far as this build has screens: the intro, which
// loads the track of "Map Name " (unless the start leaves it without a
// track) and then opens the entry screen; a least entry screen (background,
// message lines, the default keys, "autoexec" run when it opens, closed by
// an exit of the program, back in front after "/entry"); and, opened by "/sp"
// from the entry screen once a track is loaded, the race setup screen
// (screens/setupscreen.h) with its entries for the text commands. The automatic clutch
// option of the player's profile. Everything else answers as the null
// object (nothing is open).
#pragma once

#include "services/screens.h"

class LeastScreens final : public NullScreens {
 public:
  ScreenBase* StartIntro(int32_t startMode, bool fileHandedOver) override;
  bool IsEntryScreenIdle() override;
  void OpenSetupFromEntry() override;
  bool IsSetupScreenIdle() override;
  void SetupScreenJoinRace() override;
  void SetupScreenSetReady() override;
  void SetupScreenCancelReady() override;
  void SetupScreenMarkCarChanged() override;
  const char* AiRefusalText(int32_t trackValue, int32_t windFlag) override;
  int32_t PickFreeAiName() override;
  uint8_t* AutoClutchOptionFor(RaceSlot** slot) override;
};

// The least entry screen, made the focus screen (the intro's end).
ScreenBase* OpenEntryScreen();
// The screens of this build, for tests: the entry screen while it is open
// (else null) and the race setup screen while it exists (else null).
ScreenBase* LeastEntryScreen();
ScreenBase* LeastSetupScreen();
