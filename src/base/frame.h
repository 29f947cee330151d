// The values of one frame: the game clock that turns real milliseconds into
// game milliseconds, the times it gives each frame, the scales of the
// picture, and the wall clocks of the in-race clock display.
//
// The main loop reads the millisecond clock once a frame and steps the game
// clock with it; what comes back (FrameTimes) is the frame's one "now", which
// the loop hands to the parts that need it. Other parts change the clock's
// settings (speed, trim, time stop) between frames.
#pragma once

#include <cstdint>

// 16-bit pseudo-random word, x <- (5x + 1) mod 65536: stepped once a frame by
// the main loop and by each of its users.
extern uint32_t gRandom;
// Steps gRandom once and returns the new value.
uint32_t StepRandom();

// The game clock's settings and what it carries from frame to frame.
struct GameClock {
  float gameSpeed = 1.0f;
  int32_t clockTrim = 0;     // -50..50, set by the multiplayer time synchronisation
  int32_t timeStopped = 0;   // game time stands still while set
  uint32_t trimStep = 0;     // the trim period last passed
  float slowMotionRemainder = 0.0f;
  uint32_t gameTimeMs = 0;   // running total of game milliseconds
};
extern GameClock gGameClock;

// What one frame's clock step gives.
struct FrameTimes {
  uint32_t nowMs = 0;       // the frame's reading of the millisecond clock
  int32_t realMs = 0;       // real milliseconds since the previous frame
  int32_t gameMs = 0;       // game milliseconds of this frame, never negative
  uint32_t gameTimeMs = 0;  // the running total after this frame
  bool speedReset = false;  // the speed safety put the game speed back to 1
};

extern int32_t gTrimPeriods[51];  // entry n (1..50) = 5000 / n, ties to even
// Start-up: fills gTrimPeriods.
void FillTrimPeriods();

// Game milliseconds of a frame from its real milliseconds and the speed
// factor; below 0.9 the fractions are carried in *remainder.
int32_t GameMsFromReal(int32_t frameRealMs, float speed, float* remainder);
// The clock trim: +-1 ms whenever nowMs passes a boundary of the period of
// |trim|; returns the adjustment (-1, 0 or +1).
int32_t ClockTrimAdjust(uint32_t nowMs, int32_t trim, uint32_t* trimStep);

// One frame of the game clock: speed safety, game milliseconds, clock trim,
// time stop and the running total.
FrameTimes AdvanceGameClock(GameClock& clock, uint32_t nowMs, int32_t realMs);

// The three blink colours at a game time (colour words), alternating every
// half second.
void BlinkColours(uint32_t gameTimeMs, uint32_t out[3]);

// The scales of the picture, made once a frame from its size.
struct ViewScale {
  float screenAspect = 0.75f;  // height / width, times 3 on a triple screen
  float pixelSizeX = 0.0f;     // one pixel in screen units (2 / width)
  float pixelSizeY = 0.0f;
  float textScale = 1.0f;      // multiplier of every text size
  float lodScale = 1.0f;       // level-of-detail scale of the 3-D views
};
// The scale for a picture size. Without a size the aspect and pixel sizes of
// the previous frame are kept and the text scale is 1; the level-of-detail
// scale is the caller's.
ViewScale ComputeViewScale(const ViewScale& previous, int32_t width, int32_t height, bool tripleScreen);

// The wall clocks of the in-race clock display.
struct WallClocks {
  int32_t utcHour = 0, utcMinute = 0, localHour = 0, localMinute = 0;
};
extern WallClocks gWallClocks;
// Every call more than 1000 ms after the last reading reads the UTC and the
// local clock alternately, UTC first.
void UpdateWallClocks(uint32_t nowMs);
