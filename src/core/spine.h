#pragma once

#include <cstdint>

struct QmeObject;

extern int32_t gDesktopWidth;
extern int32_t gDesktopHeight;
extern uint32_t gStartMinutes;  // start-up time in minutes since 1601
extern QmeObject* gBodyObjects[13];
extern bool gOtherInstance;     // another copy was running at start-up
extern int32_t gExitState;      // 0 running, 1 exit requested, 2 exit requested while hosting
extern int32_t gExitTarget;     // 0 leave the program, 1 back to the entry screen

// Asks every screen to close: target 0 leaves the program, 1 returns to the
// entry screen. Nothing happens while an exit is already under way.
void RequestExit(int target);

// Runs the whole program: start-up steps, main loop, shut-down steps.
// Returns the process exit code.
int RunProgram(int argc, char** argv);
