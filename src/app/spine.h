#pragma once

#include <cstdint>

#include "base/runstate.h"  // gExitState, gExitTarget, the desktop size

extern uint32_t gStartMinutes;  // start-up time in minutes since 1601
extern bool gOtherInstance;     // another copy was running at start-up

// Asks every screen to close: target 0 leaves the program, 1 returns to the
// entry screen. Nothing happens while an exit is already under way.
void RequestExit(ExitTarget target);

// Runs the whole program: start-up steps, main loop, shut-down steps.
// Returns the process exit code.
int RunProgram(int argc, char** argv);
