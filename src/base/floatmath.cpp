// Float matrices and their conversions to 16.16. All arithmetic is single
// precision, evaluated left to right as written; sines and cosines are the
// simulation's own (base/simmath.h), taken in double and rounded to float.
#include <cmath>

#include "base/fixedmath.h"
#include "base/simmath.h"

void Mat3::Multiply(const Mat3& a, const Mat3& b, Mat3& out) {
  Mat3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  // The product is built in a local matrix, so out may be the same object as a or b.
  out = r;
}

void Mat3::RotationZ(Mat3& mat, float angle) {
  float s, c;
  sim::SinCos(angle, s, c);
  mat = {{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}}};
}

// Equals the x rotation by a times the y rotation by b. Applied to a column vector, it turns about
// y first and then about x.
void Mat3::RotationXY(Mat3& mat, float a, float b) {
  float sa, ca, sb, cb;
  sim::SinCos(a, sa, ca);
  sim::SinCos(b, sb, cb);
  mat = {{{cb, 0.0f, sb}, {sa * sb, ca, -(sa * cb)}, {-(ca * sb), sa, ca * cb}}};
}

// The adjugate divided by the determinant, with c00, c01 and c02 serving both as the determinant's
// cofactors and as the first column of the result. The matrix must be invertible, because the
// determinant is divided by without a test. Writing through r lets out alias mat.
void Mat3::Inverse(Mat3& out, const Mat3& mat) {
  const float(&m)[3][3] = mat.m;
  const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  const float f = 1.0f / det;
  Mat3 r;
  r.m[0][0] = c00 * f;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * f;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * f;
  r.m[1][0] = c01 * f;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * f;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * f;
  r.m[2][0] = c02 * f;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * f;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * f;
  out = r;
}

void Mat3::AxisAngle(Mat3& out, const Vec3& axis, float angle) {
  float s, c;
  sim::SinCos(angle, s, c);
  AxisAngle(out, axis, s, c);
}

// The axis must have unit length, since nothing here normalises it. With axis (0, 0, 1) the terms
// reduce to the matrix of RotationZ.
void Mat3::AxisAngle(Mat3& out, const Vec3& axis, float s, float c) {
  const float x = axis.x, y = axis.y, z = axis.z;
  const float t = 1.0f - c;
  out.m[0][0] = (1.0f - x * x) * c + x * x;
  out.m[1][1] = (1.0f - y * y) * c + y * y;
  out.m[2][2] = (1.0f - z * z) * c + z * z;
  out.m[0][1] = x * y * t - z * s;
  out.m[1][0] = x * y * t + z * s;
  out.m[0][2] = x * z * t + y * s;
  out.m[2][0] = x * z * t - y * s;
  out.m[1][2] = y * z * t - x * s;
  out.m[2][1] = y * z * t + x * s;
}

void Mat3::ToFixed(const Mat3& mat, FixedMat3& out) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out.m[i][j] = FloatToFixed(mat.m[i][j]);
  }
}

// Only the rotated offset goes through float. It is converted to 16.16 and added to base as
// integers, so a large base loses no low bits to float rounding.
void Mat3::TransformToFixed(const Mat3& mat, const Vec3& v, const FixedVec3& base,
                            FixedVec3& out) {
  const float(&m)[3][3] = mat.m;
  const float rx = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
  const float ry = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
  const float rz = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
  // The sum is made in unsigned arithmetic, where overflow wraps; signed overflow would be
  // undefined behaviour.
  const auto add = [](int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
  };
  out = {add(base.x, FloatToFixed(rx)), add(base.y, FloatToFixed(ry)), add(base.z, FloatToFixed(rz))};
}
