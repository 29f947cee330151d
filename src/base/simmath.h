// The simulation's own transcendental functions.
//
// Replays and multiplayer compare checksums between copies that may run on
// other builds and other C libraries, whose sin, cos, exp, log and pow can
// differ in the last bit. Everything the simulation computes goes through
// these instead: each is evaluated in double with IEEE basic operations only
// (add, subtract, multiply, divide, sqrt, which every conforming machine
// rounds the same), a fixed argument reduction and a fixed polynomial, so the
// bits depend on nothing but the argument.
//
// Accuracy: the double results are within 1e-15 relative (absolute near a
// zero of sin and cos) of the true value, sin and cos for |x| <= 1e6 rad;
// Pow is Exp(y Log x), whose error grows with |y log x| (1e-15 at 1). The
// float forms are that value rounded once to float, so within one float
// ulp. sqrt needs nothing of ours: std::sqrt is exactly rounded.
#pragma once

#include <cstdint>
#include <cstring>

namespace sim {

// Pi as a float, for every simulation and drawing path.
inline constexpr float kPi = 3.14159265358979f;

double Sin(double x);
double Cos(double x);
// Both at once, from one reduction.
void SinCos(double x, double& s, double& c);
double Atan(double x);
double Atan2(double y, double x);  // atan2's quadrant rules; (0, 0) gives 0
double Exp(double x);              // overflow gives +inf, underflow 0
double Log(double x);              // 0 gives -inf, negative or NaN gives NaN
double Pow(double x, double y);    // C's pow rules for zero, negative bases and integer exponents
double Acos(double x);             // outside -1..1 gives NaN
double Asin(double x);

inline float Sin(float x) { return static_cast<float>(Sin(static_cast<double>(x))); }
inline float Cos(float x) { return static_cast<float>(Cos(static_cast<double>(x))); }
// The float Sin and Cos of one angle from one reduction.
inline void SinCos(float x, float& s, float& c) {
  double sd, cd;
  SinCos(static_cast<double>(x), sd, cd);
  s = static_cast<float>(sd);
  c = static_cast<float>(cd);
}
// The float sine and cosine of the last angle asked for, for an angle that
// mostly repeats from one call to the next (a steering or caster angle held
// over the sub-steps). The same bits give the same pair, so a repeat costs a
// comparison and nothing else; the start state is the pair of +0.
struct SinCosMemo {
  uint32_t bits = 0;
  float s = 0.0f;
  float c = 1.0f;

  void Get(float x, float& sOut, float& cOut) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    if (b != bits) {
      SinCos(x, s, c);
      bits = b;
    }
    sOut = s;
    cOut = c;
  }
};

inline float Atan(float x) { return static_cast<float>(Atan(static_cast<double>(x))); }
inline float Atan2(float y, float x) {
  return static_cast<float>(Atan2(static_cast<double>(y), static_cast<double>(x)));
}
inline float Exp(float x) { return static_cast<float>(Exp(static_cast<double>(x))); }
inline float Log(float x) { return static_cast<float>(Log(static_cast<double>(x))); }
inline float Pow(float x, float y) {
  return static_cast<float>(Pow(static_cast<double>(x), static_cast<double>(y)));
}
inline float Acos(float x) { return static_cast<float>(Acos(static_cast<double>(x))); }
inline float Asin(float x) { return static_cast<float>(Asin(static_cast<double>(x))); }

}  // namespace sim

// The cubic response curve k x^3 + (1 - k) x (x itself when k is 0), used by
// the steering and look controls and the camera.
inline float BlendCubic(float x, float k) { return k == 0.0f ? x : k * x * x * x + (1.0f - k) * x; }
