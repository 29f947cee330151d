/*
 * Does the arithmetic of one frame on shared globals: limiter sleep, game time, picture scales and
 * wall clocks. AdvanceGameClock reads gFrameRealMs and gNowMs, so both must be set before it runs.
 * It converts real to game milliseconds, then adds the trim, whose periods FillTrimPeriods must
 * have filled earlier.
 */
#include "core/mainloop.h"

#include <cmath>
#include <cstdlib>

#include "core/fixedmath.h"
#include "core/textutil.h"

int32_t gQuitFlag = 0;
uint32_t gRandom = 0;
uint32_t gNowMs = 0;
int32_t gFrameRealMs = 0;
int32_t gFrameGameMs = 0;
uint32_t gGameTimeMs = 0;
float gGameSpeed = 1.0f;
int32_t gClockTrim = 0;
int32_t gTrimPeriods[51] = {};
uint32_t gTrimStep = 0;
int32_t gTimeStopped = 0;
int32_t gUtcHour = 0, gUtcMinute = 0, gLocalHour = 0, gLocalMinute = 0;
int32_t gMenuFrameTime = 25;
float gScreenAspect = 0.75f;
float gPixelSizeX = 0.0f, gPixelSizeY = 0.0f;
float gTextScale = 1.0f;
float gLodScale = 1.0f;
float gMessageTop = -1.0f;
int32_t gViewportMode = 0;
uint32_t gBlinkColours[3] = {};
int32_t gScreenshotRequest = 0;
void (*gPostDrawHook)(void*) = nullptr;
void* gPostDrawHookArg = nullptr;
int32_t gClearDynamicTextures = 0;
int32_t gControllerReinitRequest = 0;

namespace {

constexpr uint32_t ColourWord(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

uint32_t gLastClockReadMs = 0;
bool gClockReadUtcNext = true;

}  // namespace

void SetQuitFlag() { gQuitFlag = 1; }
void RequestControllerReinit() { gControllerReinitRequest = 1; }

uint32_t StepRandom() {
  // The mask keeps 16 bits; starting from 0 the values run 1, 6, 31, 156.
  gRandom = (5u * gRandom + 1u) & 0xFFFFu;
  return gRandom;
}

void FillTrimPeriods() {
  gTrimPeriods[0] = 0;
  for (int i = 1; i <= 50; ++i) gTrimPeriods[i] = RoundToInt(5000.0f / static_cast<float>(i));
}

int32_t LimiterTargetMs(int32_t minFrameTime, int32_t limitFps, int32_t runMode, bool menuPaced,
                        int32_t menuFrameTime) {
  int32_t target = minFrameTime;
  // Switching the limit off counts only in run mode 0; the other modes keep minFrameTime.
  if (limitFps == 0 && runMode == 0) target = 0;
  if (menuPaced && menuFrameTime > target) target = menuFrameTime;
  return target;
}

int32_t LimiterSleepMs(int32_t frameRealMs, int32_t target, int32_t minSleep) {
  int32_t sleep = minSleep;
  // With a target of 10, a 4 ms frame sleeps 6 ms; a 12 ms frame sleeps just minSleep.
  if (frameRealMs < target && target - frameRealMs > sleep) sleep = target - frameRealMs;
  return sleep;
}

int32_t GameMsFromReal(int32_t frameRealMs, float speed, float* remainder) {
  if (speed >= 0.9f) return RoundToInt(static_cast<float>(frameRealMs) * speed);
  *remainder = *remainder + static_cast<float>(frameRealMs) * speed;
  // Rounding can leave a negative remainder: 3 ms at speed 0.25 is 0.75, which gives 1 and carries
  // -0.25 into the next frame.
  int32_t ms = RoundToInt(*remainder);
  *remainder = *remainder - static_cast<float>(ms);
  return ms;
}

int32_t ClockTrimAdjust(uint32_t nowMs, int32_t trim, uint32_t* trimStep) {
  if (trim == 0) return 0;
  int32_t n = std::abs(trim);
  if (n > 50) n = 50;
  // Trim 20 has a period of 250 ms, so q goes from 4 to 5 at 1250. A frame that crosses several
  // boundaries still adjusts by one.
  uint32_t q = nowMs / static_cast<uint32_t>(gTrimPeriods[n] > 0 ? gTrimPeriods[n] : 1);
  if (q == *trimStep) return 0;
  *trimStep = q;
  return trim > 0 ? 1 : -1;
}

bool AdvanceGameClock(float* slowMotionRemainder) {
  bool speedReset = false;
  // Done before the conversion, so a 3000 ms stall at speed 4 adds 3000 ms, not 12000.
  if (gFrameRealMs > 2000 && gGameSpeed > 1.5f) {
    gGameSpeed = 1.0f;
    speedReset = true;
  }
  gFrameGameMs = GameMsFromReal(gFrameRealMs, gGameSpeed, slowMotionRemainder);
  gFrameGameMs += ClockTrimAdjust(gNowMs, gClockTrim, &gTrimStep);
  // A trim of -1 on a 0 ms frame would otherwise wrap in the unsigned sum below.
  if (gFrameGameMs < 0) gFrameGameMs = 0;
  if (gTimeStopped) gFrameGameMs = 0;
  gGameTimeMs += static_cast<uint32_t>(gFrameGameMs);
  // The colours follow game time, so they stop blinking while time is stopped.
  if (gGameTimeMs % 1000 < 501) {
    gBlinkColours[0] = ColourWord(120, 150, 220);
    gBlinkColours[1] = ColourWord(0, 255, 0);
    gBlinkColours[2] = ColourWord(255, 0, 0);
  } else {
    gBlinkColours[0] = ColourWord(255, 255, 160);
    gBlinkColours[1] = ColourWord(100, 220, 60);
    gBlinkColours[2] = ColourWord(250, 140, 120);
  }
  return speedReset;
}

void ComputeFrameScales(int32_t width, int32_t height, bool tripleScreen) {
  if (width > 0 && height > 0) {
    gScreenAspect = static_cast<float>(height) / static_cast<float>(width);
    if (tripleScreen) gScreenAspect *= 3.0f;
    gPixelSizeX = 2.0f / static_cast<float>(width);
    gPixelSizeY = 2.0f / static_cast<float>(height);
  }
  // A zero size resets the text scale but keeps the previous aspect and pixel sizes.
  if (width == 0 || height == 0) {
    gTextScale = 1.0f;
    return;
  }
  float a = static_cast<float>(width) / static_cast<float>(height);
  if (tripleScreen) a *= 0.33333334f;
  // 1920 x 1080 gives about 0.866, hence a text scale near 0.82; narrower pictures are capped at
  // 0.95.
  float s = std::sqrt(1.333f / a);
  if (s > 1.0f) s = 1.0f;
  gTextScale = s * 0.95f;
}

void UpdateWallClocks(uint32_t nowMs) {
  // Unsigned subtraction keeps the interval right when nowMs wraps. As the clocks alternate, each
  // is refreshed at most about every two seconds.
  if (nowMs - gLastClockReadMs <= 1000) return;
  if (gClockReadUtcNext)
    ReadWallClock(1, &gUtcHour, &gUtcMinute);
  else
    ReadWallClock(0, &gLocalHour, &gLocalMinute);
  gClockReadUtcNext = !gClockReadUtcNext;
  gLastClockReadMs = nowMs;
}
