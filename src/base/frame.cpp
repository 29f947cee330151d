/*
 * Turns real time into game time once a frame and derives the small values that depend on time or
 * picture size. AdvanceGameClock chains the speed conversion and the trim, keeping their
 * carry-over in the GameClock it is given. FillTrimPeriods has to run before the trim is used,
 * because ClockTrimAdjust takes its periods from that table.
 */
#include "base/frame.h"

#include <cmath>
#include <cstdlib>

#include "base/fixedmath.h"
#include "base/keyedtext.h"
#include "base/textutil.h"

uint32_t gRandom = 0;
GameClock gGameClock;
int32_t gTrimPeriods[51] = {};
WallClocks gWallClocks;

namespace {

uint32_t gLastClockReadMs = 0;
bool gClockReadUtcNext = true;

}  // namespace

uint32_t StepRandom() {
  // From 0 the sequence runs 1, 6, 31, 156; the mask keeps it to 16 bits, and all 65536 values
  // occur before it repeats.
  gRandom = (5u * gRandom + 1u) & 0xFFFFu;
  return gRandom;
}

void FillTrimPeriods() {
  gTrimPeriods[0] = 0;
  for (int i = 1; i <= 50; ++i) gTrimPeriods[i] = RoundToInt(5000.0f / static_cast<float>(i));
}

int32_t GameMsFromReal(int32_t frameRealMs, float speed, float* remainder) {
  if (speed >= 0.9f) return RoundToInt(static_cast<float>(frameRealMs) * speed);
  *remainder = *remainder + static_cast<float>(frameRealMs) * speed;
  // At speed 0.25, a 9 ms frame gives 2.25, so 2 ms with 0.25 carried; a 10 ms frame then makes
  // 2.75, so 3 ms with -0.25 carried.
  int32_t ms = RoundToInt(*remainder);
  *remainder = *remainder - static_cast<float>(ms);
  return ms;
}

int32_t ClockTrimAdjust(uint32_t nowMs, int32_t trim, uint32_t* trimStep) {
  if (trim == 0) return 0;
  int32_t n = std::abs(trim);
  if (n > 50) n = 50;
  uint32_t q = nowMs / static_cast<uint32_t>(gTrimPeriods[n] > 0 ? gTrimPeriods[n] : 1);
  // A frame that crosses several boundaries still adjusts by a single millisecond.
  if (q == *trimStep) return 0;
  *trimStep = q;
  return trim > 0 ? 1 : -1;
}

FrameTimes AdvanceGameClock(GameClock& clock, uint32_t nowMs, int32_t realMs) {
  FrameTimes t;
  t.nowMs = nowMs;
  t.realMs = realMs;
  // Done before the conversion, so a 3000 ms frame at speed 2 adds 3000 ms of game time, not 6000.
  if (realMs > 2000 && clock.gameSpeed > 1.5f) {
    clock.gameSpeed = 1.0f;
    t.speedReset = true;
  }
  int32_t gameMs = GameMsFromReal(realMs, clock.gameSpeed, &clock.slowMotionRemainder);
  gameMs += ClockTrimAdjust(nowMs, clock.clockTrim, &clock.trimStep);
  // A trim of -1 on a frame of 0 ms would otherwise run the clock backwards.
  if (gameMs < 0) gameMs = 0;
  if (clock.timeStopped) gameMs = 0;
  clock.gameTimeMs += static_cast<uint32_t>(gameMs);
  t.gameMs = gameMs;
  t.gameTimeMs = clock.gameTimeMs;
  return t;
}

void BlinkColours(uint32_t gameTimeMs, uint32_t out[3]) {
  const bool first = gameTimeMs % 1000 < 501;
  out[0] = first ? MakeColourWord(120, 150, 220) : MakeColourWord(255, 255, 160);
  out[1] = first ? MakeColourWord(0, 255, 0) : MakeColourWord(100, 220, 60);
  out[2] = first ? MakeColourWord(255, 0, 0) : MakeColourWord(250, 140, 120);
}

ViewScale ComputeViewScale(const ViewScale& previous, int32_t width, int32_t height, bool tripleScreen) {
  ViewScale s = previous;
  if (width > 0 && height > 0) {
    s.screenAspect = static_cast<float>(height) / static_cast<float>(width);
    if (tripleScreen) s.screenAspect *= 3.0f;
    s.pixelSizeX = 2.0f / static_cast<float>(width);
    s.pixelSizeY = 2.0f / static_cast<float>(height);
  }
  if (width == 0 || height == 0) {
    s.textScale = 1.0f;
    return s;
  }
  float a = static_cast<float>(width) / static_cast<float>(height);
  if (tripleScreen) a *= 0.33333334f;
  // At 16:9, a is 1.778 and k about 0.866, giving a text scale near 0.82; pictures narrower than
  // 4:3 stop at 0.95.
  float k = std::sqrt(1.333f / a);
  if (k > 1.0f) k = 1.0f;
  s.textScale = k * 0.95f;
  return s;
}

void UpdateWallClocks(uint32_t nowMs) {
  // The unsigned difference stays right when the millisecond counter wraps past zero.
  if (nowMs - gLastClockReadMs <= 1000) return;
  if (gClockReadUtcNext)
    ReadWallClock(1, &gWallClocks.utcHour, &gWallClocks.utcMinute);
  else
    ReadWallClock(0, &gWallClocks.localHour, &gWallClocks.localMinute);
  gClockReadUtcNext = !gClockReadUtcNext;
  gLastClockReadMs = nowMs;
}
