// How this copy of the program runs and whether it is on its way out: the
// run mode from the command line, the exit request, and the desktop size
// found at start-up. The program's top layer sets them; every layer may read
// them.
#pragma once

#include <cstdint>

// 0 "no" (interactive), 1 "yes" (dedicated host with graphics),
// 2 "nogfx" (plain status window), 3 "invisible" (no window).
enum RunMode : int32_t { RUN_NO = 0, RUN_YES = 1, RUN_NOGFX = 2, RUN_INVISIBLE = 3 };

extern int32_t gRunMode;
inline bool RunModeHasGraphics() { return gRunMode == RUN_NO || gRunMode == RUN_YES; }

extern int32_t gExitState;   // 0 running, 1 exit requested, 2 exit requested while hosting
extern int32_t gExitTarget;  // 0 leave the program, 1 back to the entry screen

extern int32_t gDesktopWidth;
extern int32_t gDesktopHeight;
