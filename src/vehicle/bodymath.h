// Small float and 16.16 helpers of the rigid-body code: vector sums, dot and
// cross products, matrix-vector products and the finiteness tests of the
// body guards.
//
// Every operation is written out in a fixed order of evaluation (single
// precision, left to right, no fused multiply-add), so that the same inputs
// give the same bits in every run and in every copy of the program.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/fixedmath.h"

namespace bodymath {

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// m v
inline Vec3 Mul(const Mat3& m, const Vec3& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
          m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
// m^T v
inline Vec3 MulTransposed(const Mat3& m, const Vec3& v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
          m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

inline Mat3 Identity() { return {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}; }

// 32-bit additions and subtractions of 16.16 values wrap (as the position
// arithmetic of the whole simulation does) instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline FixedVec3 WrapAdd(const FixedVec3& a, const FixedVec3& b) {
  return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z)};
}
inline FixedVec3 WrapSub(const FixedVec3& a, const FixedVec3& b) {
  return {WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z)};
}

// Each component through FloatToFixed (metres -> 16.16).
inline FixedVec3 ToFixed(const Vec3& v) { return {FloatToFixed(v.x), FloatToFixed(v.y), FloatToFixed(v.z)}; }
// A 16.16 offset in metres.
inline Vec3 ToMetres(const FixedVec3& v) {
  return {static_cast<float>(v.x) * FIXED_TO_FLOAT, static_cast<float>(v.y) * FIXED_TO_FLOAT,
          static_cast<float>(v.z) * FIXED_TO_FLOAT};
}

// (a . b) over three 16.16 components: the exact 64-bit sum of the products.
inline int64_t DotWide(const FixedVec3& a, const FixedVec3& b) {
  return static_cast<int64_t>(a.x) * b.x + static_cast<int64_t>(a.y) * b.y +
         static_cast<int64_t>(a.z) * b.z;
}

// True unless the value is infinite or not a number (tested on the bits, so
// that no compiler setting can fold it away).
inline bool IsFinite(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7F800000u) != 0x7F800000u;
}
inline bool IsFinite(const Vec3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
inline bool IsFinite(const Mat3& m) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!IsFinite(m.m[i][j])) return false;
    }
  }
  return true;
}

}  // namespace bodymath
