#include "screens/least_screens.h"

#include "base/runstate.h"
#include "input/profile.h"
#include "ui/screen.h"

namespace {

ScreenBase* IntroFrame(ScreenBase* screen) {
  // Closes once an exit is requested; with target 0 no screen follows.
  if (gExitState != 0) return nullptr;
  return screen;
}

void IntroInput(ScreenBase*, int32_t, void*) {}

ScreenBase gIntro = {nullptr, nullptr, 1, 0, nullptr, IntroFrame, IntroInput};

}  // namespace

ScreenBase* LeastScreens::StartIntro() {
  gIntro.active = 1;
  gFocusScreen = &gIntro;
  return &gIntro;
}

uint8_t* LeastScreens::AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}
