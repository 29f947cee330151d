#include "gfx/primitives.h"

#include <cmath>

#include "base/simmath.h"
#include "gfx/batch.h"

OctagonTables gOctagon;

namespace {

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
    const float k = 65536.0f / std::sqrt((2.0f * c) * (2.0f * c) + (s / 2.0f) * (s / 2.0f));
    gOctagon.ellipseFirst[i] = RoundToInt(k * s / 2.0f);
    gOctagon.ellipseSecond[i] = RoundToInt(k * 2.0f * c);
  }
}

void DrawDisc(const FixedVec3& c, int32_t r, uint32_t colour) {
  FixedVec3 d;
  FixedVec3::UnitOrUp(c, d);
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
