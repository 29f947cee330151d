// Curved driving surfaces: the geometry derived from the two edge strips, the
// surface points of the rows, the cheap side test and the segment test with
// its band normals, checkpoints and bumps.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/simmath.h"
#include "gfx/worldsurface.h"
#include "vehicle/bodymath.h"
#include "vehicle/rigidbody.h"
#include "world/worldobject.h"

// Intersect reports a checkpoint only if its mask shares a bit with this one, so 0 reports none.
uint32_t gCheckpointQueryMask = 0;

using bodymath::WrapAdd;
using bodymath::WrapSub;

namespace {

// Products of two differences of 32-bit values need more than 64 bits.
using Wide = __int128;

// Saturating keeps the sign of a result that is too large, which the comparisons in Intersect
// depend on.
int64_t Sat64(Wide v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// num / den truncated, as the 128-bit division gives it; a numerator that
// fits in 64 bits takes the machine's 64-bit division.
Wide Quotient(Wide num, int64_t den) {
  // A divisor of -1 takes the wide path because INT64_MIN / -1 does not fit in 64 bits. A divisor
  // of 0 must be ruled out by the caller.
  if (num >= INT64_MIN && num <= INT64_MAX && den != -1) return static_cast<int64_t>(num) / den;
  return num / den;
}

constexpr int32_t kOne = 65536;
// Kept below a quarter turn so that Tan stays finite; at this limit it is about 7.9.
constexpr float kMaxPlanAngle = 1.4451327f;  // 0.46 pi
// Above this many segments across, a surface is still built with this many.
constexpr int32_t kMaxSegments = 256;

int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// a + b * f >> 16 per component in the ground plane (z of a kept).
FixedVec3 AddScaled(const FixedVec3& a, const FixedVec3& b, int32_t f) {
  return {WrapAdd(a.x, FixedMul(b.x, f)), WrapAdd(a.y, FixedMul(b.y, f)), a.z};
}

int32_t Dot2(const FixedVec3& a, const FixedVec3& b) {
  return Clamp32((static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y) >> 16);
}

int32_t DivFixed(int64_t num, int64_t den) {
  // An edge without extent therefore gets parameter and slope 0 instead of a division by zero.
  if (den == 0) return 0;
  return Clamp32(num * kOne / den);
}

float Tan(float a) { return sim::Sin(a) / sim::Cos(a); }

// A cubic in floats on the 16.16 coefficients.
struct CubicF {
  float a, b, c, d;
  // r = 0 gives p and r = 1 gives q, coefficient by coefficient.
  static CubicF Blend(const CubicSegment& p, const CubicSegment& q, float r) {
    auto mix = [r](int32_t u, int32_t v) {
      const float fu = static_cast<float>(u) / 65536.0f, fv = static_cast<float>(v) / 65536.0f;
      return fu + (fv - fu) * r;
    };
    return {mix(p.a, q.a), mix(p.b, q.b), mix(p.c, q.c), mix(p.d, q.d)};
  }
  float Value(float s) const { return ((a * s + b) * s + c) * s + d; }
  float Slope(float s) const { return (3.0f * a * s + 2.0f * b) * s + c; }
};

}  // namespace

// With d a 16.16 unit vector, this is the signed distance from the line through a, positive to the
// left of d.
int32_t SideOfLine(int32_t px, int32_t py, const FixedVec3& a, const FixedVec3& d) {
  const int64_t v = ((static_cast<int64_t>(py) - a.y) * d.x >> 16) - ((static_cast<int64_t>(px) - a.x) * d.y >> 16);
  return Clamp32(v);
}

// Both strips must be prepared before this, since their positions, headings and points are read
// here. The extents along the edges give the corners and spans, these give each cross-section its
// cubics, and the bounds come last, from points evaluated on the finished surface.
void CurveObject::Prepare() {
  StripObject* e0 = edge[0];
  StripObject* e1 = edge[1];
  radius = 0;
  levelCount = 0;
  if (!e0 || !e1) {
    minX = maxX = x;
    minY = maxY = y;
    lowestZ = highestZ = 0;
    return;
  }
  const uint32_t d0 = edgeDirection[0], d1 = edgeDirection[1];
  // Edge 1 may take edge 0's points.
  if (flags & 2) {
    // A joined strip takes its points from its two sources, so it cannot also take edge 0's, and
    // the flag is dropped.
    if (e1->IsJoined()) {
      flags &= static_cast<uint16_t>(~2u);
    } else {
      // This changes the strip itself and not a copy.
      e1->heading = e0->heading;
      const size_t n = std::min(e0->points.size(), e1->points.size());
      std::copy(e0->points.begin(), e0->points.begin() + static_cast<std::ptrdiff_t>(n), e1->points.begin());
    }
  }
  // Position and the edge directions.
  x = static_cast<int32_t>((static_cast<int64_t>(e0->x) + e1->x) / 2);
  y = static_cast<int32_t>((static_cast<int64_t>(e0->y) + e1->y) / 2);
  const float pi = 3.14159265f;
  // Direction 1 follows the strip's own heading; any other value runs it backwards.
  const float h0 = e0->heading + (d0 == 1 ? 0.0f : pi), h1 = e1->heading + (d1 == 1 ? 0.0f : pi);
  dir0 = {FloatToFixed(sim::Cos(h0)), FloatToFixed(sim::Sin(h0)), 0};
  // Direction and positions of edge 1 are both negated, so the points stay where they are: 5 m
  // along the edge becomes -5 m along dir1Reversed.
  dir1Reversed = {FloatToFixed(-sim::Cos(h1)), FloatToFixed(-sim::Sin(h1)), 0};
  if (curves.empty()) {
    minX = maxX = x;
    minY = maxY = y;
    lowestZ = highestZ = 0;
    centre[0] = x;
    centre[1] = y;
    centre[2] = 0;
    return;
  }
  // Extents along each edge (positions on edge 1 negated).
  auto pos0 = [&](const CurveRecord& c) { return e0->PointAlong(d0, c.point0); };
  auto pos1 = [&](const CurveRecord& c) { return WrapSub(0, e1->PointAlong(d1, c.point1)); };
  int32_t lo[2], hi[2];
  lo[0] = hi[0] = pos0(curves[0]);
  lo[1] = hi[1] = pos1(curves[0]);
  for (const CurveRecord& c : curves) {
    lo[0] = std::min(lo[0], pos0(c));
    hi[0] = std::max(hi[0], pos0(c));
    lo[1] = std::min(lo[1], pos1(c));
    hi[1] = std::max(hi[1], pos1(c));
  }
  bool closedLow = false, closedHigh = false;
  for (const CurveRecord& c : curves) {
    if (c.kind != 2) continue;
    // A closing cross-section must lie at the extreme of both edges. If it is at the end of just
    // one, the surface still counts as open there.
    if (pos0(c) == lo[0] && pos1(c) == lo[1]) closedLow = true;
    if (pos0(c) == hi[0] && pos1(c) == hi[1]) closedHigh = true;
  }
  for (int k = 0; k < 2; ++k) {
    // An open end is extended by 1 m on both edges.
    if (!closedLow) lo[k] = WrapSub(lo[k], kOne);
    if (!closedHigh) hi[k] = WrapAdd(hi[k], kOne);
    // Avoids an extent of 0, which would give every cross-section the same parameter: 3 m at both
    // ends becomes 2 to 4 m.
    if (lo[k] == hi[k]) {
      lo[k] = WrapSub(lo[k], kOne);
      hi[k] = WrapAdd(hi[k], kOne);
    }
  }
  // Corners, width and the reference end (the narrower one).
  const FixedVec3 E0 = {e0->x, e0->y, 0}, E1 = {e1->x, e1->y, 0};
  const FixedVec3 low0 = AddScaled(E0, dir0, lo[0]), low1 = AddScaled(E1, dir1Reversed, lo[1]);
  const FixedVec3 high0 = AddScaled(E0, dir0, hi[0]), high1 = AddScaled(E1, dir1Reversed, hi[1]);
  const int32_t widthLow = IntHypot2(WrapSub(low1.x, low0.x), WrapSub(low1.y, low0.y));
  const int32_t widthHigh = IntHypot2(WrapSub(high1.x, high0.x), WrapSub(high1.y, high0.y));
  averageWidth = static_cast<int32_t>((static_cast<int64_t>(widthLow) + widthHigh) / 2);
  int32_t ref[2];
  // Parameters are counted from the narrower end, or from the high end when the widths are equal.
  // With a range of 2 to 10 m counted from the high end, 10 m has parameter 0 and 2 m has -1.
  if (widthLow >= widthHigh) {
    cornerA = high0;
    cornerB = high1;
    ref[0] = hi[0];
    ref[1] = hi[1];
  } else {
    cornerA = low0;
    cornerB = low1;
    ref[0] = lo[0];
    ref[1] = lo[1];
  }
  const int32_t extent0 = WrapSub(hi[0], lo[0]), extent1 = WrapSub(hi[1], lo[1]);
  span0 = {FixedMul(dir0.x, extent0), FixedMul(dir0.y, extent0), 0};
  span1 = {FixedMul(dir1Reversed.x, extent1), FixedMul(dir1Reversed.y, extent1), 0};
  // A point of the surface in plan is cornerA + e s + (span0 + d s) t, with s running across from
  // edge 0 to edge 1 and t running along. Intersect solves this same equation backwards.
  const FixedVec3 e = {WrapSub(cornerB.x, cornerA.x), WrapSub(cornerB.y, cornerA.y), 0};
  const FixedVec3 d = {WrapSub(span1.x, span0.x), WrapSub(span1.y, span0.y), 0};
  const FixedVec3 u1 = {-dir1Reversed.x, -dir1Reversed.y, 0};
  // Each cross-section's cubics.
  for (CurveRecord& c : curves) {
    c.flags &= static_cast<uint8_t>(~2u);
    // A point counts as a joint if its strip is joined or its id is not 0. Two joints make the
    // cross-section a straight connection of kind 2.
    const bool joint0 = e0->IsJoined() || e0->PointId(d0, c.point0) != 0;
    const bool joint1 = e1->IsJoined() || e1->PointId(d1, c.point1) != 0;
    FixedVec3 w0, w1;
    e0->PointWorld(d0, c.point0, w0);
    e1->PointWorld(d1, c.point1, w1);
    if (joint0 && joint1) {
      c.kind = 2;
      // Both ends meet in one point, so RowPoints uses edge 0's point for every row.
      if (w0.x == w1.x && w0.y == w1.y && w0.z == w1.z) c.flags |= 2;
    }
    const int32_t t0 = DivFixed(static_cast<int64_t>(pos0(c)) - ref[0], extent0);
    const int32_t t1 = DivFixed(static_cast<int64_t>(pos1(c)) - ref[1], extent1);
    if (c.kind == 0) {
      // The direction straight across at this parameter, before the cubic adds its own movement
      // along the spans.
      const FixedVec3 D0 = {WrapAdd(e.x, FixedMul(d.x, t0)), WrapAdd(e.y, FixedMul(d.y, t0)), 0};
      const FixedVec3 D1 = {WrapAdd(e.x, FixedMul(d.x, t1)), WrapAdd(e.y, FixedMul(d.y, t1)), 0};
      const float a0 = std::clamp(e0->PointAngle(d0, c.point0) + c.angleOffset0, -kMaxPlanAngle, kMaxPlanAngle);
      const float a1 = std::clamp(e1->PointAngle(d1, c.point1) + c.angleOffset1, -kMaxPlanAngle, kMaxPlanAngle);
      // The plan slope must cancel the part of D0 that runs along the edge, so that angle 0 leaves
      // the edge at a right angle; the tangent term adds the wanted angle. A lean of 2 m on an
      // extent of 20 m gives a slope of -0.1.
      const int64_t along0 =
          static_cast<int64_t>(Dot2(D0, dir0)) + RoundToInt(static_cast<float>(IntHypot2(D0.x, D0.y)) * Tan(a0));
      const int64_t along1 =
          static_cast<int64_t>(Dot2(D1, u1)) - RoundToInt(static_cast<float>(IntHypot2(D1.x, D1.y)) * Tan(a1));
      CubicSegment::SetHermite(c.plan, t0, t1, DivFixed(-along0, extent0), DivFixed(along1, extent1));
    } else {
      CubicSegment::SetLinear(c.plan, t0, t1);
    }
    const int32_t z0 = e0->PointHeight(d0, c.point0), z1 = e1->PointHeight(d1, c.point1);
    if (c.kind == 2) {
      CubicSegment::SetLinear(c.height, z0, z1);
    } else {
      // Slopes are height per metre, while the cubic needs height per unit of s: a slope of 0.05
      // over 10 m becomes 0.5 m.
      const float len = static_cast<float>(IntHypot2(WrapSub(w1.x, w0.x), WrapSub(w1.y, w0.y)));
      const float slope0 = e0->PointSlope(d0, c.point0) + c.slopeOffset0;
      const float slope1 = c.slopeOffset1 - e1->PointSlope(d1, c.point1);
      CubicSegment::SetHermite(c.height, z0, z1, RoundToInt(len * slope0), RoundToInt(len * slope1));
    }
  }
  // Levels: one segment per segment length across (at least one).
  int32_t n = 1;
  if (segmentLength > 0.0f && std::isfinite(segmentLength)) {
    const float across = static_cast<float>(averageWidth) / 65536.0f / segmentLength;
    // A width of 12 m with 5 m segments gives 2.4, rounded to 2. The limit is tested as a float,
    // before rounding could overflow on a tiny segment length.
    n = across >= static_cast<float>(kMaxSegments) ? kMaxSegments : std::max(1, RoundToInt(across));
  }
  for (ModelLevel& level : levels) level = ModelLevel{};
  distanceLevels = 0;
  levels[0].segments = static_cast<uint16_t>(n);
  levels[0].flagWord = 1;
  levelCount = 1;
  constexpr int32_t kMetre = 65536;
  // 12 segments give levels of 12, 6 and 3, for up to 64, 256 and 16384 m. 5 segments skip the
  // middle level and give 5 and 1, and 2 or fewer keep a single level.
  if (n > 2) {
    levels[0].farDistance = 64 * kMetre;
    if (n / 2 > 2) {
      levels[levelCount].segments = static_cast<uint16_t>(n / 2);
      levels[levelCount++].farDistance = 256 * kMetre;
    }
    levels[levelCount].segments = static_cast<uint16_t>(std::max((n / 2) / 2, 1));
    levels[levelCount++].farDistance = 16384 * kMetre;
  } else {
    levels[0].farDistance = 16384 * kMetre;
  }
  // Bounds and radius from the surface points.
  BuildLod(0, 3);
  // Must follow the pass with mode 3, which sets the centre that the radius is measured from.
  BuildLod(0, 4);
}

// Gives one point per cross-section. The first and last rows take the strips' own points instead
// of evaluating the cubics, so the surface meets its edges without rounding gaps.
void CurveObject::RowPoints(int32_t row, int32_t segments, std::vector<FixedVec3>& out) const {
  out.resize(curves.size());
  if (!edge[0] || !edge[1] || segments < 1) return;
  for (size_t i = 0; i < curves.size(); ++i) {
    const CurveRecord& c = curves[i];
    if (row <= 0 || (c.flags & 2)) {
      edge[0]->PointWorld(edgeDirection[0], c.point0, out[i]);
    } else if (row >= segments) {
      edge[1]->PointWorld(edgeDirection[1], c.point1, out[i]);
    } else {
      // Equal steps from A to B and from span0 to span1.
      const FixedVec3 C = {WrapAdd(cornerA.x, WrapSub(cornerB.x, cornerA.x) / segments * row),
                           WrapAdd(cornerA.y, WrapSub(cornerB.y, cornerA.y) / segments * row), 0};
      // Dividing before multiplying keeps the product within 32 bits and makes the steps equal:
      // 100 units over 3 segments step by 33, so row 2 is at 66.
      const FixedVec3 span = {WrapAdd(span0.x, WrapSub(span1.x, span0.x) / segments * row),
                              WrapAdd(span0.y, WrapSub(span1.y, span0.y) / segments * row), 0};
      const int32_t s = static_cast<int32_t>(static_cast<int64_t>(row) * kOne / segments);
      // The plan cubic gives the parameter along the span, not a coordinate; height has its own
      // cubic over the same s.
      const int32_t t = CubicSegment::Evaluate(c.plan, s);
      out[i] = {WrapAdd(C.x, FixedMul(span.x, t)), WrapAdd(C.y, FixedMul(span.y, t)), CubicSegment::Evaluate(c.height, s)};
    }
  }
}

void CurveObject::BuildLod(int32_t level, int32_t mode) {
  if (mode >= 0 && mode <= 2) return BuildDrawnLevel(level);
  if (mode != 3 && mode != 4) return;
  if (level < 0 || level >= levelCount || curves.empty()) return;
  const int32_t segments = levels[level].segments;
  std::vector<FixedVec3> row;
  int64_t best = 0;
  bool first = true;
  // Runs up to and including `segments`, because n segments have n + 1 rows and the last one is
  // edge 1.
  for (int32_t r = 0; r <= segments; ++r) {
    RowPoints(r, segments, row);
    for (const FixedVec3& p : row) {
      if (mode == 3) {
        // The first point replaces the old bounds, so nothing from an earlier shape remains.
        if (first) {
          minX = maxX = p.x;
          minY = maxY = p.y;
          lowestZ = highestZ = p.z;
          first = false;
        }
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        lowestZ = std::min(lowestZ, p.z);
        highestZ = std::max(highestZ, p.z);
      } else {
        best = std::max<int64_t>(best, IntHypot3(WrapSub(p.x, centre[0]), WrapSub(p.y, centre[1]), WrapSub(p.z, centre[2])));
      }
    }
  }
  if (mode == 3) {
    centre[0] = static_cast<int32_t>((static_cast<int64_t>(minX) + maxX) / 2);
    centre[1] = static_cast<int32_t>((static_cast<int64_t>(minY) + maxY) / 2);
    centre[2] = static_cast<int32_t>((static_cast<int64_t>(lowestZ) + highestZ) / 2);
  } else {
    radius = Clamp32(best);
  }
}

// Returns 1 when the point is no more than `margin` outside either edge line. Edge 0's direction
// is reversed so that positive means outside for both. Nothing limits the point along the edges.
int32_t CurveObject::Query(int32_t px, int32_t py, int32_t margin) {
  const FixedVec3 back0 = {-dir0.x, -dir0.y, 0};
  return SideOfLine(px, py, cornerB, dir1Reversed) <= margin && SideOfLine(px, py, cornerA, back0) <= margin;
}

// Tests the segment from p back to p - v, where hit.t is the 16.16 fraction of v. The caller must
// set hit.t beforehand, since a crossing replaces the hit only if its fraction is larger. On a
// return of 0 the hit is unchanged.
int32_t CurveObject::Intersect(const FixedVec3& p, const FixedVec3& v, ContactHit& hit, uint32_t* surfaceWord,
                               int32_t* weight, int32_t* bump) {
  // The cheap side test against both edge lines.
  const FixedVec3 back0 = {-dir0.x, -dir0.y, 0};
  if (curves.empty() || curves.size() > static_cast<size_t>(kMaxCurveCount) || !edge[0] || !edge[1]) return 0;
  // 656 is about 1 cm in 16.16, the tolerance outside either edge line.
  if (SideOfLine(p.x, p.y, cornerB, dir1Reversed) >= 656 || SideOfLine(p.x, p.y, cornerA, back0) >= 656) return 0;
  // The across parameter s of the point.
  constexpr float f = 1.0f / 65536.0f;
  const FixedVec3 e = {WrapSub(cornerB.x, cornerA.x), WrapSub(cornerB.y, cornerA.y), 0};
  const FixedVec3 d = {WrapSub(span1.x, span0.x), WrapSub(span1.y, span0.y), 0};
  const float ex = static_cast<float>(e.x) * f, ey = static_cast<float>(e.y) * f;
  const float dx = static_cast<float>(d.x) * f, dy = static_cast<float>(d.y) * f;
  const float s0x = static_cast<float>(span0.x) * f, s0y = static_cast<float>(span0.y) * f;
  const float qx = static_cast<float>(WrapSub(p.x, cornerA.x)) * f, qy = static_cast<float>(WrapSub(p.y, cornerA.y)) * f;
  auto cross = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
  // The point lies on the span at s when q - e s is parallel to span0 + d s. Setting that cross
  // product to 0 gives alpha s^2 + beta s + gamma = 0.
  const float alpha = cross(ex, ey, dx, dy);
  const float beta = cross(ex, ey, s0x, s0y) + cross(dx, dy, qx, qy);
  const float gamma = cross(s0x, s0y, qx, qy);
  float sF;
  // With equal spans d is 0, so alpha vanishes and the equation becomes linear; dividing by 2
  // alpha would fail there.
  if (std::fabs(alpha) >= 0.001f) {
    const float delta = beta * beta - 4.0f * alpha * gamma;
    if (delta < 0.001f) return 0;
    sF = -(beta + std::sqrt(delta)) / (2.0f * alpha);
  } else {
    if (std::fabs(beta) < 0.001f) return 0;
    sF = -gamma / beta;
  }
  const int32_t s = FloatToFixed(sF);
  if (s == INT32_MIN) return 0;
  // The cross-sections of the solid bands at s.
  int32_t T[kMaxCurveCount], Z[kMaxCurveCount];
  bool used[kMaxCurveCount] = {};
  bool anySolid = false;
  for (const BandRecord& b : bands) {
    if (!b.solid || b.first >= curves.size() || b.second >= curves.size()) continue;
    // T and Z are filled just for the cross-sections marked here, so the band loop below must skip
    // bands by the same conditions.
    used[b.first] = used[b.second] = anySolid = true;
  }
  if (!anySolid) return 0;
  int32_t tmin = INT32_MAX, tmax = INT32_MIN;
  for (size_t i = 0; i < curves.size() && i < static_cast<size_t>(kMaxCurveCount); ++i) {
    if (!used[i]) continue;
    T[i] = CubicSegment::Evaluate(curves[i].plan, s);
    Z[i] = CubicSegment::Evaluate(curves[i].height, s);
    tmin = std::min(tmin, T[i]);
    tmax = std::max(tmax, T[i]);
  }
  // The along parameter t and the local span.
  const float sr = static_cast<float>(s) * f;
  // Divides by the larger component of span0, because the smaller one can be near 0 for a span
  // along an axis.
  const bool onX = std::fabs(s0x) >= std::fabs(s0y);
  const float divisor = onX ? s0x + sr * dx : s0y + sr * dy;
  if (std::fabs(divisor) < 0.001f) return 0;
  const int32_t t = FloatToFixed(((onX ? qx - sr * ex : qy - sr * ey)) / divisor);
  if (t == INT32_MIN) return 0;
  const FixedVec3 L = {WrapAdd(span0.x, FixedMul(d.x, s)), WrapAdd(span0.y, FixedMul(d.y, s)), 0};
  if (averageWidth <= 0) return 0;
  const int64_t k = Sat64(Quotient(static_cast<Wide>(L.x) * e.y - static_cast<Wide>(L.y) * e.x, averageWidth));
  if (k >= 256) {
    // Allows about 1 m beyond the outermost cross-sections: a 32 m span at right angles to the
    // crossing direction gives k = 32 * 65536 and a reach of 2048, which is 1/32 of the span.
    const int64_t reach = (int64_t{1} << 32) / k;
    if (t < tmin - reach || t > tmax + reach) return 0;
  }
  const int32_t Lm = IntHypot2(L.x, L.y);
  if (Lm <= 255) return 0;
  const float lhx = static_cast<float>(L.x) / static_cast<float>(Lm), lhy = static_cast<float>(L.y) / static_cast<float>(Lm);
  // The height the bands are measured from.
  const bool wheel = surfaceWord && weight && bump;
  const int64_t base = static_cast<int64_t>(p.z) - (wheel ? static_cast<int64_t>(*bump) : 0);
  // Every solid band.
  const int32_t vAlong = RoundToInt(static_cast<float>(v.x) * lhx + static_cast<float>(v.y) * lhy);
  const BandRecord* hitBand = nullptr;
  for (const BandRecord& b : bands) {
    if (!b.solid || b.first >= curves.size() || b.second >= curves.size()) continue;
    const int64_t Ta = T[b.first], Za = Z[b.first];
    const int64_t dt = static_cast<int64_t>(T[b.second]) - Ta, dz = static_cast<int64_t>(Z[b.second]) - Za;
    const int64_t dzs = dz * kOne / Lm;
    const int64_t m = std::max(std::llabs(dt), std::llabs(dzs));
    if (m == 0) continue;
    // The band's normal in the plane of along and height, scaled so that its larger component is
    // 1: dt = 0.1 and a scaled dz of 0.02 give nt = 1 and nz = -0.2. Its sign follows the order of
    // first and second, so the band has one solid side.
    const int64_t nt = dt * kOne / m, nz = -dzs * kOne / m;
    const int64_t along = Sat64((static_cast<Wide>(t - Ta) * Lm) >> 16);  // metres from cross-section a, 16.16
    const int64_t h = Sat64(((static_cast<Wide>(base - Za) * nt) >> 16) + ((static_cast<Wide>(along) * nz) >> 16));
    if (h >= 0) continue;
    const int64_t approach = ((static_cast<int64_t>(vAlong) * nz) >> 16) + ((static_cast<int64_t>(v.z) * nt) >> 16);
    // The start must be behind the band, and going back along v must bring it out in front. -256
    // drops motion almost parallel to the band.
    if (!(approach < -256 && approach < h)) continue;
    // approach < h < 0 puts the crossing within the ray (0 <= frac < 1): a
    // crossing no farther than the hit already found is known by a product.
    const Wide hOne = static_cast<Wide>(h) * kOne;
    if (hOne > (static_cast<Wide>(hit.t) + 1) * approach) continue;
    // A depth h of -0.25 m with an approach of -1 m crosses at 16384, a quarter of the way back.
    const int64_t frac = Sat64(Quotient(hOne, approach));
    if (frac <= hit.t || frac > kOne) continue;
    const int64_t dtL = Sat64((static_cast<Wide>(dt) * Lm) >> 16);
    const int64_t w = std::max(std::llabs(dtL), std::llabs(dz));
    if (w <= 255) continue;
    const int64_t ca = Sat64(static_cast<Wide>(along) - ((static_cast<int64_t>(vAlong) * frac) >> 16));
    const int64_t cz = (base - Za) - ((static_cast<int64_t>(v.z) * frac) >> 16);
    const int64_t pos = Sat64(Quotient(static_cast<Wide>(ca) * dtL + static_cast<Wide>(cz) * dz, w));
    // pos and l share the divisor w, so pos / l is the place within the band from 0 to 1. For dtL
    // = 3 m and dz = 4 m, w is 4 m and l is 25 / 4 = 6.25 m.
    const int64_t l = Sat64(Quotient(static_cast<Wide>(dz) * dz + static_cast<Wide>(dtL) * dtL, w));
    // About 2 mm of slack at both ends lets neighbouring bands overlap instead of leaving a gap.
    if (!(pos > -129 && l > 255 && pos <= l + 128)) continue;
    // The normal from the blended cross-section at the crossing.
    const float r = static_cast<float>(pos) / static_cast<float>(l);
    const CubicF plan = CubicF::Blend(curves[b.first].plan, curves[b.second].plan, r);
    const CubicF height = CubicF::Blend(curves[b.first].height, curves[b.second].height, r);
    const float Ts = plan.Value(sr), Tp = plan.Slope(sr);
    // The derivative of the surface point by s. Its cross product with the band's own direction
    // gives the normal.
    const float px = ex + s0x * Tp + dx * (Ts + sr * Tp), py = ey + s0y * Tp + dy * (Ts + sr * Tp);
    const float pz = height.Slope(sr);
    const float bl = static_cast<float>(dtL) * f, bz = static_cast<float>(dz) * f;
    const float bx = bl * lhx, by = bl * lhy;
    Vec3 n = {by * pz - bz * py, bz * px - bx * pz, bx * py - by * px};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 0.0f) || !std::isfinite(len)) continue;
    n = {n.x / len, n.y / len, n.z / len};
    const int32_t t32 = static_cast<int32_t>(frac);
    // Stored at once, so that later bands have to beat this fraction.
    hit.t = t32;
    hit.point = {WrapSub(p.x, FixedMul(v.x, t32)), WrapSub(p.y, FixedMul(v.y, t32)), WrapSub(p.z, FixedMul(v.z, t32))};
    hit.normal = n;
    hit.surface = surfaceTable && b.surfaceIndex < surfaceTable->size() ? &(*surfaceTable)[b.surfaceIndex] : nullptr;
    hit.body = nullptr;
    hit.extra = checkpoint != 0 && (checkpointMask & gCheckpointQueryMask) ? checkpoint : 0;
    hitBand = &b;
  }
  if (!hitBand) return 0;
  // The wheels' bump state.
  const WorldSurface* surface = static_cast<const WorldSurface*>(hit.surface);
  if (wheel && surface) {
    const int32_t kind = surface->BumpKind(), amplitude = surface->BumpAmplitude();
    // The cap keeps the shifts below within 32 bits.
    const int32_t shift = std::min<int32_t>(surface->BumpShift(), 30);
    int32_t value = 0;
    if (kind == 1 || kind == 2) {
      // A whole number of waves fits across the average width: 10 m with a shift of 16 gives 10
      // waves with a period of 6553.
      const int64_t n = std::max<int64_t>(((int64_t{1} << shift) / 2 + averageWidth) >> shift, 1);
      const int64_t period = kOne / n;
      int64_t phase = period > 0 ? (static_cast<int64_t>(s) * kOne / period) % kOne : 0;
      // s can be slightly negative outside edge 0, and the remainder then is too.
      if (phase < 0) phase += kOne;
      if (kind == 1) {
        // A triangle wave that peaks in the middle of the period: phase 32768 with amplitude 4
        // gives 256.
        if (phase > 32768) phase = kOne - phase;
        value = static_cast<int32_t>((phase * 128 * amplitude) >> 16);
      } else {
        value = bumpMap ? bumpMap->table[(phase >> 8) & 255] * amplitude : 0;
      }
    } else if (bumpMap) {
      // Here the pattern follows the ground position and repeats every 2^sh units; a shift of 16
      // spreads 256 texels over 1 m. The minimum of 8 keeps sh - 8 from going negative.
      const int32_t sh = std::max(shift, 8);
      const uint32_t mask = (uint32_t{1} << sh) - 1;
      const uint32_t ix = (static_cast<uint32_t>(p.x) & mask) >> (sh - 8);
      const uint32_t iy = (static_cast<uint32_t>(p.y) & mask) >> (sh - 8);
      value = bumpMap->texels[(iy & 255) * 256 + (ix & 255)] * amplitude;
    }
    // On the same surface the old bump fades towards the new value by the weight: 100 towards 20
    // at weight 0.5 gives 60. A change of surface resets the weight to 1 and keeps the old bump,
    // so the height does not jump.
    if (*surfaceWord == surface->spare) {
      *bump = *weight == 0 ? value : WrapAdd(FixedMul(WrapSub(*bump, value), *weight), value);
    } else {
      *weight = kOne;
      *surfaceWord = surface->spare;
    }
  }
  return 1;
}
