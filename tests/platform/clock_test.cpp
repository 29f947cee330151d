/*
 * Runs code against a fake millisecond clock that takes over when constructed and gives way when
 * destroyed, then checks the system clock and the timer period calls.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformClock, UnsignedDeltasSurviveTheWrap) {
  // Starts 16 ms short of 2^32, so sleeping 7 + 25 = 32 ms ends at 16; unsigned subtraction still
  // yields 32.
  plat::FakeClock clock(0xFFFFFFF0u);
  const uint32_t before = plat::TimeMs();
  plat::SleepMs(7);
  plat::SleepMs(25);
  const uint32_t after = plat::TimeMs();
  EXPECT_EQ(after, 0x10u);  // wrapped past zero
  EXPECT_EQ(after - before, 32u);
  EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{7, 25}));
  clock.Advance(0xFFFFFFFFu);
  EXPECT_EQ(plat::TimeMs() - after, 0xFFFFFFFFu);
}

TEST(PlatformClock, FakeClockInstallsItselfForItsLifetime) {
  {
    plat::FakeClock outer(1000, 951782400);  // 2000-02-29 00:00:00 UTC, a Tuesday
    {
      plat::FakeClock inner(5);
      EXPECT_EQ(plat::TimeMs(), 5u);
    }
    EXPECT_EQ(plat::TimeMs(), 1000u);
    // 61500 ms is one minute and 1.5 seconds; the calendar time drops the half second.
    outer.Advance(61500);
    const plat::CivilTime t = plat::UtcTime();
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 1);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.weekday, 2);
  }
  // The system clock again: it moves on its own.
  const uint32_t a = plat::TimeMs();
  plat::SleepMs(2);
  EXPECT_GE(plat::TimeMs() - a, 2u);
  EXPECT_GT(plat::UnixTimeSeconds(), 951782400);
}

TEST(PlatformClock, TimerPeriodIsRecorded) {
  plat::TimerCaps caps;
  ASSERT_TRUE(plat::GetTimerCaps(&caps));
  EXPECT_EQ(caps.minPeriodMs, 1u);
  EXPECT_FALSE(plat::BeginTimerPeriod(0));
  EXPECT_TRUE(plat::BeginTimerPeriod(1));
  EXPECT_EQ(plat::CurrentTimerPeriod(), 1u);
  // Ending a period that was not begun is refused and leaves 1 in force, so the next call still
  // succeeds.
  EXPECT_FALSE(plat::EndTimerPeriod(2));
  EXPECT_TRUE(plat::EndTimerPeriod(1));
  EXPECT_EQ(plat::CurrentTimerPeriod(), 0u);
}

}  // namespace
