// Cubic curve segments.
#include "base/cubic.h"

#include "base/fixedmath.h"

namespace {

// 32-bit wrapping arithmetic (signed overflow is undefined in C++).
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// With a and b zero, Evaluate reduces to p0 plus the scaled difference.
void CubicSegment::SetLinear(CubicSegment& seg, int32_t p0, int32_t p1) {
  seg = {0, 0, S(U(p1) - U(p0)), p0};
}

// The coefficients sum to p1, so the curve ends there at t = 65536. From 0 to 65536 with zero
// tangents, a is -131072 and b is 196608; at t = 32768 the terms 49152 and -16384 give 32768.
void CubicSegment::SetHermite(CubicSegment& seg, int32_t p0, int32_t p1, int32_t t0, int32_t t1) {
  const uint32_t a = 2u * (U(p0) - U(p1)) + U(t0) + U(t1);
  const uint32_t b = 3u * (U(p1) - U(p0)) - 2u * U(t0) - U(t1);
  seg = {S(a), S(b), t0, p0};
}

int32_t CubicSegment::Evaluate(const CubicSegment& seg, int32_t t) {
  const int32_t t2 = FixedMul(t, t);
  const int32_t t3 = FixedMul(t2, t);
  return S(U(seg.d) + U(FixedMul(seg.c, t)) + U(FixedMul(seg.b, t2)) + U(FixedMul(seg.a, t3)));
}

int32_t CubicSegment::NodeParam(int32_t k, int32_t span) {
  if (span <= 0) return 0;
  // The 64-bit product keeps a large k from overflowing; k = 1 with span 3 gives 21845.
  return static_cast<int32_t>(static_cast<int64_t>(k) * 65536 / span);
}

void CubicSegmentF::SetHermite(CubicSegmentF& seg, float p0, float p1, float t0, float t1) {
  const float a = 2.0f * (p0 - p1) + t0 + t1;
  const float b = 3.0f * (p1 - p0) - 2.0f * t0 - t1;
  seg = {a, b, t0, p0};
}

// Nested form needs three multiplications and no separate powers of t.
float CubicSegmentF::Evaluate(const CubicSegmentF& seg, float t) {
  return ((seg.a * t + seg.b) * t + seg.c) * t + seg.d;
}
