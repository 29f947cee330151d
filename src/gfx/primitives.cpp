/*
 * Turns 16.16 points into float vertices of the current 3-D batch and joins them into discs,
 * tubes, triangles and force arrows. InitOctagonTables must run before the first disc or tube,
 * since both take their rim angles from gOctagon. Discs, triangles and tubes join a batch the
 * caller has opened, while DrawForceVector opens and flushes its own and fills it through
 * DrawTriangle3. Vertices go out in camera space, so the tube and the arrow convert their input
 * first.
 */
#include "gfx/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/simmath.h"
#include "gfx/batch.h"
#include "gfx/colour.h"
#include "gfx/transform.h"
#include "gfx/view.h"

OctagonTables gOctagon;

namespace {

// The 64-bit product keeps large factors from overflowing before the shift: 1.5 x 0.5 is 98304 x
// 32768 >> 16 = 49152, or 0.75.
int32_t Mul16(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }

uint16_t Vertex(const FixedVec3& p, uint32_t colour) {
  return GfxVertex3D(static_cast<float>(p.x) / 65536.0f, static_cast<float>(p.y) / 65536.0f,
                     static_cast<float>(p.z) / 65536.0f, 0.0f, 0.0f, colour);
}

}  // namespace

void InitOctagonTables() {
  const float step = 3.14159265358979f / 4.0f;
  float a = 0.0f;
  for (int i = 0; i < 8; ++i) {
    a += step;
    const float s = sim::Sin(a), c = sim::Cos(a);
    gOctagon.sine[i] = RoundToInt(s * 65536.0f);
    gOctagon.cosine[i] = RoundToInt(c * 65536.0f);
    // The normal of an ellipse with half axes 1/2 and 2 runs along (2c, s/2); k scales that to
    // length 65536. At 45 degrees the pair is (1.414, 0.354), which gives ellipseSecond 63579 and
    // ellipseFirst 15895.
    const float k = 65536.0f / std::sqrt((2.0f * c) * (2.0f * c) + (s / 2.0f) * (s / 2.0f));
    gOctagon.ellipseFirst[i] = RoundToInt(k * s / 2.0f);
    gOctagon.ellipseSecond[i] = RoundToInt(k * 2.0f * c);
  }
}

void DrawDisc(const FixedVec3& c, int32_t r, uint32_t colour) {
  FixedVec3 d;
  FixedVec3::UnitOrUp(c, d);
  // This is d crossed with the z axis, so its length is zero when d runs along z.
  FixedVec3 a{d.y, -d.x, 0};
  // A centre straight ahead of the eye has no such cross product: any axis
  // at right angles to the view will do.
  if (!a.Normalize()) a = {65536, 0, 0};
  // b = a x d
  const FixedVec3 b{Mul16(a.y, d.z) - Mul16(a.z, d.y), Mul16(a.z, d.x) - Mul16(a.x, d.z),
                    Mul16(a.x, d.y) - Mul16(a.y, d.x)};
  const uint16_t centre = Vertex(c, colour);
  uint16_t first = Vertex({c.x + Mul16(r, a.x), c.y + Mul16(r, a.y), c.z + Mul16(r, a.z)}, colour);
  uint16_t previous = first;
  // Entries 0 to 6 are 45 to 315 degrees. The rim vertex at 0 degrees is already in first, which
  // closes the fan as the eighth segment.
  for (int i = 0; i < 7; ++i) {
    const int32_t rc = Mul16(r, gOctagon.cosine[i]), rs = Mul16(r, gOctagon.sine[i]);
    const FixedVec3 p{c.x + Mul16(rc, a.x) + Mul16(rs, b.x), c.y + Mul16(rc, a.y) + Mul16(rs, b.y),
                      c.z + Mul16(rc, a.z) + Mul16(rs, b.z)};
    const uint16_t v = Vertex(p, colour);
    GfxTriangle(centre, previous, v);
    previous = v;
  }
  GfxTriangle(centre, previous, first);
}

void DrawTriangle3(const FixedVec3& a, const FixedVec3& b, const FixedVec3& c, uint32_t colour) {
  const uint16_t va = Vertex(a, colour), vb = Vertex(b, colour), vc = Vertex(c, colour);
  GfxTriangle(vc, vb, va);
}

namespace {

FixedVec3 Cross(const FixedVec3& a, const FixedVec3& b) {
  return {Mul16(a.y, b.z) - Mul16(a.z, b.y), Mul16(a.z, b.x) - Mul16(a.x, b.z), Mul16(a.x, b.y) - Mul16(a.y, b.x)};
}
FixedVec3 Scaled(const FixedVec3& v, int32_t s) { return {Mul16(v.x, s), Mul16(v.y, s), Mul16(v.z, s)}; }
FixedVec3 Sum(const FixedVec3& a, const FixedVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

void DrawLitCylinder(const FixedFrame& frameIn, const FixedVec3& from, const FixedVec3& to, float radius,
                     int flattened, int eightSides) {
  FixedFrame frame = frameIn;
  // Orthographic views: inside their depth range.
  if (gOrthoSize != 0) frame.t.z += 65536000;
  FixedVec3 t{to.x - from.x, to.y - from.y, to.z - from.z};
  if (!t.Normalize()) return;
  // The helper axis must not be near parallel to t, or the cross product would almost vanish. Up
  // to about 0.708 of t along z the z axis serves, beyond that the y axis.
  const FixedVec3 h = std::abs(t.z) < 46431 ? FixedVec3{0, 0, 65536} : FixedVec3{0, 65536, 0};
  FixedVec3 u = Cross(t, h);
  if (!u.Normalize()) return;
  const FixedVec3 w = Cross(t, u);
  const int32_t R = RoundToInt(radius * 65536.0f);
  FixedVec3 P, Q;
  if (!flattened) {
    P = Scaled(w, R);
    Q = Scaled(u, R);
  } else {
    P = Scaled(w, RoundToInt(static_cast<float>(R) / 2.0f));
    Q = Scaled(u, RoundToInt(2.0f * static_cast<float>(R)));
    // Q.y is the divisor below. A flattened tube running mainly along z has taken the y axis as
    // helper, so its Q.y is 0 and nothing is drawn.
    if (std::abs(Q.y) < 256) return;
    const int64_t qx2 = static_cast<int64_t>(Q.x) * Q.x;
    // Slides the wide axis onto y while keeping its extent across the tube: Q = (0.3, 0.4) becomes
    // y = 0.4 + 0.09 / 0.4 = 0.625, whose share along the old direction is still 0.5.
    Q = {0, static_cast<int32_t>(Q.y + qx2 / Q.y), 0};
  }
  // The side vertices at one angle (cosine, sine; normal components).
  auto pair = [&](int32_t c, int32_t s, int32_t nw, int32_t nu, uint16_t* a, uint16_t* b) {
    const FixedVec3 offset = Sum(Scaled(P, c), Scaled(Q, s));
    const FixedVec3 normal = Sum(Scaled(w, nw), Scaled(u, nu));
    FixedVec3 n;
    FixedMat3::Transform(frame.m, normal, n);
    // Both ends share one normal and so one colour; the highlight varies around the tube but not
    // along it.
    const uint32_t colour = SpecularColour(n);
    FixedVec3 pa, pb;
    FixedFrame::TransformPoint(frame, Sum(from, offset), pa);
    FixedFrame::TransformPoint(frame, Sum(to, offset), pb);
    *a = Vertex(pa, colour);
    *b = Vertex(pb, colour);
  };
  auto normalAt = [&](int i, int32_t* nw, int32_t* nu) {
    if (flattened) {
      *nw = gOctagon.ellipseSecond[i];
      *nu = gOctagon.ellipseFirst[i];
    } else {
      *nw = gOctagon.cosine[i];
      *nu = gOctagon.sine[i];
    }
  };
  uint16_t firstA, firstB, prevA, prevB;
  int32_t nw, nu;
  if (eightSides) {
    pair(65536, 0, 65536, 0, &firstA, &firstB);
  } else {
    // Four sides start at 315 degrees and go on to 45, 135 and 225, so the flat sides, not the
    // corners, face along P and Q.
    normalAt(6, &nw, &nu);
    pair(gOctagon.cosine[6], gOctagon.sine[6], nw, nu, &firstA, &firstB);
  }
  prevA = firstA, prevB = firstB;
  const int eight[7] = {0, 1, 2, 3, 4, 5, 6}, four[3] = {0, 2, 4};
  const int* steps = eightSides ? eight : four;
  const int count = eightSides ? 7 : 3;
  for (int k = 0; k < count; ++k) {
    const int i = steps[k];
    normalAt(i, &nw, &nu);
    uint16_t a, b;
    pair(gOctagon.cosine[i], gOctagon.sine[i], nw, nu, &a, &b);
    GfxQuad(prevA, a, b, prevB);
    prevA = a, prevB = b;
  }
  GfxQuad(prevA, firstA, firstB, prevB);
}

void DrawForceVector(const FixedFrame& frame, const FixedVec3& point, const Vec3& force, float divisor,
                     uint32_t colourA, uint32_t colourB) {
  if (!(divisor != 0.0f) || !std::isfinite(divisor)) return;
  // A force of 3000 with divisor 1000 gives 196608, or 3 metres. The clamp keeps the value within
  // 32 bits, and a component that is not finite counts as 0.
  auto component = [divisor](float f) {
    const float v = f * 65536.0f / divisor;
    return std::isfinite(v) ? RoundToInt(std::clamp(v, -1.0e9f, 1.0e9f)) : 0;
  };
  const FixedVec3 v{component(force.x), component(force.y), component(force.z)};
  const View& view = *gCurrentView;
  FixedVec3 p;
  FixedMat3::Transform(gCameraFrame.m, {point.x - view.position.x, point.y - view.position.y, point.z - view.position.z},
                       p);
  // Only the rotation of the frame is used, and it must lead to camera space, because the result
  // is added to p.
  auto base = [&](const FixedVec3& local) {
    FixedVec3 r;
    FixedMat3::Transform(frame.m, local, r);
    return Sum(p, r);
  };
  constexpr int32_t kHalf = 4096;  // 1/16 m
  GfxSetViewMatrix(nullptr);
  GfxBegin3D(nullptr);
  const uint32_t a = RgbToArgb(colourA), b = RgbToArgb(colourB);
  FixedVec3 x1 = base({v.x, kHalf, 0}), x2 = base({v.x, -kHalf, 0});
  // A negative component mirrors the triangle and so reverses its winding; the swap keeps the x
  // and y triangles facing the same side.
  if (v.x < 0) std::swap(x1, x2);
  DrawTriangle3(p, x1, x2, a);
  FixedVec3 y1 = base({-kHalf, v.y, 0}), y2 = base({kHalf, v.y, 0});
  if (v.y < 0) std::swap(y1, y2);
  DrawTriangle3(p, y1, y2, a);
  const FixedVec3 z1 = base({-kHalf, 0, v.z}), z2 = base({kHalf, 0, v.z});
  // The z triangle is added in both windings, so its sign needs no swap.
  DrawTriangle3(p, z1, z2, b);
  DrawTriangle3(p, z2, z1, b);
  GfxFlush3D();
  GfxSetViewMatrix(&gViewMatrix);
}

PrimitiveForceVectors& ProgramForceVectors() {
  static PrimitiveForceVectors forceVectors;
  return forceVectors;
}
