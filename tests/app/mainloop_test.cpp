#include "app/mainloop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(FrameTiming, LimiterSleeps) {
  struct Case {
    int32_t frameMs, minFrameTime, minSleep, limitFps, runMode;
    bool menuPaced;
    int32_t expectSleep;
  } cases[] = {
      {3, 10, 1, 1, 0, false, 7},    // the rest of the frame
      {9, 10, 1, 1, 0, false, 1},    // never less than "Min Sleep "
      {20, 10, 1, 1, 0, false, 1},   // a long frame still sleeps "Min Sleep "
      {3, 10, 5, 1, 0, false, 7},    // rest longer than the minimum sleep
      {8, 10, 5, 1, 0, false, 5},
      {3, 10, 1, 0, 0, false, 1},    // limit off in the interactive mode
      {3, 10, 1, 0, 3, false, 7},    // a dedicated host always limits
      {5, 10, 1, 1, 0, true, 20},    // race stopped: at least 25 ms a frame
  };
  for (const Case& c : cases) {
    int32_t target = LimiterTargetMs(c.minFrameTime, c.limitFps, c.runMode, c.menuPaced, 25);
    EXPECT_EQ(LimiterSleepMs(c.frameMs, target, c.minSleep), c.expectSleep)
        << c.frameMs << " ms, target " << target;
  }
}

TEST(FrameTiming, TrimPeriodsRoundTiesToEven) {
  FillTrimPeriods();
  EXPECT_EQ(gTrimPeriods[1], 5000);
  EXPECT_EQ(gTrimPeriods[2], 2500);
  EXPECT_EQ(gTrimPeriods[3], 1667);
  EXPECT_EQ(gTrimPeriods[15], 333);
  EXPECT_EQ(gTrimPeriods[16], 312);  // 312.5 goes to the even neighbour
  EXPECT_EQ(gTrimPeriods[17], 294);
  EXPECT_EQ(gTrimPeriods[50], 100);
}

TEST(FrameTiming, SlowMotionCarriesTheRemainder) {
  float r = 0.0f;
  int total = 0;
  std::vector<int> first;
  for (int i = 0; i < 1000; ++i) {
    int ms = GameMsFromReal(3, 0.5f, &r);
    if (i < 4) first.push_back(ms);
    total += ms;
  }
  EXPECT_EQ(first, (std::vector<int>{2, 1, 2, 1}));
  EXPECT_EQ(total, 1500);
  float unused = 0.0f;
  EXPECT_EQ(GameMsFromReal(10, 1.0f, &unused), 10);
  EXPECT_EQ(GameMsFromReal(5, 1.5f, &unused), 8);  // 7.5 -> 8 (even)
  EXPECT_EQ(unused, 0.0f);
}

TEST(FrameTiming, ClockTrimAddsOrRemovesOneMillisecondAPeriod) {
  FillTrimPeriods();
  struct Case { int32_t trim; uint32_t periodMs; int32_t sign; } cases[] = {{2, 2500, 1}, {-50, 100, -1}, {16, 312, 1}};
  for (const Case& c : cases) {
    uint32_t step = 0;
    int sum = 0;
    // 100 seconds of 10 ms frames starting at 1 ms: one adjustment each time a
    // period boundary of the real clock is passed.
    for (uint32_t now = 1; now <= 100001; now += 10) sum += ClockTrimAdjust(now, c.trim, &step);
    EXPECT_EQ(sum, c.sign * static_cast<int>(100000 / c.periodMs)) << c.trim;
  }
  uint32_t step = 7;
  EXPECT_EQ(ClockTrimAdjust(12345, 0, &step), 0);
  EXPECT_EQ(step, 7u);
}

TEST(FrameTiming, GameClockStopsNeverGoesNegativeAndResetsRunawaySpeed) {
  FillTrimPeriods();
  float r = 0.0f;
  gGameTimeMs = 0;
  gClockTrim = 0;
  gTimeStopped = 1;
  gGameSpeed = 1.0f;
  gFrameRealMs = 15;
  AdvanceGameClock(&r);
  EXPECT_EQ(gFrameGameMs, 0);
  EXPECT_EQ(gGameTimeMs, 0u);
  gTimeStopped = 0;
  gClockTrim = -50;
  gTrimStep = 0;
  gNowMs = 250;  // period 100: boundary 2 passed
  gFrameRealMs = 0;
  AdvanceGameClock(&r);
  EXPECT_EQ(gFrameGameMs, 0);  // 0 - 1 is cut to 0
  gClockTrim = 0;
  gGameSpeed = 4.0f;
  gFrameRealMs = 2500;
  EXPECT_TRUE(AdvanceGameClock(&r));
  EXPECT_EQ(gGameSpeed, 1.0f);
  EXPECT_EQ(gFrameGameMs, 2500);
}

TEST(FrameTiming, RandomWordAndTextScale) {
  gRandom = 0;
  EXPECT_EQ(StepRandom(), 1u);
  EXPECT_EQ(StepRandom(), 6u);
  gRandom = 65535;
  EXPECT_EQ(StepRandom(), (5u * 65535u + 1u) & 0xFFFFu);
  ComputeFrameScales(1024, 768, false);
  EXPECT_FLOAT_EQ(gScreenAspect, 0.75f);
  EXPECT_FLOAT_EQ(gPixelSizeX, 2.0f / 1024.0f);
  EXPECT_FLOAT_EQ(gTextScale, std::sqrt(1.333f / (1024.0f / 768.0f)) * 0.95f);
  ComputeFrameScales(1920, 1080, false);
  EXPECT_NEAR(gTextScale, std::sqrt(1.333f / (1920.0f / 1080.0f)) * 0.95f, 1e-6);
  ComputeFrameScales(0, 0, false);
  EXPECT_EQ(gTextScale, 1.0f);
}

}  // namespace
