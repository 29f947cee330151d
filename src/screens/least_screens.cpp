#include "screens/least_screens.h"

#include <cctype>
#include <memory>

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/runstate.h"
#include "input/profile.h"
#include "ui/screen.h"
#include "world/trackworld.h"

namespace {

// The intro's own state: the track world it loads and whether it loads one.
struct IntroState {
  std::unique_ptr<TrackWorld> world;
  uint8_t noTrack = 0;
  int32_t state = 2;  // 2 loading the track, 4 the track is done with
};
IntroState gIntroState;

// Opens the track of "Map Name " with its first two letters as the site
// code; the loader then runs a step each frame with twice the usual budget.
void IntroLoadTrack() {
  gIntroState.state = 2;
  if (gIntroState.noTrack) return;
  auto world = std::make_unique<TrackWorld>();
  DebugLog(gConfig.mapName);
  char code[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(gConfig.mapName[0]))), 0, 0};
  if (code[0]) code[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(gConfig.mapName[1])));
  gLoadBudgetMs = 100;
  if (!world->Open(gConfig.mapName, code, 1, 1, gConfig.config, gConfig.flip, gConfig.lighting)) {
    gLoadBudgetMs = 50;
    return;
  }
  gConfig.config = world->currentConfig;
  gConfig.flip = world->reversed;
  gConfig.lighting = world->currentEnvironment;
  gIntroState.world = std::move(world);
}

ScreenBase* IntroFrame(ScreenBase* screen) {
  // Closes once an exit is requested; with target 0 no screen follows.
  if (gExitState != 0) {
    gLoadBudgetMs = 50;
    gIntroState.world.reset();
    MusicStop(1);
    gPlaylist.Load("data\\ogg\\radio.rad");
    return nullptr;
  }
  TrackWorld* world = gIntroState.world.get();
  if (world && world->IsLoading()) world->LoadStep();
  if (gIntroState.state == 2 && !(world && world->IsLoading())) {
    gLoadBudgetMs = 50;
    gIntroState.state = 4;
  }
  MusicTick(1);
  return screen;
}

void IntroInput(ScreenBase*, int32_t, void*) {}

ScreenBase gIntro = {nullptr, nullptr, 1, 0, nullptr, IntroFrame, IntroInput};

}  // namespace

ScreenBase* LeastScreens::StartIntro(int32_t startMode, bool fileHandedOver) {
  // Without a handed-over file in a normal start (and the editor not asking
  // for it), on a first start or a host start the intro loads the track.
  const bool loads = (!fileHandedOver && startMode == 1 && !(gConfig.editorOptions & 4)) ||
                     gConfig.welcomeX30 != 0 || startMode == 2;
  gIntroState.noTrack = loads ? 0 : 1;
  if (gRunMode == RUN_NO) {
    DebugLog("init sound");
    SoundEngine::Init();
    MusicStart("entry");
    MusicClearManualFlag();
  }
  gIntro.active = 1;
  gFocusScreen = &gIntro;
  IntroLoadTrack();
  return &gIntro;
}

uint8_t* LeastScreens::AutoClutchOptionFor(RaceSlot** slot) {
  if (slot) *slot = nullptr;
  return &gPlayerProfile.autoClutchSequential;
}
