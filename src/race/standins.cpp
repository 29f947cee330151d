#include "race/standins.h"

#include "core/spine.h"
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

ScreenBase* StartIntro() {
  gIntro.active = 1;
  gFocusScreen = &gIntro;
  return &gIntro;
}

void PollControlsOutsideSession() {}
bool SessionWantsMenuPacing() { return false; }
void ShowSpeedNotice() {}
