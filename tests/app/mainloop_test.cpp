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
    int32_t target = LimiterTargetMs(c.minFrameTime, c.limitFps, static_cast<RunMode>(c.runMode), c.menuPaced, 25);
    EXPECT_EQ(LimiterSleepMs(c.frameMs, target, c.minSleep), c.expectSleep)
        << c.frameMs << " ms, target " << target;
  }
}

}  // namespace
