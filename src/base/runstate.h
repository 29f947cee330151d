// How this copy of the program runs and whether it is on its way out: the
// run mode from the command line, the exit request, and the desktop size
// found at start-up. The program's top layer sets them; every layer may read
// them.
#pragma once

#include <cstdint>

// The command line's "no" (interactive), "yes" (dedicated host with
// graphics), "nogfx" (plain status window) and "invisible" (no window).
enum class RunMode : int32_t { kInteractive = 0, kDedicated = 1, kNoGraphics = 2, kInvisible = 3 };

extern RunMode gRunMode;
inline bool RunModeHasGraphics() { return gRunMode == RunMode::kInteractive || gRunMode == RunMode::kDedicated; }

enum class ExitState : int32_t { kRunning = 0, kRequested = 1, kRequestedWhileHosting = 2 };
enum class ExitTarget : int32_t { kLeaveProgram = 0, kEntryScreen = 1 };
extern ExitState gExitState;
extern ExitTarget gExitTarget;

// What the command line asks for at start-up: a normal start, hosting, a
// join, ending a dedicated host that runs; refused when the line is not
// taken.
enum class StartAction : int32_t { kRefused = 0, kNormal = 1, kHost = 2, kJoin = 3, kKill = 4 };

// The kind of file handed to this copy (on its command line or by another
// copy): a single-player or multiplayer replay, a setup, a layout.
enum class HandOffKind : int32_t { kNone = 0, kSinglePlayerReplay = 1, kMultiplayerReplay = 2, kSetup = 3, kLayout = 4 };
inline bool IsReplayHandOff(HandOffKind kind) {
  return kind == HandOffKind::kSinglePlayerReplay || kind == HandOffKind::kMultiplayerReplay;
}

extern int32_t gDesktopWidth;
extern int32_t gDesktopHeight;
