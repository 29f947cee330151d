// The entry screen: the main menu. It offers single play and hot lapping
// (through the race setup screen), shows the driver line, plays a requested
// replay behind the menu, restarts a host on request and ends the program
// when it closes. The Multiplayer row opens the join screen, as does
// "/mp <address> <port>" (connecting at once) and a reconnect request. The
// training, replay and options rows are drawn without an action (the
// options row has one when the screens provider offers the options screen).
#pragma once

#include <cstdint>

#include "base/runstate.h"
#include "ui/screen.h"

struct EntryScreen {
  ScreenBase base;  // first: the record is reached as its head
  uint32_t replaySessionRunning = 0;  // a replay session runs behind the menu
  uint32_t replayState = 0;   // 0 idle, 1 requested, 2 open, 3 load the track, 4 skin download, 5 start playback
  uint32_t isMultiplayerReplay = 0;
  uint32_t afterTrackSelect = 0;  // 1 race setup, 2 race setup for hot lapping, once a track is chosen
  uint32_t hostRestartTime = 0;   // game time (ms) of a host restart
  char replayName[64] = {};
  char loadingLine[80] = {};
  // Read by the drawing: the driver line's text.
  char driverLine[64] = {};
};

extern EntryScreen* gEntryScreen;  // the one entry screen while it exists
// The start mode of the command line (normal, host, join): set by the
// intro, read when the entry screen opens and frames.
extern StartAction gStartMode;
// The replay named on the command line (a single-player or a multiplayer
// replay, or none), requested and cleared when the entry screen opens.
extern char gStartReplayName[64];
extern HandOffKind gStartReplayKind;
// Set while the entry screen's frame has drawn the menu (or runs a replay
// session with nothing over it); the remote-control buttons read it.
extern int32_t gInterfaceDrawn;

// Menu actions (EntryMenuAction).
enum : int32_t {
  kEntryAskExit = 0, kEntrySinglePlayer = 1, kEntryMultiplayer = 2, kEntryOptions = 3, kEntryReplays = 4,
  kEntryTraining = 5, kEntryHotLapping = 6, kEntryClose = 7,
};
inline constexpr float kEntryDriverLineY = -0.06f;
inline constexpr float kEntryFirstRowY = 0.06f;
inline constexpr float kEntryRowGap = 0.02f;

// Creates the screen and gives it the focus (the parent is the intro's, none).
ScreenBase* OpenEntryScreen(ScreenBase* parent);
ScreenBase* EntryScreenFrame(ScreenBase* screen);
void EntryScreenInput(ScreenBase* screen, int32_t kind, void* data);
void EntryMenuAction(EntryScreen* screen, int32_t action);
// The driver line at y (a button across x -0.85..-0.1, one row high).
void DrawDriverLine(EntryScreen* screen, float y, bool highlighted);

// The screen exists, has no child, no replay is on its way and no game
// session exists.
bool IsEntryScreenIdle();
// When idle: replay state 1 with that name and kind. A name that is not a
// plain file name is refused with an error line.
void RequestMenuReplay(const char* name, int32_t isMultiplayer);
// When idle: the race setup screen as its child (a track must be loaded).
void OpenSetupFromEntry();
