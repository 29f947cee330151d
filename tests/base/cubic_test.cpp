#include "base/cubic.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CubicSegment, HermiteCoefficientsAndValues) {
  CubicSegment s;
  CubicSegment::SetHermite(s, 0, 65536, 0, 0);
  EXPECT_EQ(s.a, -131072);
  EXPECT_EQ(s.b, 196608);
  EXPECT_EQ(s.c, 0);
  EXPECT_EQ(s.d, 0);

  struct Case {
    int32_t t, value;
  };
  // Smooth step 3t^2 - 2t^3 in 16.16, each product shifted on its own.
  const Case cases[] = {{0, 0}, {32768, 32768}, {16384, 10240}, {49152, 55296}, {65536, 65536}};
  for (const Case& c : cases) EXPECT_EQ(CubicSegment::Evaluate(s, c.t), c.value) << c.t;

  // Tangents enter a, b and c; the curve still meets both end points.
  CubicSegment::SetHermite(s, 100000, -50000, 30000, -70000);
  EXPECT_EQ(s.a, 2 * (100000 + 50000) + 30000 - 70000);
  EXPECT_EQ(s.b, 3 * (-50000 - 100000) - 2 * 30000 + 70000);
  EXPECT_EQ(s.c, 30000);
  EXPECT_EQ(s.d, 100000);
  EXPECT_EQ(CubicSegment::Evaluate(s, 0), 100000);
  EXPECT_EQ(CubicSegment::Evaluate(s, 65536), -50000);
}

TEST(CubicSegment, FloorRoundingOfNegativeTerms) {
  // c t = -1 x 32768 is -0.5 units: the arithmetic shift gives -1.
  CubicSegment s;
  CubicSegment::SetLinear(s, 0, -1);
  EXPECT_EQ(CubicSegment::Evaluate(s, 32768), -1);
  // Separate shifts: b t2 and a t3 each floor before they are added.
  s = {-1, -1, 0, 0};
  EXPECT_EQ(CubicSegment::Evaluate(s, 65535), -2);
}

TEST(CubicSegment, Linear) {
  CubicSegment s;
  CubicSegment::SetLinear(s, 10, 30);
  EXPECT_EQ(s.a, 0);
  EXPECT_EQ(s.b, 0);
  EXPECT_EQ(s.c, 20);
  EXPECT_EQ(s.d, 10);
  EXPECT_EQ(CubicSegment::Evaluate(s, 16384), 15);
  // 32-bit differences wrap instead of failing.
  CubicSegment::SetLinear(s, INT32_MIN, INT32_MAX);
  EXPECT_EQ(s.c, -1);
}

TEST(CubicSegment, NodeParam) {
  struct Case {
    int32_t k, span, t;
  };
  const Case cases[] = {{1, 4, 16384}, {3, 4, 49152}, {1, 3, 21845}, {2, 3, 43690}, {1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(CubicSegment::NodeParam(c.k, c.span), c.t) << c.k << "/" << c.span;
}

TEST(CubicSegmentF, Hermite) {
  CubicSegmentF s;
  CubicSegmentF::SetHermite(s, 0.0f, 1.15f, 1.5f, 0.0f);
  EXPECT_FLOAT_EQ(s.a, 2.0f * (0.0f - 1.15f) + 1.5f);
  EXPECT_FLOAT_EQ(s.b, 3.0f * 1.15f - 2.0f * 1.5f);
  EXPECT_EQ(s.c, 1.5f);
  EXPECT_EQ(s.d, 0.0f);
  EXPECT_EQ(CubicSegmentF::Evaluate(s, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(CubicSegmentF::Evaluate(s, 1.0f), 1.15f);
  // Smooth step at a quarter.
  CubicSegmentF::SetHermite(s, 0.0f, 1.0f, 0.0f, 0.0f);
  EXPECT_EQ(CubicSegmentF::Evaluate(s, 0.25f), 0.15625f);
  EXPECT_EQ(CubicSegmentF::Evaluate(s, 0.5f), 0.5f);
}

}  // namespace
