/*
 * Defines the shared run state, preset to an interactive, running program.
 */
#include "base/runstate.h"

RunMode gRunMode = RunMode::kInteractive;
ExitState gExitState = ExitState::kRunning;
ExitTarget gExitTarget = ExitTarget::kLeaveProgram;
int32_t gDesktopWidth = 0;
int32_t gDesktopHeight = 0;
