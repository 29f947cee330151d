// Fixed-recipe transcendental functions (see simmath.h). Only +, -, *, / and
// sqrt on doubles, in the order written; the build keeps the compiler from
// contracting them into fused operations.
#include "base/simmath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace sim {

namespace {

constexpr double kPiDouble = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
// pi/2 in three parts for the reduction (Cody and Waite): the first two have
// trailing zero bits so that k * part is exact for the k we meet.
constexpr double kPio2Hi = 1.57079632673412561417e+00;
constexpr double kPio2Mid = 6.07710050630396597660e-11;
constexpr double kPio2Lo = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kLn2 = 6.93147180559945286227e-01;

// floor of a value of at least 0.5: below 2^52 the truncating conversion is
// exact and equals the floor, without a library call.
double FloorPositive(double w) {
  return w < 4503599627370496.0 ? static_cast<double>(static_cast<int64_t>(w)) : std::floor(w);
}

// Nearest integer, ties away from zero, from comparisons and a floor of an
// exactly representable value only.
double NearestInteger(double v) { return v >= 0.0 ? FloorPositive(v + 0.5) : -FloorPositive(-v + 0.5); }

// sin and cos on |r| <= pi/4 by their Taylor series, Horner form.
double SinKernel(double r) {
  const double z = r * r;
  double p = -1.0 / 1307674368000.0;        // -1/15!
  p = p * z + 1.0 / 6227020800.0;           // 1/13!
  p = p * z - 1.0 / 39916800.0;             // -1/11!
  p = p * z + 1.0 / 362880.0;               // 1/9!
  p = p * z - 1.0 / 5040.0;                 // -1/7!
  p = p * z + 1.0 / 120.0;                  // 1/5!
  p = p * z - 1.0 / 6.0;                    // -1/3!
  return r + r * z * p;
}

double CosKernel(double r) {
  const double z = r * r;
  double p = 1.0 / 20922789888000.0;        // 1/16!
  p = p * z - 1.0 / 87178291200.0;          // -1/14!
  p = p * z + 1.0 / 479001600.0;            // 1/12!
  p = p * z - 1.0 / 3628800.0;              // -1/10!
  p = p * z + 1.0 / 40320.0;                // 1/8!
  p = p * z - 1.0 / 720.0;                  // -1/6!
  p = p * z + 1.0 / 24.0;                   // 1/4!
  p = p * z - 0.5;                          // -1/2!
  return 1.0 + z * p;
}

// x = k pi/2 + r with |r| <= ~pi/4; the quadrant is k mod 4.
int32_t Reduce(double x, double& r) {
  // An angle so large that its quadrant count leaves the 64-bit range has
  // lost every digit of its place on the circle: it is first brought below
  // 2 pi by the exact remainder (any such value is as good as another).
  if (!(std::fabs(x) < 4.0e18)) x = std::fmod(x, 4.0 * kPio2Hi);
  const double k = NearestInteger(x * kTwoOverPi);
  r = ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
  const int64_t ki = static_cast<int64_t>(k);
  return static_cast<int32_t>(ki & 3);
}

// atan on 0 <= t <= tan(pi/12) by its series.
double AtanKernel(double t) {
  const double z = t * t;
  double p = 0.0;
  for (int32_t n = 31; n >= 3; n -= 2) {
    const double term = 1.0 / static_cast<double>(n);
    p = ((n / 2) % 2 == 1 ? -term : term) + p * z;
  }
  return t + t * z * p;
}

}  // namespace

void SinCos(double x, double& s, double& c) {
  if (!std::isfinite(x)) {
    s = c = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double r;
  const int32_t q = Reduce(x, r);
  const double sr = SinKernel(r), cr = CosKernel(r);
  switch (q) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}

double Sin(double x) {
  double s, c;
  SinCos(x, s, c);
  return s;
}

double Cos(double x) {
  double s, c;
  SinCos(x, s, c);
  return c;
}

double Atan(double x) {
  if (std::isnan(x)) return x;
  const bool negative = x < 0.0;
  double t = negative ? -x : x;
  double base = 0.0;
  bool inverted = false;
  if (t > 1.0) {
    t = 1.0 / t;
    inverted = true;
  }
  // tan(pi/12) = 2 - sqrt(3); above it, atan t = pi/6 + atan((t sqrt3 - 1) / (sqrt3 + t)).
  constexpr double kTanPi12 = 2.67949192431122696e-01;
  constexpr double kSqrt3 = 1.73205080756887719318e+00;
  if (t > kTanPi12) {
    t = (t * kSqrt3 - 1.0) / (kSqrt3 + t);
    base = kPiDouble / 6.0;
  }
  double a = base + AtanKernel(t);
  if (inverted) a = kHalfPi - a;
  return negative ? -a : a;
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) {
    if (y == 0.0) return std::signbit(x) ? (std::signbit(y) ? -kPiDouble : kPiDouble) : y;
    return y > 0.0 ? kHalfPi : -kHalfPi;
  }
  if (std::isinf(x) || std::isinf(y)) {
    if (std::isinf(x) && std::isinf(y)) {
      const double a = x > 0.0 ? kPiDouble / 4.0 : 3.0 * kPiDouble / 4.0;
      return y > 0.0 ? a : -a;
    }
    if (std::isinf(y)) return y > 0.0 ? kHalfPi : -kHalfPi;
    if (x > 0.0) return std::signbit(y) ? -0.0 : 0.0;
    return std::signbit(y) ? -kPiDouble : kPiDouble;
  }
  const double a = Atan(y / x);
  if (x > 0.0) return a;
  return std::signbit(y) ? a - kPiDouble : a + kPiDouble;
}

double Exp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double k = NearestInteger(x * kInvLn2);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ~0.347
  // e^r by its series to r^17.
  double p = 1.0 / 355687428096000.0;  // 1/17!
  const double inverseFactorials[] = {1.0 / 20922789888000.0, 1.0 / 1307674368000.0,
                                      1.0 / 87178291200.0,    1.0 / 6227020800.0,
                                      1.0 / 479001600.0,      1.0 / 39916800.0,
                                      1.0 / 3628800.0,        1.0 / 362880.0,
                                      1.0 / 40320.0,          1.0 / 5040.0,
                                      1.0 / 720.0,            1.0 / 120.0,
                                      1.0 / 24.0,             1.0 / 6.0,
                                      0.5,                    1.0,
                                      1.0};
  for (double f : inverseFactorials) p = p * r + f;
  return std::ldexp(p, static_cast<int>(k));
}

double Log(double x) {
  if (std::isnan(x) || x < 0.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // x = m 2^e, 0.5 <= m < 1
  constexpr double kSqrtHalf = 7.07106781186547524401e-01;
  if (m < kSqrtHalf) {
    m = m * 2.0;
    e -= 1;
  }
  // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.1716.
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double p = 0.0;
  for (int32_t n = 27; n >= 3; n -= 2) p = 1.0 / static_cast<double>(n) + p * z;
  const double logm = 2.0 * s + 2.0 * s * z * p;
  const double k = static_cast<double>(e);
  return (k * kLn2Hi + logm) + k * kLn2Lo;
}

double Pow(double x, double y) {
  if (y == 0.0) return 1.0;
  if (x == 1.0) return 1.0;
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  const bool yInteger = std::floor(y) == y && std::isfinite(y);
  const bool yOdd = yInteger && std::fabs(y) < 9007199254740992.0 && std::fmod(y, 2.0) != 0.0;
  if (x == 0.0) {
    if (y < 0.0) return yOdd ? std::copysign(std::numeric_limits<double>::infinity(), x)
                             : std::numeric_limits<double>::infinity();
    return yOdd ? x : 0.0;
  }
  if (std::isinf(y)) {
    const double ax = std::fabs(x);
    if (ax == 1.0) return 1.0;
    return (ax > 1.0) == (y > 0.0) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (std::isinf(x)) {
    if (x > 0.0) return y > 0.0 ? x : 0.0;
    if (y > 0.0) return yOdd ? x : -x;
    return yOdd ? -0.0 : 0.0;
  }
  if (x < 0.0) {
    if (!yInteger) return std::numeric_limits<double>::quiet_NaN();
    const double magnitude = Exp(y * Log(-x));
    return yOdd ? -magnitude : magnitude;
  }
  return Exp(y * Log(x));
}

double Asin(double x) {
  if (std::isnan(x) || x > 1.0 || x < -1.0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 1.0) return kHalfPi;
  if (x == -1.0) return -kHalfPi;
  return Atan(x / std::sqrt((1.0 - x) * (1.0 + x)));
}

double Acos(double x) {
  if (std::isnan(x) || x > 1.0 || x < -1.0) return std::numeric_limits<double>::quiet_NaN();
  return Atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

}  // namespace sim
