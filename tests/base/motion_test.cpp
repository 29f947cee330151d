// The smoothing profile.
#include "base/motion.h"

#include <gtest/gtest.h>

namespace {

TEST(MotionProfileTest, APlannedMoveEndsExactly) {
  MotionProfile p;
  p.Reset(0.0f, 0.0f);
  p.Plan(3.0f, 0.0f, 2.0f);
  for (int i = 0; i < 199; ++i) p.Step(0.01f);
  EXPECT_NEAR(p.position, 3.0f, 0.01f);
  EXPECT_GT(p.velocity, 0.0f);
  p.Step(0.01f);
  p.Step(0.01f);
  EXPECT_EQ(p.position, 3.0f);
  EXPECT_EQ(p.velocity, 0.0f);
  // A move planned over no time snaps at the next step.
  p.Plan(-1.0f, 0.0f, 0.0f);
  p.Step(0.0f);
  EXPECT_EQ(p.position, -1.0f);
  p.Plan(5.0f, 0.0f, -1.0f);
  p.Step(0.01f);
  EXPECT_EQ(p.position, 5.0f);
}

}  // namespace
