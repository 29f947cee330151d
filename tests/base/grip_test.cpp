#include "base/grip.h"

#include <gtest/gtest.h>

namespace {

TEST(GripCurves, BuiltInTables) {
  BuildGripCurveTables();
  const GripCurveTable& first = gGripCurveTables[0];
  EXPECT_FLOAT_EQ(first.peakX, 1.2f);
  EXPECT_FLOAT_EQ(first.endX, 2.4f);
  EXPECT_FLOAT_EQ(first.riseScale, 1.8f);
  EXPECT_FLOAT_EQ(first.step, 2.4f / 64.0f);
  // Sample 32 sits at the peak (up to the rounding of the summed x) and the
  // last sample at the final level.
  EXPECT_NEAR(first.samples[31], 1.15f, 1e-4f);
  EXPECT_NEAR(first.samples[63], 0.95f, 1e-5f);

  struct Expect {
    float p, e, h, f;
  } expect[4] = {
      {1.2f, 2.4f, 1.15f, 0.95f},
      {4.0f / 1.5f, 8.0f / 1.5f, 0.85f, 1.0f},
      {1.14f, 2.4f, 0.95f, 0.95f},
      {4.0f / 1.5f, 8.0f / 1.5f, 0.9f, 1.1f},
  };
  for (int t = 0; t < 4; ++t) {
    const GripCurveTable& g = gGripCurveTables[t];
    EXPECT_FLOAT_EQ(g.peakX, expect[t].p) << t;
    EXPECT_FLOAT_EQ(g.endX, expect[t].e) << t;
    EXPECT_NEAR(g.samples[63], expect[t].f, 1e-5f) << t;
    // The curve rises from 0: the first sample is small and positive.
    EXPECT_GT(g.samples[0], 0.0f) << t;
    EXPECT_LT(g.samples[0], expect[t].h) << t;
  }
}

TEST(GripCurves, SegmentsMeetAtThePeak) {
  GripCurveTable g;
  // With the end at 64 steps of 1, sample i is exactly x = i + 1.
  BuildGripCurveTable(g, 2.0f, 16.0f, 0.5f, 3.0f, 64.0f, 1.0f);
  EXPECT_FLOAT_EQ(g.step, 1.0f);
  EXPECT_FLOAT_EQ(g.riseScale, 32.0f);
  EXPECT_FLOAT_EQ(g.samples[15], 3.0f);  // x = p: the fall segment's start, h
  EXPECT_FLOAT_EQ(g.samples[63], 1.0f);
  // Rise at t = 0.5: h/2 + (s - p k) / 8 with Hermite tangents s and p k.
  EXPECT_FLOAT_EQ(g.samples[7], 1.5f + (2.0f - 8.0f) / 8.0f);
  // Fall: flat at its end (no first-order term): with h = 1/48 of the fall,
  // f(1 - h) = f + 30 h^2 - 28 h^3.
  EXPECT_NEAR(g.samples[62] - 1.0f, 30.0f / 2304.0f - 28.0f / 110592.0f, 1e-5f);
}

}  // namespace
