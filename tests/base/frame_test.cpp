/*
 * Checks the frame timing code with fixed inputs: trim periods, slow and fast motion, clock trim,
 * the combined game clock, the random word and the view scale. The trim tests call FillTrimPeriods
 * first, since the trim period comes from the global table it fills. Remainder, trim step and
 * random word carry over between calls, so call order matters.
 */
#include "base/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(FrameTiming, TrimPeriodsRoundTiesToEven) {
  FillTrimPeriods();
  // Each entry is 5000 / n rounded to a whole millisecond, as 5000 / 3 = 1666.67 gives 1667.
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
  // Each frame is worth 1.5 ms: 2 is returned and -0.5 carried, then 1.5 - 0.5 gives 1 with
  // nothing left.
  EXPECT_EQ(first, (std::vector<int>{2, 1, 2, 1}));
  EXPECT_EQ(total, 1500);
  float unused = 0.0f;
  EXPECT_EQ(GameMsFromReal(10, 1.0f, &unused), 10);
  EXPECT_EQ(GameMsFromReal(5, 1.5f, &unused), 8);  // 7.5 -> 8 (even)
  // Above normal speed the rounding error is dropped: 7.5 became 8, yet no -0.5 is stored.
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
  GameClock clock;
  clock.timeStopped = 1;
  FrameTimes t = AdvanceGameClock(clock, 0, 15);
  EXPECT_EQ(t.gameMs, 0);
  EXPECT_EQ(t.gameTimeMs, 0u);
  clock.timeStopped = 0;
  clock.clockTrim = -50;
  clock.trimStep = 0;
  t = AdvanceGameClock(clock, 250, 0);  // period 100: boundary 2 passed
  EXPECT_EQ(t.gameMs, 0);  // 0 - 1 is cut to 0
  clock.clockTrim = 0;
  clock.gameSpeed = 4.0f;
  t = AdvanceGameClock(clock, 250, 2500);
  // The 2500 ms frame at speed 4 puts the speed back to 1 before scaling, so gameMs is 2500, not
  // 10000.
  EXPECT_TRUE(t.speedReset);
  EXPECT_EQ(clock.gameSpeed, 1.0f);
  EXPECT_EQ(t.gameMs, 2500);
}

TEST(FrameTiming, RandomWordAndTextScale) {
  gRandom = 0;
  EXPECT_EQ(StepRandom(), 1u);
  EXPECT_EQ(StepRandom(), 6u);
  gRandom = 65535;
  // The state wraps at 16 bits: 327676 becomes 65532.
  EXPECT_EQ(StepRandom(), (5u * 65535u + 1u) & 0xFFFFu);
  ViewScale s = ComputeViewScale(ViewScale{}, 1024, 768, false);
  EXPECT_FLOAT_EQ(s.screenAspect, 0.75f);
  EXPECT_FLOAT_EQ(s.pixelSizeX, 2.0f / 1024.0f);
  EXPECT_FLOAT_EQ(s.textScale, std::sqrt(1.333f / (1024.0f / 768.0f)) * 0.95f);
  s = ComputeViewScale(s, 1920, 1080, false);
  EXPECT_NEAR(s.textScale, std::sqrt(1.333f / (1920.0f / 1080.0f)) * 0.95f, 1e-6);
  s = ComputeViewScale(s, 0, 0, false);
  EXPECT_EQ(s.textScale, 1.0f);
  EXPECT_FLOAT_EQ(s.pixelSizeX, 2.0f / 1920.0f);  // kept without a picture size
}

}  // namespace
