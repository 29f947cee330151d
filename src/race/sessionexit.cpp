// The game session's exit: run by the frame once running has dropped; it
// undoes the start in a fixed order, always to its end, and frees the record.
#include <cstdio>
#include <cstring>

#include "audio/mixer.h"
#include "audio/music.h"
#include "base/config.h"
#include "base/debuglog.h"
#include "base/mainwindow.h"
#include "base/report.h"
#include "base/frame.h"
#include "base/runstate.h"
#include "base/texts.h"
#include "base/textsafe.h"
#include "gfx/device.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "platform/files.h"
#include "race/gamesession.h"
#include "race/racestart.h"
#include "race/racestate.h"
#include "services/input_devices.h"
#include "net/network.h"
#include "services/session.h"
#include "services/world.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "world/layoutdata.h"
#include "world/trackworld.h"

namespace {

const char* EndedNoun() {
  if (gRaceState.qualifyingMinutes != 0 && gSessionPhase == SessionPhase::kQualifying) return Tx(TX_3a_smlqulng);
  if (gRaceState.raceLength == 0) return Tx(TX_3a_smlpract);
  return Tx(TX_3a_sml_race);
}

}  // namespace

void GameSession::RunExitSequence() {
  // The pointer, the sound and the game speed back to normal.
  DebugLog("Exit : clean up");
  if (cursorHidden) ShowMouseCursor(true);
  SetSoundListener();
  SetMusicContext(0);
  gGameClock.gameSpeed = 1.0f;
  // The automatic replay save; a temporary replay file goes.
  AutoSaveReplay();
  if (!gMultiplayerOn && tempReplayName[0] && IsPlainFileName(tempReplayName, 31)) {
    char path[64];
    std::snprintf(path, sizeof path, "data\\spr\\%s.spr", tempReplayName);
    plat::RemoveFile(path);
  }
  // The plain environment texture; the pause ends.
  World().ReleaseEnvironmentTexture();
  World().CreatePlainEnvironmentTexture();
  gPaused = 0;
  // With the menu behind the race, the race state and the layout course go.
  if (menuBackground) {
    DestroyRaceState();
    gGameMode = GameMode::kRaceStopped;
    ClearLayoutCourse();
  }
  // The path followers reset and the music stops.
  Session().ResetPathFollowers();
  MusicStop(0);
  // The race is over: the setup screen takes grid changes again and asks
  // for "ready" anew.
  gGameSession = nullptr;
  gSessionKind = 0;
  std::memset(gReadyMarks, 0, sizeof gReadyMarks);
  if (gRaceState.created) gRaceState.ReleaseSlots();
  // The session's background modes come off; a message says it has ended.
  RemoveBackgroundMode();
  if (gViewMode >= ViewMode::kDriver) RemoveBackgroundMode();
  if (overlayPushed) {
    PopBackgroundMode();
    overlayPushed = 0;
  }
  if (CurrentBackgroundMode() == 1) {
    char line[96];
    FormatTranslated(line, sizeof line, Tx(TX_3a_thexhase), {EndedNoun()});
    Reports().ShowMessageSystem(line);
  }
  // The track's object grid and the physics objects.
  if (gTrackWorld) gTrackWorld->ResetObjectGrid();
  physicsObjects.Clear();
  if (gPhysicsList == &physicsObjects) ClearPhysicsList();
  // A frame begun for the background.
  if (RunModeHasGraphics() && gGfxState == GfxState::kDeviceMade && gD3DDevice && !gFrameBegun) {
    DebugLog("Exit : draw background");
    BeginFrame();
  }
  // The head tracker stops.
  if (InputDevices().TrackIRInUse() && InputDevices().TrackIrStopData() != 0) {
    DebugLog("TrackIR : could not stop");
    InputDevices().ReleaseTrackIR();
  }
  // The title logo the session released.
  if (logoReleased) {
    DebugLog("Exit : set up logo");
    LoadLogoTexture();
  }
  // The screens' background picture back.
  if (screen) {
    screen->backgroundName = savedBackground;
    for (ScreenBase* s = screen; s; s = s->parent) {
      if (s->backgroundName) {
        SetBackgroundPicture(s->backgroundName);
        break;
      }
    }
  }
  DebugLog("Exit : delete");
  delete this;
}
