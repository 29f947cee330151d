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
#include "race/racestate.h"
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

// --- The least race screen ------------------------------------------------

ScreenBase gRace = {nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr};
bool gRaceOpen = false;

// Frees the race state once the session is gone and closes into the entry
// screen.
ScreenBase* RaceFrame(ScreenBase* screen) {
  if (screen->child) screen->RunChild();
  // An exit of the program while this copy hosts (its guests were removed
  // when the exit was asked for) ends the race, as the screens close.
  if (gGameSession && gExitState != 0 && Network().IsActiveHost()) gGameSession->Stop();
  if (gGameSession) gGameSession->Tick(InterfaceTimes());
  if (gGameSession) return screen;
  DestroyRaceState();
  gGameMode = 0;
  gRaceOpen = false;
  screen->Close();
  return nullptr;
}

// T and '/' open the message line; Esc ends the race.
void RaceInput(ScreenBase* screen, int32_t kind, void* data) {
  if (kind != kInputKey || !data) return;
  const int32_t code = *static_cast<int32_t*>(data);
  if (code == 27) {
    if (gGameSession) gGameSession->Stop();
  } else if (code == 84) {
    OpenCommandLine(screen, nullptr);
  } else if (code == 111 || code == 191) {
    OpenCommandLine(screen, "/");
  }
}

// The race state with the local driver in the selected car, the session
// clock from now (single play) or the host's running on, and the session on
// the loaded track.
void OpenRaceScreen(ScreenBase* parent) {
  if (!gTrackWorld || gTrackWorld->IsLoading()) {
    ShowMessage("No track is loaded", UiPaletteFailureColour());
    return;
  }
  CreateRaceState();
  PlayerInfo info;
  info.FillLocal(nullptr);
  RaceSlot* slot = gRaceState.AddSlot(info);
  if (slot) slot->ChooseCar(-1, gConfig.selectedCar);
  // Single play: a session of one connection, its clock from now. A host's
  // session keeps its clock and its rings (the race starts at its step).
  if (!gMultiplayerOn) {
    Network().ResetMultiplayerSession(1, 0);
    gSessionStartMs = InterfaceTimes().gameTimeMs;
    gFramesDone = 0;
    gSessionFrame = 0;
    gFlushedFrame = 0;
    gRaceStartFrame = 0;
  }
  gGameMode = 2;
  gRace.Init(parent, RaceFrame, RaceInput, nullptr, 1);
  parent->SetChild(&gRace);
  SetFocusScreen(&gRace);
  gRaceOpen = true;
  if (!StartGameSession(&gRace, 0, 0)) {
    DestroyRaceState();
    gGameMode = 0;
    gRaceOpen = false;
    parent->child = nullptr;
    SetFocusScreen(parent);
  }
}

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
ScreenBase* LeastRaceScreen() { return gRaceOpen ? &gRace : nullptr; }

bool LeastScreens::IsEntryScreenIdle() {
  return gEntryOpen && gEntry.active && !gEntry.child && !gGameSession;
}

void LeastScreens::OpenSetupFromEntry() {
  if (IsEntryScreenIdle()) OpenRaceScreen(&gEntry);
}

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
