#include "screens/entryscreen.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "base/config.h"
#include "base/frame.h"
#include "base/mainwindow.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "screens/intro.h"
#include "screens/joinscreen.h"
#include "screens/setupscreen.h"
#include "services/commands.h"
#include "net/network.h"
#include "net/transport.h"
#include "services/remote.h"
#include "services/screens.h"
#include "services/session.h"
#include "services/sound.h"
#include "ui/buttons.h"
#include "ui/frame.h"
#include "ui/look.h"
#include "ui/modal.h"
#include "ui/msglines.h"
#include "world/trackworld.h"

EntryScreen* gEntryScreen = nullptr;
StartAction gStartMode = StartAction::kNormal;
char gStartReplayName[64] = {};
HandOffKind gStartReplayKind = HandOffKind::kNone;

namespace {

constexpr uint32_t kHostRestartDelayMs = 3000;
constexpr float kRowX0 = -0.85f, kRowX1 = -0.1f;
constexpr uint32_t kWhite = 0xFFFFFFu;

const char* const kNoTrackLine = "No track is loaded";
const char* const kHostRestartLine = "Host will restart in 3 seconds";

uint32_t NowMs() { return InterfaceTimes().gameTimeMs; }

EntryScreen* Owner(void* owner) { return static_cast<EntryScreen*>(owner); }

void RowAction(void* owner, intptr_t, intptr_t action) { EntryMenuAction(Owner(owner), static_cast<int32_t>(action)); }

void ExitAnswer(ScreenBase* screen, uint32_t, uint32_t) {
  EntryMenuAction(reinterpret_cast<EntryScreen*>(screen), kEntryClose);
}

void DriverLineAction(void* owner, intptr_t, intptr_t) {
  gConfig.options = 4;
  EntryMenuAction(Owner(owner), kEntryOptions);
}

bool TrackReady() { return gTrackWorld && !gTrackWorld->IsLoading(); }

// The multiplayer choice of start mode 2: the host start of the command
// line's `host` option.
void OpenMultiplayerChild(EntryScreen* e) { Commands().StartHost(&e->base); }

// A join asked for while the menu is idle: "/mp <address> <port>" joins at
// once; a failed initial synchronisation reconnects.
void OpenRequestedJoin(EntryScreen* e) {
  if (e->base.child || gGameSession) return;
  if (gStartModeWord == StartModeWord::kDirectJoin) {
    gStartModeWord = StartModeWord::kNone;
    OpenDirectJoin(&e->base, gDirectJoinAddress, gDirectJoinPort);
  } else if (gReconnectRequested) {
    gReconnectRequested = 0;
    OpenJoinScreen(&e->base, nullptr, nullptr, nullptr, kJoinReconnect);
  }
}

// The command line's "/join=<host name>": the join screen joins that host
// at once.
void OpenJoinByName(EntryScreen* e) {
  std::snprintf(gJoinParams.typedHostName, sizeof gJoinParams.typedHostName, "%s", gConfig.serverName);
  gJoinParams.joinByName = 1;
  gJoinParams.fromList = 0;
  gJoinParams.pendingDirectJoin = 1;
  if (!OpenJoinScreen(&e->base, nullptr, nullptr, nullptr, kJoinChosen)) gJoinParams.pendingDirectJoin = 0;
}

// The replay loaders: every replay is refused with the load-error line,
// which ends the attempt.
bool OpenMenuReplay(EntryScreen* e) {
  char path[96];
  std::snprintf(path, sizeof path, e->isMultiplayerReplay ? "data\\mpr\\%s.mpr" : "data\\spr\\%s.spr", e->replayName);
  ShowMessageLoadError(path);
  return false;
}
bool ReadMenuReplayHeader(EntryScreen*) { return false; }

// The replay's header and drivers; skins that are still missing wait for the
// download screen when "Replay Skins " is on.
void StartReplayBehindMenu(EntryScreen* e) {
  if (!ReadMenuReplayHeader(e)) {
    e->replayState = 0;
    return;
  }
  e->replayState = 5;  // no skin is missing: nothing to download
}

void StartMenuReplaySession(EntryScreen* e) {
  e->replayState = 0;
  gSessionStartMs = NowMs();
  int32_t joinFrame = 0;
  if (e->isMultiplayerReplay) {
    gGameMode = GameMode::kLive;
  } else {
    gGameMode = GameMode::kReplay;
    gSessionKind = gRaceState.qualifyingMinutes ? 2 : 1;
  }
  StartGameSession(&e->base, 2, joinFrame);
  e->replaySessionRunning = 1;
}

// An exit request and the host restart.
void HostRestartStep(EntryScreen* e) {
  ScreenBase* screen = &e->base;
  if (gExitState != ExitState::kRunning) {
    if (screen->child || gGameSession) return;  // served once nothing is open over the menu
    if (gHostRestartState != HostRestart::kNone) {
      gHostRestartState = HostRestart::kNone;
    } else if (gExitTarget == ExitTarget::kEntryScreen) {
      // Back to the entry screen: the screens over it have closed.
      gExitState = ExitState::kRunning;
      gExitTarget = ExitTarget::kLeaveProgram;
      SetFocusScreen(screen);
    } else {
      screen->Close();
    }
    return;
  }
  switch (gHostRestartState) {
    case HostRestart::kStopAndRestart: Commands().StopHost(); [[fallthrough]];
    case HostRestart::kRestartNow:
      ShowMessage(kHostRestartLine, gUiPalette.lightYellow);
      e->hostRestartTime = NowMs() + kHostRestartDelayMs;
      gHostRestartState = HostRestart::kWaiting;
      break;
    case HostRestart::kWaiting:
      if (static_cast<int32_t>(NowMs() - e->hostRestartTime) < 0) break;
      gStartMode = StartAction::kHost;
      gHostRestartState = HostRestart::kNone;
      OpenMultiplayerChild(e);
      break;
    default: break;
  }
}

// The replay behind the menu.
void ReplayStep(EntryScreen* e) {
  switch (e->replayState) {
    case 1: e->replayState = 2; break;
    case 2:
      if (!OpenMenuReplay(e) || e->base.child) {
        e->replayState = 0;
      } else if (gTrackWorld && gTrackWorld->IsLoading()) {
        e->replayState = 3;
      } else {
        StartReplayBehindMenu(e);
      }
      break;
    case 3:
      if (!(gTrackWorld && gTrackWorld->IsLoading())) StartReplayBehindMenu(e);
      break;
    case 4:
      if (!e->base.child) e->replayState = 5;
      break;
    case 5: StartMenuReplaySession(e); break;
    default: break;
  }
}

void DrawRow(EntryScreen* e, const char* text, float y, int32_t action, bool built) {
  const float h = gRowLayout->rowHeight;
  AddButton(e, kRowX0, y, kRowX1, y + h, IntWord(action), PtrWord(text), 0, 0, kStylePage,
            built ? &gInterfaceColours.bigText : &gInterfaceColours.textUnavailable, built ? RowAction : nullptr);
}

// The menu.
void DrawMenu(EntryScreen* e) {
  if (gD3DDevice && RunModeHasGraphics()) {
    if (!gFrameBegun) BeginFrame();
    if (!gDeviceLost) DrawProgressScreen(kWhite, 3);
  }
  SelectRowLayout(0);
  if (e->replayState <= 2) {
    if (!(Remote().ExolinkButtonCover() & 16)) DrawDriverLine(e, kEntryDriverLineY, false);
    struct Row {
      TextId text;
      int32_t action;
      bool built;
    };
    static const Row kRows[6] = {
        {TX_3g_tr_selct, kEntryTraining, false},    {TX_3a_mpselect, kEntryMultiplayer, true},
        {TX_3a_spselect, kEntrySinglePlayer, true}, {TX_3a_hlselect, kEntryHotLapping, true},
        {TX_3g_repl_sel, kEntryReplays, false},     {TX_3a_opselect, kEntryOptions, false},
    };
    float y = kEntryFirstRowY;
    for (const Row& row : kRows) {
      const bool built =
          row.built || (row.action == kEntryOptions && Screens().SetupChildAvailable(kSetupChildOptions));
      DrawRow(e, Tx(row.text), y, row.action, built);
      y += gRowLayout->rowHeight + kEntryRowGap;
    }
    DrawBackButton(e, kEntryClose, RowAction, Tx(TX_3a_exit_btn));
    gInterfaceDrawn = 1;
  } else if (gTrackWorld && gTrackWorld->IsLoading()) {
    std::snprintf(e->loadingLine, sizeof e->loadingLine, "%s %s", Tx(TX_3a_load_brk), gTrackWorld->siteName);
    AddButton(nullptr, -1.0f, 0.85f, 1.0f, 0.95f, 0, PtrWord(e->loadingLine), 0, 0, kStyleLabelCentre, nullptr,
              nullptr);
  }
}

void DestroyEntryScreen(EntryScreen* e) {
  Commands().StopHost();
  FreeIntroWorld();
  FreeTrackWorld();
  MusicStop(1);
  if (gFocusScreen == &e->base) gFocusScreen = nullptr;
  gEntryScreen = nullptr;
  delete e;
}

bool IsMoveWithoutButton(const MouseEvent* m) {
  return m->press == 0 && m->release == 0 && m->wheel == 0 && !m->leftHeld && !m->rightHeld;
}

}  // namespace

int32_t gInterfaceDrawn = 0;

ScreenBase* OpenEntryScreen(ScreenBase* parent) {
  delete gEntryScreen;
  auto* e = new EntryScreen();
  gEntryScreen = e;
  e->base.Init(parent, EntryScreenFrame, EntryScreenInput, "entry", 1);
  if (!gConfig.startWindowed) RaiseMainWindow();
  if (!gConfig.plyName[0]) std::snprintf(gConfig.plyName, sizeof gConfig.plyName, "%s", "unnamed");
  gConfig.welcomeX30 = 0;
  SetAllowedCars(0xFFFFF);
  SetFocusScreen(&e->base);
  if (gStartMode != StartAction::kNormal) {
    if (gStartMode == StartAction::kHost) OpenMultiplayerChild(e);
    if (gStartMode == StartAction::kJoin) OpenJoinByName(e);
  } else if (gStartReplayKind != HandOffKind::kNone) {
    RequestMenuReplay(gStartReplayName, gStartReplayKind != HandOffKind::kSinglePlayerReplay ? 1 : 0);
    gStartReplayKind = HandOffKind::kNone;
    gStartReplayName[0] = 0;
  }
  // Only the first opening follows the start mode.
  gStartMode = StartAction::kNormal;
  Commands().RunScript("autoexec", LineOrigin::kOwn);
  return &e->base;
}

ScreenBase* EntryScreenFrame(ScreenBase* screen) {
  auto* e = reinterpret_cast<EntryScreen*>(screen);
  if (!screen->active) {
    // Leaving the menu ends the program.
    DestroyEntryScreen(e);
    return nullptr;
  }
  // The frame starts with nothing drawn.
  gInterfaceDrawn = 0;
  // A world whose loader runs on (the meshes of a drawn world after the
  // intro, a rebuild) gets a step a frame; a started host runs its network
  // frame and steps while no race runs (a race's frame runs them itself).
  if (gTrackWorld && gTrackWorld->loaderStage != 0) gTrackWorld->LoadStep();
  if (!gGameSession) Commands().HostFrame();
  // The child; a track chosen through the track selection opens the race
  // setup.
  const bool skipRestart = screen->child && e->replaySessionRunning;
  if (!skipRestart) {
    if (screen->child) screen->RunChild();
    OpenRequestedJoin(e);
    if (!screen->child && e->afterTrackSelect) {
      if (TrackReady()) OpenSetupScreen(screen, e->afterTrackSelect == 2 ? 1 : 0);
      e->afterTrackSelect = 0;
    }
    // The exit request and the host restart.
    HostRestartStep(e);
    if (!screen->active) return screen;
  }
  // The replay behind the menu.
  ReplayStep(e);
  // The menu, when nothing covers it.
  if (!screen->child && !gGameSession && !gDeviceLost) DrawMenu(e);
  // The music, and a replay session running behind the menu.
  MusicTick(0);
  if (e->replaySessionRunning) {
    if (gGameSession) gGameSession->Tick(InterfaceTimes());
    if (!gGameSession) {
      if (gTrackWorld) gTrackWorld->ClearLayout();
      e->replaySessionRunning = 0;
    }
    if (!screen->child) gInterfaceDrawn = 1;
  }
  // The remote-control buttons over the menu.
  if (gInterfaceDrawn) Remote().ExolinkDrawButtons();
  return screen;
}

void EntryScreenInput(ScreenBase* screen, int32_t kind, void* data) {
  auto* e = reinterpret_cast<EntryScreen*>(screen);
  if (!data) return;
  // While a session runs behind the menu it takes every message.
  if (e->replaySessionRunning && gGameSession) {
    gGameSession->HandleMessage(kind, data);
    return;
  }
  if (kind == kInputMouse) {
    const auto* m = static_cast<MouseEvent*>(data);
    if (!IsMoveWithoutButton(m)) HandleInterfaceMouse(screen, m);
    return;
  }
  if (kind != kInputKey || e->replayState != 0) return;
  switch (*static_cast<int32_t*>(data)) {
    case 27: case 81: case 88: EntryMenuAction(e, kEntryAskExit); break;
    case 66:  // B: the local programs' remote-control buttons
      if (gShiftDown) Remote().ExolinkClearButtons(0);
      break;
    case 73:  // I: the host's programs' buttons
      if (gShiftDown) Remote().ExolinkClearButtons(1);
      break;
    case 72: gShowMessageHistory ^= 1; break;
    case 78:
      if (gShiftDown) Sound().ToggleSound();
      break;
    case 79:
      if (gShiftDown) EntryMenuAction(e, kEntryOptions);
      break;
    case 84: OpenCommandLine(screen, nullptr); break;
    case 111: case 191: OpenCommandLine(screen, "/"); break;
    default: break;
  }
}

void EntryMenuAction(EntryScreen* e, int32_t action) {
  gMaxRaceCars = 12;
  switch (action) {
    case kEntryAskExit: ShowQuestionBox(&e->base, ExitAnswer, Tx(TX_3a_exitprog), nullptr, 0, 0, 0); break;
    case kEntrySinglePlayer:
    case kEntryHotLapping:
      if (e->base.child) break;
      if (TrackReady()) {
        OpenSetupScreen(&e->base, action == kEntryHotLapping ? 1 : 0);
      } else if (Screens().SetupChildAvailable(kSetupChildTrackSelect)) {
        e->afterTrackSelect = action == kEntryHotLapping ? 2 : 1;
        Screens().OpenSetupChild(kSetupChildTrackSelect, &e->base);
      } else {
        // Without the track selection a race needs the loaded track.
        ShowMessage(kNoTrackLine, UiPaletteFailureColour());
      }
      break;
    case kEntryOptions:
      if (!e->base.child && Screens().SetupChildAvailable(kSetupChildOptions))
        Screens().OpenSetupChild(kSetupChildOptions, &e->base);
      break;
    case kEntryClose: e->base.Close(); break;
    case kEntryMultiplayer:
      if (!e->base.child && !gGameSession) OpenJoinScreen(&e->base, nullptr, nullptr, nullptr, kJoinChosen);
      break;
    default: break;  // the replay and training entries open nothing here
  }
}

void DrawDriverLine(EntryScreen* e, float y, bool highlighted) {
  const char* name = gConfig.plyName;
  std::snprintf(e->driverLine, sizeof e->driverLine, Tx(TX_3h_s_coln_s), Tx(TX_3a_playrbtn), name);
  // Its action opens the options at the driver page (when the options
  // screen exists); the text sits in the row's middle (y + 0.02 to y + 0.08).
  const bool options = Screens().SetupChildAvailable(kSetupChildOptions);
  AddButton(e, kRowX0, y, kRowX1, y + gRowLayout->rowHeight, 0, PtrWord(e->driverLine), 0, 0, kStylePage,
            highlighted ? &gInterfaceColours.textSelected : &gInterfaceColours.bigText,
            options ? DriverLineAction : nullptr);
}

bool IsEntryScreenIdle() {
  return gEntryScreen && gEntryScreen->base.active && !gEntryScreen->base.child && gEntryScreen->replayState == 0 &&
         !gGameSession;
}

void RequestMenuReplay(const char* name, int32_t isMultiplayer) {
  if (!IsEntryScreenIdle() || !name) return;
  if (!IsPlainFileName(name, static_cast<int>(sizeof gEntryScreen->replayName) - 1)) {
    ShowMessage(ReasonText(45), UiPaletteFailureColour());
    return;
  }
  std::snprintf(gEntryScreen->replayName, sizeof gEntryScreen->replayName, "%s", name);
  gEntryScreen->isMultiplayerReplay = isMultiplayer ? 1 : 0;
  gEntryScreen->replayState = 1;
}

void OpenSetupFromEntry() {
  if (!IsEntryScreenIdle()) return;
  if (!TrackReady()) {
    ShowMessage(kNoTrackLine, UiPaletteFailureColour());
    return;
  }
  OpenSetupScreen(&gEntryScreen->base, 0);
}
