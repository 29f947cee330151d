// Profile strips as the edges of the curved driving surfaces: the joined
// strip's points, the pinned end points and the point accessors.
#include <algorithm>
#include <cmath>

#include "base/simmath.h"
#include "vehicle/bodymath.h"
#include "world/worldobject.h"

using bodymath::WrapAdd;
using bodymath::WrapSub;

namespace {

// Index of the i-th point in the given direction; -1 outside the list.
int32_t Index(const StripObject& s, uint32_t direction, int32_t i) {
  const int32_t n = s.PointCount();
  if (i < 0 || i >= n) return -1;
  return direction == 1 ? i : n - 1 - i;
}

// (cos, sin) of a heading as 16.16.
void Heading(float heading, int32_t& c, int32_t& s) {
  c = FloatToFixed(sim::Cos(heading));
  s = FloatToFixed(sim::Sin(heading));
}

// A point of a plain strip in the world: its along value on the line.
FixedVec3 OnLine(const StripObject& s, const StripPointRecord& p) {
  int32_t c, n;
  Heading(s.heading, c, n);
  return {WrapAdd(s.x, FixedMul(c, p.along)), WrapAdd(s.y, FixedMul(n, p.along)), p.height};
}

}  // namespace

int32_t StripObject::PointHeight(uint32_t direction, int32_t i) const {
  const int32_t k = Index(*this, direction, i);
  return k < 0 ? 0 : points[static_cast<size_t>(k)].height;
}

int32_t StripObject::PointAlong(uint32_t direction, int32_t i) const {
  const int32_t k = Index(*this, direction, i);
  if (k < 0) return 0;
  const int32_t a = points[static_cast<size_t>(k)].along;
  return direction == 1 ? a : WrapSub(0, a);
}

float StripObject::PointSlope(uint32_t direction, int32_t i) const {
  const int32_t k = Index(*this, direction, i);
  if (k < 0) return 0.0f;
  const float v = points[static_cast<size_t>(k)].slope;
  return direction == 1 ? v : -v;
}

float StripObject::PointAngle(uint32_t direction, int32_t i) const {
  const int32_t k = Index(*this, direction, i);
  return k < 0 ? 0.0f : points[static_cast<size_t>(k)].planAngle;
}

uint8_t StripObject::PointId(uint32_t direction, int32_t i) const {
  const int32_t k = Index(*this, direction, i);
  return k < 0 ? 0 : points[static_cast<size_t>(k)].id;
}

void StripObject::PointWorld(uint32_t direction, int32_t i, FixedVec3& out) const {
  const int32_t k = Index(*this, direction, i);
  if (k < 0) {
    out = {x, y, 0};
    return;
  }
  if (IsJoined() && source[0] && source[1]) {
    // The k-th point taken from the sources, first source first.
    int32_t left = k;
    for (int side = 0; side < 2; ++side) {
      const StripObject& src = *source[side];
      for (const StripPointRecord& p : src.points) {
        if (p.id != joinId[side]) continue;
        if (left-- == 0) {
          out = OnLine(src, p);
          return;
        }
      }
    }
  }
  out = OnLine(*this, points[static_cast<size_t>(k)]);
}

void StripObject::Prepare() {
  if (IsJoined() && source[0] && source[1]) {
    // The points of both sources that carry the join ids, in order, as long
    // as this strip's own list has room; the strip spans from the last one
    // of the first source to the last one of the second.
    FixedVec3 last[2];
    int32_t taken[2] = {0, 0};
    size_t next = 0;
    for (int side = 0; side < 2; ++side) {
      for (const StripPointRecord& p : source[side]->points) {
        if (p.id != joinId[side]) continue;
        last[side] = OnLine(*source[side], p);
        ++taken[side];
      }
    }
    if (taken[0] > 0 && taken[1] > 0) {
      x = static_cast<int32_t>((static_cast<int64_t>(last[0].x) + last[1].x) / 2);
      y = static_cast<int32_t>((static_cast<int64_t>(last[0].y) + last[1].y) / 2);
      const int32_t dx = WrapSub(last[1].x, last[0].x), dy = WrapSub(last[1].y, last[0].y);
      heading = sim::Atan2(static_cast<float>(dy), static_cast<float>(dx));
      const int32_t half = IntHypot2(dx, dy) / 2;
      for (int side = 0; side < 2; ++side) {
        for (const StripPointRecord& p : source[side]->points) {
          if (p.id != joinId[side] || next >= points.size()) continue;
          StripPointRecord& own = points[next++];
          own.height = p.height;
          own.along = side == 0 ? WrapSub(0, half) : half;
          own.id = p.id;
        }
      }
    }
  }
  minX = maxX = x;
  minY = maxY = y;
  radius = 0;
  int32_t lo = 0, hi = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0 || points[i].along < lo) lo = points[i].along;
    if (i == 0 || points[i].along > hi) hi = points[i].along;
  }
  for (StripPointRecord& p : points) {
    if (p.id == 1) p.along = lo;
    if (p.id == 2) p.along = hi;
  }
  flags &= 0x1F;
  if (triangles.empty()) {
    centre[0] = x;
    centre[1] = y;
    centre[2] = 0;
    return;
  }
  int32_t aLo = 0, aHi = 0, hLo = 0, hHi = 0;
  bool first = true;
  for (size_t t = 0; t + 4 <= triangles.size(); t += 4) {
    const StripPointRecord* c[3];
    for (int k = 0; k < 3; ++k) {
      const size_t at = triangles[t + static_cast<size_t>(k)];
      c[k] = at < points.size() ? &points[at] : &points[0];
      if (first || c[k]->along < aLo) aLo = c[k]->along;
      if (first || c[k]->along > aHi) aHi = c[k]->along;
      if (first || c[k]->height < hLo) hLo = c[k]->height;
      if (first || c[k]->height > hHi) hHi = c[k]->height;
      first = false;
    }
    // In metres as floats: the differences of 32-bit values do not fit a
    // 64-bit product.
    auto m = [](int32_t a, int32_t b) { return (static_cast<double>(a) - b) / 65536.0; };
    const double cross = m(c[1]->along, c[0]->along) * m(c[2]->height, c[0]->height) -
                         m(c[1]->height, c[0]->height) * m(c[2]->along, c[0]->along);
    const uint8_t side = cross >= 0 ? 0x80 : 0x40;
    triangles[t + 3] = static_cast<uint8_t>((triangles[t + 3] & 0x3F) | side);
    flags |= side;
  }
  radius = IntHypot2(static_cast<int32_t>((static_cast<int64_t>(aHi) - aLo) / 2),
                     static_cast<int32_t>((static_cast<int64_t>(hHi) - hLo) / 2));
  const int32_t midAlong = static_cast<int32_t>((static_cast<int64_t>(aLo) + aHi) / 2);
  int32_t c, n;
  Heading(heading, c, n);
  centre[0] = WrapAdd(x, FixedMul(c, midAlong));
  centre[1] = WrapAdd(y, FixedMul(n, midAlong));
  centre[2] = static_cast<int32_t>((static_cast<int64_t>(hLo) + hHi) / 2);
}
