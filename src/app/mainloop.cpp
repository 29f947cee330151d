/*
 * Holds the flags the main loop shares with other code, and works out from plain numbers how long
 * a frame should last and how long to sleep.
 */
#include "app/mainloop.h"

int32_t gQuitFlag = 0;
int32_t gMenuFrameTime = 25;
int32_t gScreenshotRequest = 0;
void (*gPostDrawHook)(void*) = nullptr;
void* gPostDrawHookArg = nullptr;

void SetQuitFlag() { gQuitFlag = 1; }

int32_t LimiterTargetMs(int32_t minFrameTime, int32_t limitFps, RunMode runMode, bool menuPaced,
                        int32_t menuFrameTime) {
  int32_t target = minFrameTime;
  if (limitFps == 0 && runMode == RunMode::kInteractive) target = 0;
  if (menuPaced && menuFrameTime > target) target = menuFrameTime;
  return target;
}

int32_t LimiterSleepMs(int32_t frameRealMs, int32_t target, int32_t minSleep) {
  int32_t sleep = minSleep;
  // A frame of 10 ms with a target of 25 and a minimum of 1 sleeps 15.
  if (frameRealMs < target && target - frameRealMs > sleep) sleep = target - frameRealMs;
  return sleep;
}
