// Cubic curve segments p(t) = a t^3 + b t^2 + c t + d over t from 0 to 1,
// one per coordinate, set from two end points and two end tangents (Hermite
// form) or as a straight line.
//
// CubicSegment is the integer form: 16.16 values when it holds positions, the
// parameter t in 16.16 (0 .. 65536), all arithmetic in 32-bit integers with
// 64-bit products shifted right by 16 (base/fixedmath.h). CubicSegmentF is the
// float form (glyph strokes, grip curve tables).
#pragma once

#include <cstdint>

struct CubicSegment {
  int32_t a, b, c, d;

  // a = 0, b = 0, c = p1 - p0, d = p0.
  static void SetLinear(CubicSegment& seg, int32_t p0, int32_t p1);
  // From p0 (tangent t0) to p1 (tangent t1): a = 2 (p0 - p1) + t0 + t1,
  // b = 3 (p1 - p0) - 2 t0 - t1, c = t0, d = p0 (32-bit wrapping arithmetic).
  static void SetHermite(CubicSegment& seg, int32_t p0, int32_t p1, int32_t t0, int32_t t1);

  // The value at the 16.16 parameter t: t2 = (t t) >> 16, t3 = (t2 t) >> 16,
  // d + ((c t) >> 16) + ((b t2) >> 16) + ((a t3) >> 16), each product shifted
  // on its own. Evaluate(seg, 0) = d.
  static int32_t Evaluate(const CubicSegment& seg, int32_t t);

  // The parameter of the k-th node after a segment's first node when the
  // segment spans `span` path nodes: (k * 65536) / span, the dividend in 64
  // bits, the quotient truncated. Only intermediate nodes (0 < k < span) are
  // ever evaluated; a span of 0 or less gives 0 rather than a division by 0.
  static int32_t NodeParam(int32_t k, int32_t span);
};

struct CubicSegmentF {
  float a, b, c, d;

  // The Hermite formulas of CubicSegment::SetHermite in floats, evaluated
  // left to right: a = 2 (p0 - p1) + t0 + t1, b = 3 (p1 - p0) - 2 t0 - t1,
  // c = t0, d = p0.
  static void SetHermite(CubicSegmentF& seg, float p0, float p1, float t0, float t1);

  // The value at t, as ((a t + b) t + c) t + d in single precision.
  static float Evaluate(const CubicSegmentF& seg, float t);
};
