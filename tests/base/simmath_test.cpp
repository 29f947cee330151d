// The simulation's transcendental functions against the C library in long
// double, and the special values the simulation can meet.
#include "base/simmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A spread of arguments, the same on every run.
template <typename F>
void ForSamples(double lo, double hi, int32_t count, F&& f) {
  // Both ends are included, so f runs count + 1 times, and count must not be 0. Each argument is
  // worked out from i afresh, so rounding does not build up along the range.
  for (int32_t i = 0; i <= count; ++i) f(lo + (hi - lo) * static_cast<double>(i) / count);
}

double RelativeError(double got, long double want) {
  // The scale is at least 1: results below 1 in size are judged by absolute error, larger ones by
  // relative error, so a result near a zero of sine does not blow up the quotient.
  const long double scale = std::fabs(want) > 1.0L ? std::fabs(want) : 1.0L;
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / scale);
}

TEST(SimMath, AgreesWithTheLibraryToDoubleAccuracy) {
  // The slots follow the order of names below.
  double worst[8] = {};
  ForSamples(-1000.0, 1000.0, 200000, [&](double x) {
    worst[0] = std::fmax(worst[0], RelativeError(sim::Sin(x), std::sin(static_cast<long double>(x))));
    worst[1] = std::fmax(worst[1], RelativeError(sim::Cos(x), std::cos(static_cast<long double>(x))));
    worst[2] = std::fmax(worst[2], RelativeError(sim::Atan(x), std::atan(static_cast<long double>(x))));
  });
  ForSamples(-700.0, 700.0, 100000, [&](double x) {
    const long double want = std::exp(static_cast<long double>(x));
    // Here the division is by the result itself. Exp runs from about 1e-304 to 1e304, and a scale
    // of at least 1 would let any tiny result pass.
    worst[3] = std::fmax(worst[3], static_cast<double>(std::fabs((sim::Exp(x) - want) / want)));
  });
  // The range starts just above 0, where the logarithm is still finite, about -690.8.
  ForSamples(1e-300, 1e3, 100000, [&](double x) {
    worst[4] = std::fmax(worst[4], RelativeError(sim::Log(x), std::log(static_cast<long double>(x))));
  });
  ForSamples(1e-3, 50.0, 20000, [&](double x) {
    const long double want = std::pow(static_cast<long double>(x), 0.3333329856L);
    worst[5] = std::fmax(worst[5], static_cast<double>(std::fabs((sim::Pow(x, 0.3333329856) - want) / want)));
  });
  ForSamples(-1.0, 1.0, 20000, [&](double x) {
    worst[6] = std::fmax(worst[6], RelativeError(sim::Acos(x), std::acos(static_cast<long double>(x))));
    worst[7] = std::fmax(worst[7], RelativeError(sim::Asin(x), std::asin(static_cast<long double>(x))));
  });
  const char* names[] = {"sin", "cos", "atan", "exp", "log", "pow", "acos", "asin"};
  for (int i = 0; i < 8; ++i) EXPECT_LT(worst[i], 1e-15) << names[i];
}

TEST(SimMath, FloatFormsAreWithinOneUlp) {
  ForSamples(-100.0, 100.0, 50000, [&](double xd) {
    const float x = static_cast<float>(xd);
    // The reference takes the argument already rounded to float, so that rounding is not counted
    // as an error of Sin.
    const float want = static_cast<float>(std::sin(static_cast<long double>(x)));
    // The allowance is the gap to the next float above want; 2 lies above any sine. At x = 0 the
    // gap is the smallest float, so practically an exact 0 is asked for.
    EXPECT_LE(std::fabs(sim::Sin(x) - want), std::fabs(std::nextafter(want, 2.0f) - want)) << x;
  });
}

TEST(SimMath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double got, want;
  } cases[] = {
      {sim::Sin(0.0), 0.0},          {sim::Cos(0.0), 1.0},
      {sim::Atan2(0.0, 0.0), 0.0},   {sim::Atan2(1.0, 0.0), M_PI_2},
      {sim::Atan2(0.0, -1.0), M_PI}, {sim::Atan2(-0.0, -1.0), -M_PI},
      {sim::Atan2(-1.0, -1.0), -3 * M_PI_4},
      {sim::Exp(0.0), 1.0},          {sim::Exp(1000.0), inf},
      {sim::Exp(-1000.0), 0.0},      {sim::Log(1.0), 0.0},
      {sim::Log(0.0), -inf},         {sim::Pow(2.0, 10.0), 1024.0},
      {sim::Pow(-2.0, 3.0), -8.0},   {sim::Pow(0.0, 2.0), 0.0},
      {sim::Pow(5.0, 0.0), 1.0},     {sim::Acos(1.0), 0.0},
  };
  for (const Case& c : cases) {
    if (std::isinf(c.want)) {
      // Infinity minus infinity is NaN, which EXPECT_NEAR would reject, so infinite results are
      // compared directly.
      EXPECT_EQ(c.got, c.want);
    } else {
      // The tolerance grows with the result: 1.024e-12 for 1024, 1e-15 for results up to 1.
      EXPECT_NEAR(c.got, c.want, 1e-15 * std::fmax(1.0, std::fabs(c.want)));
    }
  }
  EXPECT_TRUE(std::isnan(sim::Log(-1.0)));
  EXPECT_TRUE(std::isnan(sim::Pow(-2.0, 0.5)));
  EXPECT_TRUE(std::isnan(sim::Sin(inf)));
  EXPECT_TRUE(std::isnan(sim::Acos(1.5)));
  // Angles far beyond the 64-bit range of the quadrant count still give a
  // value on the unit circle.
  for (double x : {1e29, -1e29, 3.4e38}) {
    const double s = sim::Sin(x), c = sim::Cos(x);
    // This holds if Sin and Cos reduce such an angle in the same way, whatever angle that gives.
    EXPECT_NEAR(s * s + c * c, 1.0, 1e-12) << x;
  }
}

}  // namespace
