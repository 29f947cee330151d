// The main loop's own state and the arithmetic of its frame-rate limiter.
// The loop itself (RunMainLoop) lives with the start-up code; the game clock,
// the frame's times and the picture scales are in base/frame.h.
#pragma once

#include <cstdint>

#include "base/runstate.h"

extern int32_t gQuitFlag;
extern int32_t gMenuFrameTime;
extern int32_t gScreenshotRequest;
// Called after the interface is drawn and before the frame is presented.
extern void (*gPostDrawHook)(void*);
extern void* gPostDrawHookArg;

void SetQuitFlag();

// Frame-rate limiter target in ms: "Min Frame Time " unless the limit is off
// in the interactive run mode; at least gMenuFrameTime while the race is
// stopped or no car is viewed.
int32_t LimiterTargetMs(int32_t minFrameTime, int32_t limitFps, RunMode runMode, bool menuPaced,
                        int32_t menuFrameTime);
// How long the limiter sleeps: "Min Sleep ", or the rest of the target when
// that is longer.
int32_t LimiterSleepMs(int32_t frameRealMs, int32_t target, int32_t minSleep);
