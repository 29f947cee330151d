// The screens provider as far as this build has screens: a first screen that
// loads the track of "Map Name " (unless the start leaves the intro without a
// track), stays current, draws nothing and closes when an exit is requested,
// and the automatic clutch option of the player's profile. Everything else
// answers as the null object (nothing is open).
#pragma once

#include "services/screens.h"

class LeastScreens final : public NullScreens {
 public:
  ScreenBase* StartIntro(int32_t startMode, bool fileHandedOver) override;
  uint8_t* AutoClutchOptionFor(RaceSlot** slot) override;
};
