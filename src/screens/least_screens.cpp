#include "screens/least_screens.h"

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/debuglog.h"
#include "base/runstate.h"
#include "input/profile.h"
#include "ui/screen.h"

namespace {

ScreenBase* IntroFrame(ScreenBase* screen) {
  // Closes once an exit is requested; with target 0 no screen follows.
  if (gExitState != 0) {
    MusicStop(1);
    gPlaylist.Load("data\\ogg\\radio.rad");
    return nullptr;
  }
  MusicTick(1);
  return screen;
}

void IntroInput(ScreenBase*, int32_t, void*) {}

ScreenBase gIntro = {nullptr, nullptr, 1, 0, nullptr, IntroFrame, IntroInput};

}  // namespace

ScreenBase* LeastScreens::StartIntro() {
  if (gRunMode == RUN_NO) {
    DebugLog("init sound");
    SoundEngine::Init();
    MusicStart("entry");
    MusicClearManualFlag();
  }
  gIntro.active = 1;
  gFocusScreen = &gIntro;
  return &gIntro;
}

uint8_t* LeastScreens::AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}
