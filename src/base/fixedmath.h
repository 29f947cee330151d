// Fixed-point (16.16) and float vectors, matrices and frames, the sine and
// cosine tables of 16-bit angles, integer lengths and the conversions between
// the two kinds of number.
//
// Copies of the program compare checksums of simulation state in multiplayer
// sessions and replays re-run the simulation, so every operation here is
// defined to the last bit; change none of the roundings.
//
// Conventions:
// - 16.16: 65536 is one metre (one unit for directions); z is up.
// - Matrices are row major, m[row][column]; a rotation maps v to M v.
// - Every product of two 16.16 values is formed exactly in 64 bits and shifted
//   right arithmetically by 16 (rounding toward minus infinity); a sum of
//   products (a matrix row, a dot product) is added in 64 bits and shifted
//   once for the whole sum. The low 32 bits are kept: a result outside the
//   32-bit range wraps, as do the 32-bit additions and subtractions.
// - Angles for the tables are 16-bit: 65536 steps make one turn; a wider
//   value is reduced to its low 16 bits.
// - Operations with an output record may be given the same record as input and
//   output: every result is formed before anything is written.
// - Everything is free of state except the tables and the shared constants,
//   which are zero until InitTrigTables and InitFixedConstants run in the
//   "tables" start-up step and read-only afterwards (any thread may read them).
#pragma once

#include <cstdint>

#include "base/fixedmath_sim.h"

struct DataFile;  // base/datafile.h
struct Mat3;

// ---------------------------------------------------------------------------
// Rounding. THE one place where a float becomes an integer in the simulation.
//
// RoundToInt rounds a 32-bit float to the nearest integer, ties to even
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Ties to even is the rounding of every
// float -> integer step the simulation's formulas name, and it is the
// hardware's default rounding, so the result equals a plain conversion
// instruction in the default mode; it is computed here without depending on
// the floating-point environment, so no library or driver that changes the
// rounding mode can change a result. A value that is not a number or lies
// outside the 32-bit range gives INT32_MIN (what the conversion instruction
// gives), never undefined behaviour.
//
// The parameter is a float on purpose: a double argument is first rounded to
// a 32-bit float (nearest, ties to even), which is the rounding the formulas
// ask for ("rounded to a 32-bit float and then to the nearest integer").
//
// FloatToFixed is the float -> 16.16 conversion: the value times 65536,
// rounded to a 32-bit float, then RoundToInt. Use it wherever a float becomes
// a 16.16 value; use RoundToInt where a float that is already scaled becomes
// an integer.
// ---------------------------------------------------------------------------
//
// Defined here so that the hot loops inline it: the truncating conversion
// (exact, since the value is in range) leaves a remainder of the same sign in
// (-1, 1), which is exact in double; the step away from zero is taken without
// a branch (a data-dependent branch here mispredicts about half the time).
// No library call is made.
inline int32_t RoundToInt(float value) {
  // Also false for NaN.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  const double d = value;
  const int64_t t = static_cast<int64_t>(d);
  const double r = d - static_cast<double>(t);
  const int64_t odd = t & 1;
  const int64_t up = static_cast<int64_t>(r > 0.5) | (static_cast<int64_t>(r == 0.5) & odd);
  const int64_t down = static_cast<int64_t>(r < -0.5) | (static_cast<int64_t>(r == -0.5) & odd);
  return static_cast<int32_t>(t + up - down);
}
inline int32_t FloatToFixed(float value) { return RoundToInt(value * 65536.0f); }

// (a * b) >> 16 for two 16.16 values: exact 64-bit product, arithmetic shift,
// low 32 bits.
inline int32_t FixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// (a0 b0 + a1 b1 + a2 b2) >> 16: the three exact products added in 64 bits
// (wrapping) and shifted once. This is one matrix row or one dot product.
inline int32_t FixedMulSum3(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t a2,
                            int32_t b2) {
  const uint64_t sum = static_cast<uint64_t>(static_cast<int64_t>(a0) * b0) +
                       static_cast<uint64_t>(static_cast<int64_t>(a1) * b1) +
                       static_cast<uint64_t>(static_cast<int64_t>(a2) * b2);
  return static_cast<int32_t>(static_cast<int64_t>(sum) >> 16);
}

// Rounded length of an integer vector: the squares added exactly, the exact
// square root rounded to a 32-bit float (nearest, ties to even), then
// RoundToInt. IntHypot2(3, 4) = 5, IntHypot3(1, 1, 1) = 2. A length of 2^31 or
// more (32768 m in 16.16) does not fit and gives INT32_MIN.
int32_t IntHypot2(int32_t x, int32_t y);
int32_t IntHypot3(int32_t x, int32_t y, int32_t z);

// ---------------------------------------------------------------------------
// 16.16 vectors
// ---------------------------------------------------------------------------
struct FixedVec3 {
  int32_t x, y, z;

  // Copies the three 32-bit words of src.
  void Assign(const FixedVec3& src) {
    x = src.x;
    y = src.y;
    z = src.z;
  }

  // Scales the vector in place to length 65536: len = IntHypot3, each
  // component = (c * 65536) / len (64-bit dividend, quotient truncated toward
  // zero). Returns 1; returns 0 and leaves the vector unchanged when len is 0.
  int Normalize();

  // out = v scaled to length 65536 as Normalize does; (0, 0, 65536) when the
  // length of v is below 256 (1/256 m).
  static void UnitOrUp(const FixedVec3& v, FixedVec3& out);

  // out = the unit vector (length 65536) along a x b, worked in floats on the
  // raw values; (0, 0, 0) when a x b is (nearly) zero, e.g. for parallel a, b.
  static void UnitCross(const FixedVec3& a, const FixedVec3& b, FixedVec3& out);

  // Distance in metres between two positions; in the x-y plane only.
  static float DistanceMetres(const FixedVec3& a, const FixedVec3& b);
  static float DistanceMetres2D(const FixedVec3& a, const FixedVec3& b);

  // Three DataFile::ReadU32 values x, y, z / three DataFile::WriteU32 values.
  static void Read(FixedVec3& v, DataFile& reader);
  static void Write(const FixedVec3& v, DataFile& writer);
};

// Raises m to the squared length of v in square metres when that is strictly
// larger (bounding radii of meshes).
void KeepMaxSquaredLength(float& m, const FixedVec3& v);

// The unit normal (16.16) of the triangle p0 p1 p2 (right-handed: along
// (p1 - p0) x (p2 - p0)), as a collision triangle stores it: worked in metres
// in floats, scaled to length 65536 and rounded with RoundToInt; (0, 0, 0) in
// practice for a degenerate triangle. CollisionTriangle::Set takes its normal
// from here.
void TriangleUnitNormal(const FixedVec3& p0, const FixedVec3& p1, const FixedVec3& p2,
                        FixedVec3& out);

// One corner of a collision hull: a leading word (the hull builder's bone
// frame index and bookkeeping), then the position in 16.16.
struct CollisionPoint {
  uint32_t head = 0;
  FixedVec3 position{};
};

// The colour entry of an object mesh that a hull triangle refers to; defined
// by the mesh layer.
struct MeshColourEntry;

// One triangle of a collision hull.
struct CollisionTriangle {
  FixedVec3 normal{};  // unit normal, 16.16
  int32_t plane = 0;   // the plane's offset: set by the hull builder, not by Set
  uint16_t flags = 0;
  uint8_t selection = 0;
  uint8_t spare = 0;
  const MeshColourEntry* colour = nullptr;
  const CollisionPoint* corners[3] = {nullptr, nullptr, nullptr};

  // Fills everything but the plane: the unit normal of p0 p1 p2
  // (TriangleUnitNormal of the corners' positions), the flags, the selection
  // value, the spare byte 0, the colour entry and the three corners.
  static void Set(CollisionTriangle& t, const CollisionPoint* p0, const CollisionPoint* p1,
                  const CollisionPoint* p2, const MeshColourEntry* colour, uint16_t flags, uint8_t selection);
};

// ---------------------------------------------------------------------------
// 16.16 matrices
// ---------------------------------------------------------------------------
struct FixedMat3 {
  int32_t m[3][3];  // row major

  // The nine elements in row order.
  static void Set(FixedMat3& mat, int32_t m00, int32_t m01, int32_t m02, int32_t m10,
                  int32_t m11, int32_t m12, int32_t m20, int32_t m21, int32_t m22);
  // The matrix whose columns are a, b, c.
  static void FromColumns(FixedMat3& mat, const FixedVec3& a, const FixedVec3& b,
                          const FixedVec3& c);
  // v on the diagonal, 0 elsewhere.
  static void SetDiagonal(FixedMat3& mat, const FixedVec3& v);

  // out = a b: element (i, j) = (a_i0 b_0j + a_i1 b_1j + a_i2 b_2j) >> 16.
  static void Multiply(const FixedMat3& a, const FixedMat3& b, FixedMat3& out);
  // out = mat v: component i = (m_i0 x + m_i1 y + m_i2 z) >> 16.
  static void Transform(const FixedMat3& mat, const FixedVec3& v, FixedVec3& out);

  // Rotations from the tables (c = gCosTable[angle], s = gSinTable[angle]):
  // X: rows (65536, 0, 0), (0, c, -s), (0, s, c)
  // Y: rows (c, 0, s), (0, 65536, 0), (-s, 0, c)
  // Z: rows (c, -s, 0), (s, c, 0), (0, 0, 65536)
  static void RotationX(FixedMat3& mat, uint32_t angle);
  static void RotationY(FixedMat3& mat, uint32_t angle);
  static void RotationZ(FixedMat3& mat, uint32_t angle);
  // RotationX(a) RotationY(b), built directly: rows (cb, 0, sb),
  // ((sa sb) >> 16, ca, -((sa cb) >> 16)), (-((ca sb) >> 16), sa, (ca cb) >> 16).
  static void RotationXY(FixedMat3& mat, uint32_t a, uint32_t b);
  // RotationZ(a) RotationX(b), through Multiply.
  static void RotationZX(FixedMat3& mat, uint32_t a, uint32_t b);
  // RotationZ(a) (RotationXY(b, c)), through Multiply.
  static void RotationZXY(FixedMat3& mat, uint32_t a, uint32_t b, uint32_t c);

  // Nine DataFile::ReadU32 values in row order.
  static void Read(FixedMat3& mat, DataFile& reader);
  // Each element times 1/65536.
  static void ToFloat(const FixedMat3& mat, Mat3& out);
};

// ---------------------------------------------------------------------------
// 16.16 frames: a point p of the frame is m p + t in the parent.
// ---------------------------------------------------------------------------
struct FixedFrame {
  FixedMat3 m;  // orientation
  FixedVec3 t;  // position of the frame's origin in its parent

  static void Set(FixedFrame& f, const FixedMat3& m, const FixedVec3& t);
  // out.m = a.m b.m; out.t = a.m b.t + a.t (b expressed in a's parent).
  static void Compose(const FixedFrame& a, const FixedFrame& b, FixedFrame& out);
  // out_i = t_i + ((m_i0 p_x + m_i1 p_y + m_i2 p_z) >> 16).
  static void TransformPoint(const FixedFrame& f, const FixedVec3& p, FixedVec3& out);
  // d = p - t (32-bit); out_i = (m_0i d_x + m_1i d_y + m_2i d_z) >> 16.
  static void InverseTransformPoint(const FixedFrame& f, const FixedVec3& p, FixedVec3& out);
  // FixedMat3::Read then FixedVec3::Read.
  static void Read(FixedFrame& f, DataFile& reader);
};

// ---------------------------------------------------------------------------
// Float vectors and matrices (rendering, tyres, sound). Single precision
// throughout; sines and cosines are taken in double and rounded to float.
// ---------------------------------------------------------------------------
struct Vec3 {
  float x, y, z;

  // Copies the three 32-bit words of src.
  void Assign(const Vec3& src) {
    x = src.x;
    y = src.y;
    z = src.z;
  }
};

struct Mat3 {
  float m[3][3];  // row major

  // out = a b, each element the sum of three products added left to right.
  static void Multiply(const Mat3& a, const Mat3& b, Mat3& out);
  // Rows (c, -s, 0), (s, c, 0), (0, 0, 1); angle in radians.
  static void RotationZ(Mat3& mat, float angle);
  // RotationX(a) RotationY(b): rows (cb, 0, sb), (sa sb, ca, -sa cb),
  // (-ca sb, sa, ca cb).
  static void RotationXY(Mat3& mat, float a, float b);
  // The adjugate times f = 1/det (a 32-bit float). A singular matrix is not
  // detected: the result then holds infinities or NaNs.
  static void Inverse(Mat3& out, const Mat3& mat);
  // Right-handed rotation by angle (radians) about the unit axis.
  static void AxisAngle(Mat3& out, const Vec3& axis, float angle);
  // The same from the angle's sine and cosine (sim::SinCos of the angle).
  static void AxisAngle(Mat3& out, const Vec3& axis, float sine, float cosine);
  // Each element through FloatToFixed.
  static void ToFixed(const Mat3& mat, FixedMat3& out);
  // out_i = base_i + FloatToFixed((mat v)_i) (32-bit wrapping addition).
  static void TransformToFixed(const Mat3& mat, const Vec3& v, const FixedVec3& base,
                               FixedVec3& out);
};

// ---------------------------------------------------------------------------
// Tables and shared constants (zero until start-up).
// ---------------------------------------------------------------------------
// Sine and cosine of each 16-bit angle times 65536: gSinTable[16384] = 65536,
// gCosTable[32768] = -65536. Index with (angle & 0xFFFF).
extern int32_t gSinTable[65536];
extern int32_t gCosTable[65536];
// Byte b read as a signed degree value d: {cos(-d deg), sin(-d deg)} in 16.16
// for -90 <= d <= 90, {0, 0} otherwise. [b][0] is the cosine, [b][1] the sine.
extern int32_t gAngleTable[256][2];

extern FixedMat3 gIdentityFixedMat3;  // 65536 on the diagonal
extern FixedVec3 gZeroFixedVec3;      // (0, 0, 0)
extern FixedVec3 gUnitZFixed;         // (0, 0, 65536)
extern FixedFrame gDefaultFrame;      // identity orientation at the origin

// Fills gSinTable, gCosTable and gAngleTable.
void InitTrigTables();
// Builds gIdentityFixedMat3, gZeroFixedVec3, gUnitZFixed and gDefaultFrame.
void InitFixedConstants();
