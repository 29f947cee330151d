#include "screens/least_screens.h"

#include <cctype>
#include <memory>

#include "audio/music.h"
#include "audio/soundengine.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/runstate.h"
#include "base/frame.h"
#include "gfx/colour.h"
#include "ui/msglines.h"
#include "input/profile.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "services/network.h"
#include "services/session.h"
#include "ui/frame.h"
#include "ui/modal.h"
#include "ui/screen.h"
#include "world/trackworld.h"

namespace {

// The intro's own state: the track world it loads and whether it loads one.
struct IntroState {
  std::unique_ptr<TrackWorld> world;
  uint8_t noTrack = 0;
  int32_t state = 2;  // 2 loading the track, 4 the track is done with, 7 closed into the entry screen
  int32_t startMode = 1;  // the command line's: 1 normal, 2 host (read when the entry screen opens)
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
  // The frame after the track is done with closes into the entry screen.
  if (gIntroState.state == 4) {
    gIntroState.state = 7;
    return OpenEntryScreen();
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

// --- The least entry screen -----------------------------------------------

ScreenBase gEntry = {nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr};
bool gEntryOpen = false;

// An exit request to the entry screen is served once nothing is open over
// it; an exit of the program closes it, which ends the program.
ScreenBase* EntryFrame(ScreenBase* screen) {
  if (!screen->active) {
    Commands().StopHost();
    gEntryOpen = false;
    gIntroState.world.reset();
    MusicStop(1);
    gPlaylist.Load("data\\ogg\\radio.rad");
    return nullptr;
  }
  // The world's loader runs until it reports completion: after the reading
  // stages the intro leaves, the meshes of a drawn world are still built
  // (stage 17), and a rebuild can start again later. Until then the world
  // draws nothing, in the race over it too.
  if (gTrackWorld && gTrackWorld->loaderStage != 0) gTrackWorld->LoadStep();
  // A started host runs its network frame and steps while no race runs (a
  // race's frame runs them itself).
  if (!gGameSession) Commands().HostFrame();
  if (screen->child) screen->RunChild();
  if (!screen->child && !gGameSession && gExitState != 0) {
    if (gExitTarget == 1) {
      gExitState = 0;
      gExitTarget = 0;
      SetFocusScreen(screen);
    } else {
      screen->Close();
    }
  }
  MusicTick(1);
  return screen;
}

}  // namespace

ScreenBase* OpenEntryScreen() {
  gEntry.Init(nullptr, EntryFrame, ScreenBase::DefaultInput, "entry", 1);
  gEntryOpen = true;
  gConfig.welcomeX30 = 0;
  Network().SetAllowedCars(0xFFFFF);
  SetFocusScreen(&gEntry);
  // Start mode 2 (the `host` option) hands over to the host start at once;
  // later openings are normal ones.
  if (gIntroState.startMode == 2) Commands().StartHost(&gEntry);
  gIntroState.startMode = 1;
  Commands().RunScript("autoexec");
  return &gEntry;
}

ScreenBase* LeastEntryScreen() { return gEntryOpen ? &gEntry : nullptr; }
ScreenBase* LeastSetupScreen() { return gSetupScreen; }

bool LeastScreens::IsEntryScreenIdle() {
  return gEntryOpen && gEntry.active && !gEntry.child && !gGameSession;
}

// The setup screen opens over the entry screen once a track is loaded.
void LeastScreens::OpenSetupFromEntry() {
  if (!IsEntryScreenIdle()) return;
  if (!gTrackWorld || gTrackWorld->IsLoading()) {
    ShowMessage("No track is loaded", UiPaletteFailureColour());
    return;
  }
  OpenSetupScreen(&gEntry, 0);
}

bool LeastScreens::IsSetupScreenIdle() {
  return gSetupScreen && gSetupScreen->active && !gSetupScreen->child && !gGameSession;
}

void LeastScreens::SetupScreenJoinRace() {
  if (SetupScreen* s = ActiveSetupScreen()) JoinOrSwapPosition(s, 0, 0);
}

void LeastScreens::SetupScreenSetReady() {
  if (SetupScreen* s = ActiveSetupScreen()) SetupScreenReady(s, 0, 0);
}

void LeastScreens::SetupScreenCancelReady() {
  if (SetupScreen* s = ActiveSetupScreen()) SetupScreenCancel(s, 0, 0);
}

void LeastScreens::SetupScreenMarkCarChanged() {
  if (SetupScreen* s = ActiveSetupScreen(); s && IsSetupScreenIdle()) {
    s->previewCar[0] = 0;
    s->refreshPreview = 1;
  }
}

const char* LeastScreens::AiRefusalText(int32_t, int32_t) { return ::AiRefusalText(gTrackWorld, 1); }

int32_t LeastScreens::PickFreeAiName() { return ::PickFreeAiName() ? gAiNameCursor : -1; }

ScreenBase* LeastScreens::StartIntro(int32_t startMode, bool fileHandedOver) {
  // Without a handed-over file in a normal start (and the editor not asking
  // for it), on a first start or a host start the intro loads the track.
  const bool loads = (!fileHandedOver && startMode == 1 && !(gConfig.editorOptions & 4)) ||
                     gConfig.welcomeX30 != 0 || startMode == 2;
  gIntroState.noTrack = loads ? 0 : 1;
  gIntroState.startMode = startMode;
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
