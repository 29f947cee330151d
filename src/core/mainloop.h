// The frame clock and the per-frame values of the main loop. The loop itself
// (RunMainLoop) lives with the start-up code; the arithmetic of one frame is
// here as plain functions so that it can be checked with any clock.
#pragma once

#include <cstdint>

extern int32_t gQuitFlag;
extern uint32_t gRandom;  // 16-bit pseudo-random word, x <- (5x + 1) mod 65536
extern uint32_t gNowMs;
extern int32_t gFrameRealMs;
extern int32_t gFrameGameMs;  // never negative
extern uint32_t gGameTimeMs;
extern float gGameSpeed;
extern int32_t gClockTrim;         // -50..50, set by the multiplayer time synchronisation
extern int32_t gTrimPeriods[51];   // entry n (1..50) = 5000 / n, ties to even
extern uint32_t gTrimStep;
extern int32_t gTimeStopped;
extern int32_t gUtcHour, gUtcMinute, gLocalHour, gLocalMinute;
extern int32_t gMenuFrameTime;
extern float gScreenAspect;
extern float gPixelSizeX, gPixelSizeY;
extern float gTextScale;
extern float gLodScale;
extern float gMessageTop;
extern int32_t gViewportMode;
extern uint32_t gBlinkColours[3];  // colour words: bytes red, green, blue, flag
extern int32_t gScreenshotRequest;
extern void (*gPostDrawHook)(void*);
extern void* gPostDrawHookArg;
extern int32_t gClearDynamicTextures;
extern int32_t gControllerReinitRequest;

void SetQuitFlag();
void RequestControllerReinit();

// Steps gRandom once and returns the new value.
uint32_t StepRandom();

// Start-up: fills gTrimPeriods.
void FillTrimPeriods();

// Frame-rate limiter target in ms: "Min Frame Time " unless the limit is off
// in the interactive run mode; at least gMenuFrameTime while the race is
// stopped or no car is viewed.
int32_t LimiterTargetMs(int32_t minFrameTime, int32_t limitFps, int32_t runMode, bool menuPaced,
                        int32_t menuFrameTime);
// How long the limiter sleeps: "Min Sleep ", or the rest of the target when
// that is longer.
int32_t LimiterSleepMs(int32_t frameRealMs, int32_t target, int32_t minSleep);

// Game milliseconds of a frame from its real milliseconds and the speed
// factor; below 0.9 the fractions are carried in *remainder.
int32_t GameMsFromReal(int32_t frameRealMs, float speed, float* remainder);
// The clock trim: +-1 ms whenever nowMs passes a boundary of the period of
// |trim|; returns the adjustment (-1, 0 or +1).
int32_t ClockTrimAdjust(uint32_t nowMs, int32_t trim, uint32_t* trimStep);

// Steps 7 to 11 of a frame from gFrameRealMs and gNowMs: speed safety, game
// milliseconds, clock trim, time stop, the running total and blink colours.
// Returns true when the speed safety reset the game speed.
bool AdvanceGameClock(float* slowMotionRemainder);

// gScreenAspect, gPixelSizeX/Y and gTextScale for a picture size.
void ComputeFrameScales(int32_t width, int32_t height, bool tripleScreen);

// The wall clocks: every call more than 1000 ms after the last reading reads
// the UTC and the local clock alternately, UTC first.
void UpdateWallClocks(uint32_t nowMs);
