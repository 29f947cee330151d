// Rounding, integer lengths, 16.16 vectors, matrices and frames.
#include "base/fixedmath.h"

#include <cmath>
#include <cstring>

namespace {

// 32-bit wrapping addition and subtraction (signed overflow would be
// undefined in C++; the arithmetic is defined as modulo 2^32).
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Sign of (m * m - s) for a non-negative m with at most 25 significant bits
// (a midpoint between two neighbouring floats), computed exactly.
int CompareSquare(double m, uint64_t s) {
  int e = 0;
  const double fr = std::frexp(m, &e);  // m = fr * 2^e, 0.5 <= fr < 1
  const uint64_t mant = static_cast<uint64_t>(std::ldexp(fr, 25));
  const int k2 = 2 * (e - 25);  // m^2 = mant^2 * 2^k2
  unsigned __int128 lhs = static_cast<unsigned __int128>(mant) * mant;
  unsigned __int128 rhs = s;
  if (k2 >= 0) {
    lhs <<= k2;
  } else {
    rhs <<= -k2;
  }
  return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

inline uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
inline float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline bool OddMantissa(float f) { return (FloatBits(f) & 1u) != 0; }
// Neighbours of a positive finite float.
inline float NextUp(float f) { return BitsFloat(FloatBits(f) + 1); }
inline float NextDown(float f) { return BitsFloat(FloatBits(f) - 1); }

// The exact square root of s rounded to the nearest float, ties to even. The
// double square root is a first guess; when it lies close to a float rounding
// boundary it is checked (and corrected) against the neighbouring midpoints
// with exact integer arithmetic, so the result does not depend on the
// precision of the guess.
float SqrtToFloat(uint64_t s) {
  if (s == 0) return 0.0f;
  const double r = std::sqrt(static_cast<double>(s));  // relative error below 2^-52
  float f = static_cast<float>(r);
  // The midpoints between f and its neighbours; when r is clearly between
  // them, so is the exact root.
  const double fd = f;
  const double midUp = (fd + static_cast<double>(NextUp(f))) * 0.5;
  const double midDown = (fd + static_cast<double>(NextDown(f))) * 0.5;
  const double margin = r * 0x1p-48;
  if (midUp - r > margin && r - midDown > margin) return f;
  for (;;) {
    const float up = NextUp(f);
    const int hi = CompareSquare((static_cast<double>(f) + static_cast<double>(up)) * 0.5, s);
    if (hi < 0 || (hi == 0 && OddMantissa(f))) {
      f = up;
      continue;
    }
    const float down = NextDown(f);
    const int lo = CompareSquare((static_cast<double>(f) + static_cast<double>(down)) * 0.5, s);
    if (lo > 0 || (lo == 0 && OddMantissa(f))) {
      f = down;
      continue;
    }
    return f;
  }
}

inline uint64_t Square(int32_t v) {
  const int64_t w = v;
  return static_cast<uint64_t>(w * w);
}

}  // namespace

int32_t IntHypot2(int32_t x, int32_t y) { return RoundToInt(SqrtToFloat(Square(x) + Square(y))); }

int32_t IntHypot3(int32_t x, int32_t y, int32_t z) {
  // At most 3 * 2^62: fits an unsigned 64-bit sum.
  return RoundToInt(SqrtToFloat(Square(x) + Square(y) + Square(z)));
}

// ---------------------------------------------------------------------------
// FixedVec3
// ---------------------------------------------------------------------------

int FixedVec3::Normalize() {
  const int32_t len = IntHypot3(x, y, z);
  if (len == 0) return 0;
  x = static_cast<int32_t>(static_cast<int64_t>(x) * 65536 / len);
  y = static_cast<int32_t>(static_cast<int64_t>(y) * 65536 / len);
  z = static_cast<int32_t>(static_cast<int64_t>(z) * 65536 / len);
  return 1;
}

void FixedVec3::UnitOrUp(const FixedVec3& v, FixedVec3& out) {
  const int32_t len = IntHypot3(v.x, v.y, v.z);
  if (len < 256) {
    out = {0, 0, 65536};
    return;
  }
  const FixedVec3 r = {static_cast<int32_t>(static_cast<int64_t>(v.x) * 65536 / len),
                       static_cast<int32_t>(static_cast<int64_t>(v.y) * 65536 / len),
                       static_cast<int32_t>(static_cast<int64_t>(v.z) * 65536 / len)};
  out = r;
}

void FixedVec3::UnitCross(const FixedVec3& a, const FixedVec3& b, FixedVec3& out) {
  // Raw 16.16 values as numbers; b's x and y pass through 32-bit floats.
  const double ax = a.x, ay = a.y, az = a.z;
  const double bx = static_cast<float>(b.x);
  const double by = static_cast<float>(b.y);
  const double bz = b.z;
  const float cx = static_cast<float>(ay * bz - az * by);
  const float cy = static_cast<float>(az * bx - ax * bz);
  const double cz = ax * by - ay * bx;
  const double s = static_cast<double>(cx) * cx + static_cast<double>(cy) * cy + cz * cz;
  if (s <= 0.0001) {
    out = {0, 0, 0};
    return;
  }
  const float k = static_cast<float>(65536.0 / std::sqrt(s));
  const FixedVec3 r = {RoundToInt(static_cast<float>(static_cast<double>(cx) * k)),
                       RoundToInt(static_cast<float>(static_cast<double>(cy) * k)),
                       RoundToInt(static_cast<float>(cz * k))};
  out = r;
}

float FixedVec3::DistanceMetres(const FixedVec3& a, const FixedVec3& b) {
  const float dx = static_cast<float>(WrapSub(a.x, b.x)) * FIXED_TO_FLOAT;
  const float dy = static_cast<float>(WrapSub(a.y, b.y)) * FIXED_TO_FLOAT;
  const float dz = static_cast<float>(WrapSub(a.z, b.z)) * FIXED_TO_FLOAT;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float FixedVec3::DistanceMetres2D(const FixedVec3& a, const FixedVec3& b) {
  const float dx = static_cast<float>(WrapSub(a.x, b.x)) * FIXED_TO_FLOAT;
  const float dy = static_cast<float>(WrapSub(a.y, b.y)) * FIXED_TO_FLOAT;
  return std::sqrt(dx * dx + dy * dy);
}

void KeepMaxSquaredLength(float& m, const FixedVec3& v) {
  const float x = static_cast<float>(v.x) * FIXED_TO_FLOAT;
  const float y = static_cast<float>(v.y) * FIXED_TO_FLOAT;
  const float z = static_cast<float>(v.z) * FIXED_TO_FLOAT;
  const float sum = x * x + y * y + z * z;
  if (sum > m) m = sum;
}

void TriangleUnitNormal(const FixedVec3& p0, const FixedVec3& p1, const FixedVec3& p2,
                        FixedVec3& out) {
  const double toMetres = 1.0 / 65536.0;
  // Edges in metres; e2's x and y pass through 32-bit floats.
  const double e1x = WrapSub(p1.x, p0.x) * toMetres;
  const double e1y = WrapSub(p1.y, p0.y) * toMetres;
  const double e1z = WrapSub(p1.z, p0.z) * toMetres;
  const double e2x = static_cast<float>(WrapSub(p2.x, p0.x) * toMetres);
  const double e2y = static_cast<float>(WrapSub(p2.y, p0.y) * toMetres);
  const double e2z = WrapSub(p2.z, p0.z) * toMetres;
  float nx = static_cast<float>(e1y * e2z - e1z * e2y);
  float ny = static_cast<float>(e1z * e2x - e1x * e2z);
  float nz = static_cast<float>(e1x * e2y - e1y * e2x);
  const double len = std::sqrt(static_cast<double>(nx) * nx + static_cast<double>(ny) * ny +
                               static_cast<double>(nz) * nz);
  if (len > 0.000001) {
    const double k = 65536.0 / len;
    nx = static_cast<float>(nx * k);
    ny = static_cast<float>(ny * k);
    nz = static_cast<float>(nz * k);
  }
  out = {RoundToInt(nx), RoundToInt(ny), RoundToInt(nz)};
}

void CollisionTriangle::Set(CollisionTriangle& t, const CollisionPoint* p0, const CollisionPoint* p1,
                            const CollisionPoint* p2, const MeshColourEntry* colour, uint16_t flags,
                            uint8_t selection) {
  TriangleUnitNormal(p0->position, p1->position, p2->position, t.normal);
  t.flags = flags;
  t.selection = selection;
  t.spare = 0;
  t.colour = colour;
  t.corners[0] = p0;
  t.corners[1] = p1;
  t.corners[2] = p2;
}

// ---------------------------------------------------------------------------
// FixedMat3
// ---------------------------------------------------------------------------

void FixedMat3::Set(FixedMat3& mat, int32_t m00, int32_t m01, int32_t m02, int32_t m10,
                    int32_t m11, int32_t m12, int32_t m20, int32_t m21, int32_t m22) {
  mat = {{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}};
}

void FixedMat3::FromColumns(FixedMat3& mat, const FixedVec3& a, const FixedVec3& b,
                            const FixedVec3& c) {
  Set(mat, a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

void FixedMat3::SetDiagonal(FixedMat3& mat, const FixedVec3& v) {
  Set(mat, v.x, 0, 0, 0, v.y, 0, 0, 0, v.z);
}

void FixedMat3::Multiply(const FixedMat3& a, const FixedMat3& b, FixedMat3& out) {
  FixedMat3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = FixedMulSum3(a.m[i][0], b.m[0][j], a.m[i][1], b.m[1][j], a.m[i][2], b.m[2][j]);
    }
  }
  out = r;
}

void FixedMat3::Transform(const FixedMat3& mat, const FixedVec3& v, FixedVec3& out) {
  const FixedVec3 r = {
      FixedMulSum3(mat.m[0][0], v.x, mat.m[0][1], v.y, mat.m[0][2], v.z),
      FixedMulSum3(mat.m[1][0], v.x, mat.m[1][1], v.y, mat.m[1][2], v.z),
      FixedMulSum3(mat.m[2][0], v.x, mat.m[2][1], v.y, mat.m[2][2], v.z)};
  out = r;
}

void FixedMat3::RotationX(FixedMat3& mat, uint32_t angle) {
  const int32_t c = gCosTable[angle & 0xFFFF], s = gSinTable[angle & 0xFFFF];
  Set(mat, 65536, 0, 0, 0, c, -s, 0, s, c);
}

void FixedMat3::RotationY(FixedMat3& mat, uint32_t angle) {
  const int32_t c = gCosTable[angle & 0xFFFF], s = gSinTable[angle & 0xFFFF];
  Set(mat, c, 0, s, 0, 65536, 0, -s, 0, c);
}

void FixedMat3::RotationZ(FixedMat3& mat, uint32_t angle) {
  const int32_t c = gCosTable[angle & 0xFFFF], s = gSinTable[angle & 0xFFFF];
  Set(mat, c, -s, 0, s, c, 0, 0, 0, 65536);
}

void FixedMat3::RotationXY(FixedMat3& mat, uint32_t a, uint32_t b) {
  const int32_t sa = gSinTable[a & 0xFFFF], ca = gCosTable[a & 0xFFFF];
  const int32_t sb = gSinTable[b & 0xFFFF], cb = gCosTable[b & 0xFFFF];
  // Each product is shifted first and negated after the shift.
  Set(mat, cb, 0, sb, FixedMul(sa, sb), ca, -FixedMul(sa, cb), -FixedMul(ca, sb), sa,
      FixedMul(ca, cb));
}

void FixedMat3::RotationZX(FixedMat3& mat, uint32_t a, uint32_t b) {
  FixedMat3 z, x;
  RotationZ(z, a);
  RotationX(x, b);
  Multiply(z, x, mat);
}

void FixedMat3::RotationZXY(FixedMat3& mat, uint32_t a, uint32_t b, uint32_t c) {
  FixedMat3 xy, z;
  RotationXY(xy, b, c);
  RotationZ(z, a);
  Multiply(z, xy, mat);
}

void FixedMat3::ToFloat(const FixedMat3& mat, Mat3& out) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = static_cast<float>(mat.m[i][j]) * FIXED_TO_FLOAT;
  }
}

// ---------------------------------------------------------------------------
// FixedFrame
// ---------------------------------------------------------------------------

void FixedFrame::Set(FixedFrame& f, const FixedMat3& m, const FixedVec3& t) {
  f.m = m;
  f.t = t;
}

void FixedFrame::Compose(const FixedFrame& a, const FixedFrame& b, FixedFrame& out) {
  FixedFrame r;
  FixedMat3::Multiply(a.m, b.m, r.m);
  TransformPoint(a, b.t, r.t);
  out = r;
}

void FixedFrame::TransformPoint(const FixedFrame& f, const FixedVec3& p, FixedVec3& out) {
  FixedVec3 r;
  FixedMat3::Transform(f.m, p, r);
  out = {WrapAdd(f.t.x, r.x), WrapAdd(f.t.y, r.y), WrapAdd(f.t.z, r.z)};
}

void FixedFrame::InverseTransformPoint(const FixedFrame& f, const FixedVec3& p, FixedVec3& out) {
  const int32_t dx = WrapSub(p.x, f.t.x), dy = WrapSub(p.y, f.t.y), dz = WrapSub(p.z, f.t.z);
  const FixedMat3& m = f.m;
  const FixedVec3 r = {FixedMulSum3(m.m[0][0], dx, m.m[1][0], dy, m.m[2][0], dz),
                       FixedMulSum3(m.m[0][1], dx, m.m[1][1], dy, m.m[2][1], dz),
                       FixedMulSum3(m.m[0][2], dx, m.m[1][2], dy, m.m[2][2], dz)};
  out = r;
}
