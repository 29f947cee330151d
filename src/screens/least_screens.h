// The screens provider as far as this build has screens: the intro, which
// loads the track of "Map Name " (unless the start leaves it without a
// track) and then opens the entry screen; a least entry screen (background,
// message lines, the default keys, "autoexec" run when it opens, closed by
// an exit of the program, back in front after "/entry"); and, opened by "/sp"
// from the entry screen, a least race screen that races the local driver
// alone on the intro's track until the session ends. The automatic clutch
// option of the player's profile. Everything else answers as the null
// object (nothing is open).
#pragma once

#include "services/screens.h"

class LeastScreens final : public NullScreens {
 public:
  ScreenBase* StartIntro(int32_t startMode, bool fileHandedOver) override;
  bool IsEntryScreenIdle() override;
  void OpenSetupFromEntry() override;
  uint8_t* AutoClutchOptionFor(RaceSlot** slot) override;
};

// The least entry screen, made the focus screen (the intro's end).
ScreenBase* OpenEntryScreen();
// The screens of this build, for tests: the entry screen while it is open
// (else null) and its race screen while one runs (else null).
ScreenBase* LeastEntryScreen();
ScreenBase* LeastRaceScreen();
