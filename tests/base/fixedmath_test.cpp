/*
 * Pins down the 16.16 fixed-point arithmetic, in which 65536 stands for 1.0: rounding, products,
 * sine tables, rotations, lengths, frames, conversion from and to float, and the records in files.
 * Fixed-point results are compared as exact integers, so a change in the order of shifts,
 * roundings or products shows even when it moves a result by one unit. Tests on FixedMathTest use
 * tables and constants that the fixture builds once for the whole suite; the plain tests do not
 * set them up. Several tests pass the same object as input and output, a use the operations have
 * to support.
 */
#include "base/fixedmath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/datafile.h"
#include "support/test_support.h"

namespace {

// The tables and constants are built once, as the "tables" start-up step does.
class FixedMathTest : public ::testing::Test {
 protected:
  // googletest calls this once before the first test of the suite, not before each one. The tests
  // share the results and must not write to them.
  static void SetUpTestSuite() {
    InitTrigTables();
    InitFixedConstants();
  }
};

::testing::AssertionResult VecEq(const FixedVec3& v, int32_t x, int32_t y, int32_t z) {
  // Returns an AssertionResult instead of a bool, so a failure prints both vectors at the line
  // that called it.
  if (v.x == x && v.y == y && v.z == z) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") != ("
                                       << x << ", " << y << ", " << z << ")";
}

// Integers have one representation per value, so comparing the bytes compares the nine entries
// exactly, without tolerance.
bool MatEq(const FixedMat3& a, const FixedMat3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// FNV-1a over the little-endian bytes of each entry.
uint64_t Fnv1a(const int32_t* v, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    // The entry is taken apart by shifts on an unsigned copy, low byte first, so the checksum does
    // not depend on the byte order of the host, and negative entries shift without sign bits.
    const uint32_t u = static_cast<uint32_t>(v[i]);
    for (int b = 0; b < 4; ++b) {
      h ^= (u >> (8 * b)) & 0xFF;
      // Multiplies after the exclusive or, which is the order that makes this FNV-1a; the unsigned
      // product wraps at 64 bits as the hash requires.
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// --- Rounding -----------------------------------------------------------------

TEST(FixedMathRounding, RoundToIntTiesToEvenAndOutOfRange) {
  struct Case {
    float in;
    int32_t out;
  };
  // Ties go to the even neighbour, 2.5 to 2 and 3.5 to 4, while values a hair beside a tie round
  // normally. NaN, infinities and values outside 32 bits give INT32_MIN, which is also the correct
  // result for -2147483648.0f, so that result alone does not prove an error.
  const Case cases[] = {
      {0.5f, 0},           {1.5f, 2},          {2.5f, 2},           {3.5f, 4},
      {-0.5f, 0},          {-1.5f, -2},        {-2.5f, -2},         {0.49999997f, 0},
      {2.4999998f, 2},     {2.5000002f, 3},    {-2.5000002f, -3},   {7.0f, 7},
      {-7.0f, -7},         {-2147483648.0f, INT32_MIN},             {2147483520.0f, 2147483520},
      {2147483648.0f, INT32_MIN},              {-2147483904.0f, INT32_MIN},
      {kNaN, INT32_MIN},   {kInf, INT32_MIN},  {-kInf, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}

TEST(FixedMathRounding, DoubleArgumentIsRoundedToFloatFirst) {
  // 2.5000000001 is 2.5 as a 32-bit float, which then goes to the even 2;
  // rounding the double directly would give 3.
  EXPECT_EQ(RoundToInt(2.5000000001), 2);
  // As a 32-bit float this is -3.5, a tie that goes to the even -4; rounded as a double it would
  // give -3.
  EXPECT_EQ(RoundToInt(-3.4999999999), -4);
}

TEST(FixedMathRounding, FloatToFixedScalesThenRounds) {
  struct Case {
    float in;
    int32_t out;
  };
  // The scaling comes first: a third is 21845.33 units and gives 21845. The tie rule therefore
  // applies to units of 1/65536, not to whole numbers.
  const Case cases[] = {
      {1.0f, 65536},
      {-1.0f, -65536},
      {0.5f, 32768},
      {1.0f / 3.0f, 21845},
      {0.5f / 65536.0f, 0},  // ties: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
      {1.5f / 65536.0f, 2},
      {2.5f / 65536.0f, 2},
      {-1.5f / 65536.0f, -2},
      {-0.5f / 65536.0f, 0},
      {40000.0f, INT32_MIN},  // 2.6e9 does not fit
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToFixed(c.in), c.out) << c.in;
}

// --- Products -----------------------------------------------------------------

TEST(FixedMathProducts, ShiftIsArithmeticAndOncePerRow) {
  struct Case {
    int32_t a0, b0, a1, b1, a2, b2, out;
  };
  // An arithmetic shift rounds down, so negative products move away from zero. In the last row
  // three products of 2^62 exceed a signed 64-bit sum; wrapped to -2^62 and shifted by 16, they
  // leave zero in the low 32 bits.
  const Case cases[] = {
      {-1, 32768, 0, 0, 0, 0, -1},             // exactly -0.5 units floors to -1
      {1, 32768, 0, 0, 0, 0, 0},
      {1, 32768, 1, 32768, 0, 0, 1},           // one shift for the row, not 0 + 0
      {-1, 32768, -1, 32768, 0, 0, -1},        // not -1 + -1
      {-1, 1, 0, 0, 0, 0, -1},
      {INT32_MAX, INT32_MAX, 0, 0, 0, 0, -65536},  // low 32 bits of 2^46 - 2^16...
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0},  // 64-bit sum wraps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FixedMulSum3(c.a0, c.b0, c.a1, c.b1, c.a2, c.b2), c.out) << c.a0 << " " << c.b0;
  }
  EXPECT_EQ(FixedMul(-1, 32768), -1);
  EXPECT_EQ(FixedMul(-65536, 98304), -98304);
  // 9 units of 2^-32 lie far below one unit of the result, so small factors vanish entirely.
  EXPECT_EQ(FixedMul(3, 3), 0);
}

TEST_F(FixedMathTest, MatrixTransformAndMultiply) {
  FixedMat3 a, b, out;
  FixedMat3::Set(a, 65536, -32768, 100, -1, 2, -3, 40000, -50000, 60000);
  FixedMat3::Set(b, -65536, 1, 0, 32768, -32769, 7, 0, 5, -65536);

  // First entry: row (65536, -32768, 100) times column (-65536, 32768, 0) gives -65536 - 16384 =
  // -81920 after the shift.
  FixedMat3::Multiply(a, b, out);
  FixedMat3 expected;
  FixedMat3::Set(expected, -81920, 16385, -104, 2, -2, 3, -65000, 25005, -60006);
  EXPECT_TRUE(MatEq(out, expected));

  FixedVec3 v;
  // The first row sums to -70000 - 6172.5 - 0.0015 = -76172.5015, and the single shift takes it
  // down to -76173.
  FixedMat3::Transform(a, {-70000, 12345, -1}, v);
  EXPECT_TRUE(VecEq(v, -76173, 1, -52145));

  FixedMat3::Transform(gIdentityFixedMat3, {-70000, 12345, -1}, v);
  EXPECT_TRUE(VecEq(v, -70000, 12345, -1));

  // The same record as input and output gives the same result.
  FixedMat3 same = a;
  // The output is also the left factor, so no entry may be written while it is still needed as
  // input.
  FixedMat3::Multiply(same, b, same);
  EXPECT_TRUE(MatEq(same, expected));
  v = {-70000, 12345, -1};
  FixedMat3::Transform(a, v, v);
  EXPECT_TRUE(VecEq(v, -76173, 1, -52145));
}

TEST_F(FixedMathTest, MatrixBuilders) {
  FixedMat3 m;
  // The arguments become columns, whereas Set takes its nine values row by row; mixing the two up
  // yields the transpose.
  FixedMat3::FromColumns(m, {1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  FixedMat3 expected;
  FixedMat3::Set(expected, 1, 4, 7, 2, 5, 8, 3, 6, 9);
  EXPECT_TRUE(MatEq(m, expected));
  FixedMat3::SetDiagonal(m, {-1, 2, 3});
  FixedMat3::Set(expected, -1, 0, 0, 0, 2, 0, 0, 0, 3);
  EXPECT_TRUE(MatEq(m, expected));

  FixedMat3::Set(expected, 65536, 0, 0, 0, 65536, 0, 0, 0, 65536);
  // These globals hold their values only after InitFixedConstants has run.
  EXPECT_TRUE(MatEq(gIdentityFixedMat3, expected));
  EXPECT_TRUE(MatEq(gDefaultFrame.m, expected));
  EXPECT_TRUE(VecEq(gDefaultFrame.t, 0, 0, 0));
  EXPECT_TRUE(VecEq(gZeroFixedVec3, 0, 0, 0));
  EXPECT_TRUE(VecEq(gUnitZFixed, 0, 0, 65536));
}

// --- Tables -------------------------------------------------------------------

TEST_F(FixedMathTest, SineAndCosineEntries) {
  // A full turn has 65536 steps, so 16384 is a quarter turn. One step gives a sine of 2 pi, or
  // 6.28 units, stored as 6.
  struct Case {
    int angle;
    int32_t sine, cosine;
  };
  // Values from an independent evaluation at 200-bit precision with the same
  // roundings (to a 32-bit float, then to the nearest integer, ties to even).
  const Case cases[] = {
      {0, 0, 65536},          {1, 6, 65536},          {100, 628, 65533},
      {1000, 6274, 65235},    {5000, 30226, 58149},   {8192, 46341, 46341},
      {12345, 60684, 24748},  {16384, 65536, 0},      {20000, 61637, -22268},
      {32768, 0, -65536},     {40000, -41886, -50404}, {49152, -65536, 0},
      {60000, -33173, 56520}, {65535, -6, 65536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gSinTable[c.angle], c.sine) << c.angle;
    EXPECT_EQ(gCosTable[c.angle], c.cosine) << c.angle;
  }
}

TEST_F(FixedMathTest, WholeTableChecksums) {
  // FNV-1a of the little-endian entries, computed independently from exact
  // rational angles and 200-bit sines and cosines. Any change to the tables
  // breaks these.
  EXPECT_EQ(Fnv1a(gSinTable, 65536), 0xac39d8b5ebc3f922ull);
  EXPECT_EQ(Fnv1a(gCosTable, 65536), 0xb44e750ae6171531ull);
  // Hashes the pairs as one run of 512 values, with the cosine before the sine.
  EXPECT_EQ(Fnv1a(&gAngleTable[0][0], 512), 0xdc11a03bde3bad15ull);
}

TEST_F(FixedMathTest, AngleTableEntries) {
  // The byte is an angle in signed degrees, and the sine is stored with its sign reversed: 45
  // gives -46341, while 255, which is -1 degree, gives +1144. Byte 200 is -56 degrees, hence 36647
  // and +54332.
  struct Case {
    int byte;
    int32_t cosine, sine;
  };
  const Case cases[] = {
      {0, 65536, 0},        {1, 65526, -1144},    {2, 65496, -2287}, {45, 46341, -46341},
      {90, 0, -65536},      {91, 0, 0},           {127, 0, 0},       {128, 0, 0},
      {165, 0, 0},          {166, 0, 65536},      {200, 36647, 54332}, {255, 65526, 1144},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gAngleTable[c.byte][0], c.cosine) << c.byte;
    EXPECT_EQ(gAngleTable[c.byte][1], c.sine) << c.byte;
  }
  // These bytes are 91 to 127 and -128 to -91 degrees. Beyond a quarter turn either way both
  // entries are zero, so a lookup there does not yield a direction.
  for (int b = 91; b <= 165; ++b) {
    EXPECT_EQ(gAngleTable[b][0], 0) << b;
    EXPECT_EQ(gAngleTable[b][1], 0) << b;
  }
}

TEST_F(FixedMathTest, Rotations) {
  FixedVec3 v;
  FixedMat3 m;
  // A positive quarter turn about z takes x to y. Likewise, the turn about x takes y to z and the
  // one about y takes z to x.
  FixedMat3::RotationZ(m, 16384);
  FixedMat3::Transform(m, {65536, 0, 0}, v);
  EXPECT_TRUE(VecEq(v, 0, 65536, 0));
  // Only the low 16 bits of the angle count.
  FixedMat3 wide;
  FixedMat3::RotationZ(wide, 16384 + 3 * 65536);
  EXPECT_TRUE(MatEq(m, wide));
  // The conversion to unsigned wraps, and -49152 + 65536 = 16384 is left in the low 16 bits, so
  // negative angles need no special treatment.
  FixedMat3::RotationZ(wide, static_cast<uint32_t>(-49152));
  EXPECT_TRUE(MatEq(m, wide));

  FixedMat3::RotationX(m, 16384);
  FixedMat3::Transform(m, {0, 65536, 0}, v);
  EXPECT_TRUE(VecEq(v, 0, 0, 65536));
  FixedMat3::RotationY(m, 16384);
  FixedMat3::Transform(m, {0, 0, 65536}, v);
  EXPECT_TRUE(VecEq(v, 65536, 0, 0));

  // Two quarter turns make the half turn of the table.
  FixedMat3 q, half;
  FixedMat3::RotationZ(q, 16384);
  // Exact equality holds because the table has exactly 0 and 65536 or -65536 at the quarter turns,
  // so the products lose nothing in the shift.
  FixedMat3::Multiply(q, q, m);
  FixedMat3::RotationZ(half, 32768);
  EXPECT_TRUE(MatEq(m, half));
}

TEST_F(FixedMathTest, RotationXYShiftsBeforeNegating) {
  // sa = 6274, ca = 65235 for angle 1000: sa * cb / 65536 = 6245.19.
  FixedMat3 m;
  FixedMat3::RotationXY(m, 1000, 1000);
  FixedMat3 expected;
  // Products of two table values are shifted once: 6274 x 6274 / 65536 = 600.6 gives 600, and
  // 65235 x 65235 / 65536 = 64935.4 gives 64935.
  FixedMat3::Set(expected, 65235, 0, 6274, 600, 65235, -6245, -6245, 6274, 64935);
  EXPECT_TRUE(MatEq(m, expected));
  // Multiplying the factors instead would floor the negative product to -6246.
  FixedMat3 x, y, product;
  FixedMat3::RotationX(x, 1000);
  FixedMat3::RotationY(y, 1000);
  FixedMat3::Multiply(x, y, product);
  EXPECT_EQ(product.m[1][2], -6246);
}

TEST_F(FixedMathTest, RotationZXAndZXYCombineInTheirOrder) {
  const uint32_t a = 3000, b = 11111, c = 54321;
  FixedMat3 z, x, xy, expected, m;
  FixedMat3::RotationZ(z, a);
  FixedMat3::RotationX(x, b);
  FixedMat3::Multiply(z, x, expected);
  // Has to equal the product Z times X bit for bit, so the x rotation acts on a vector first.
  FixedMat3::RotationZX(m, a, b);
  EXPECT_TRUE(MatEq(m, expected));

  FixedMat3::RotationXY(xy, b, c);
  // The grouping is Z times the finished XY matrix, with the roundings that RotationXY has already
  // made.
  FixedMat3::Multiply(z, xy, expected);
  FixedMat3::RotationZXY(m, a, b, c);
  EXPECT_TRUE(MatEq(m, expected));
  // Grouping as (Z X) Y rounds differently for these angles.
  FixedMat3 y, zx, other;
  FixedMat3::RotationY(y, c);
  FixedMat3::Multiply(z, x, zx);
  FixedMat3::Multiply(zx, y, other);
  // Holds for these angles only by virtue of their rounding; for others, such as quarter turns,
  // both groupings can agree, so the angles cannot be changed freely.
  EXPECT_FALSE(MatEq(m, other));
}

// --- Lengths and unit vectors -------------------------------------------------

TEST(FixedMathLengths, IntHypot) {
  // The root is rounded to a float and then to an integer. For (4194307, 2048) it is
  // 4194307.4999999, which as a float is 4194307.5 and goes to the even 4194308. The largest sum
  // of squares, 3 x 2^62, fits into 64 bits only without a sign.
  struct Case {
    int32_t x, y, z;
    int32_t out;
  };
  // Checked against exact integer square roots.
  const Case cases[] = {
      {3, 4, 0, 5},
      {-3, -4, 0, 5},
      {1, 1, 1, 2},
      {2, 2, 2, 3},
      {0, 0, 0, 0},
      {1, 1, 0, 1},
      {2, 3, 0, 4},
      {46341, 46341, 0, 65536},
      {65536, 65536, 0, 92682},
      {-65536, 32768, 16384, 75081},
      // The root rounds to a float that lies half-way between two integers,
      // which then goes to the even one.
      {4194306, 2048, 0, 4194306},
      {4194307, 2048, 0, 4194308},
      // Roots within a hair of a float rounding boundary: a square root taken
      // of the sum rounded to a double would round the wrong way.
      {151157816, 69540, 1113, 151157840},
      {202687303, 18672, 7532, 202687312},
      // A length that rounds to 2^31 or more does not fit.
      {INT32_MAX, 0, 0, INT32_MIN},
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntHypot3(c.x, c.y, c.z), c.out) << c.x << " " << c.y << " " << c.z;
    // Rows without a z part also serve the two-argument form, which has to round the same way.
    if (c.z == 0) {
      EXPECT_EQ(IntHypot2(c.x, c.y), c.out) << c.x << " " << c.y;
    }
  }
}

TEST(FixedMathLengths, Normalize) {
  struct Case {
    FixedVec3 in;
    // 1 when the vector was scaled, 0 for a zero vector, which stays as it is instead of causing a
    // division by zero.
    int result;
    FixedVec3 out;
  };
  // The first row has length 5 x 65536, so 3/5 is 39321.6 units and is cut to 39321. Because the
  // length is rounded to an integer first, very short vectors do not end at unit length: (1, 1, 1)
  // is divided by 2, not by 1.73.
  const Case cases[] = {
      {{3 * 65536, 4 * 65536, 0}, 1, {39321, 52428, 0}},
      {{-3 * 65536, 4 * 65536, 0}, 1, {-39321, 52428, 0}},  // truncated toward zero
      {{1, 1, 1}, 1, {32768, 32768, 32768}},                 // length rounds to 2
      {{0, 0, -5}, 1, {0, 0, -65536}},
      {{0, 0, 0}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    FixedVec3 v = c.in;
    EXPECT_EQ(v.Normalize(), c.result);
    EXPECT_TRUE(VecEq(v, c.out.x, c.out.y, c.out.z));
  }
}

TEST(FixedMathLengths, UnitOrUp) {
  struct Case {
    FixedVec3 in, out;
  };
  // Vectors whose rounded length is below 256 are replaced by the z axis. With the length 256 the
  // components are scaled by 65536 / 256, so -181 becomes -181 x 256 = -46336.
  const Case cases[] = {
      {{255, 0, 0}, {0, 0, 65536}},
      {{256, 0, 0}, {65536, 0, 0}},
      {{0, 0, 0}, {0, 0, 65536}},
      {{180, 180, 0}, {0, 0, 65536}},           // length 254.6 -> 255
      {{-181, -181, 0}, {-46336, -46336, 0}},   // length 255.97 -> 256
      {{0, -3 * 65536, 4 * 65536}, {0, -39321, 52428}},
  };
  for (const Case& c : cases) {
    // Preset to values that no case expects, so an output left unwritten is noticed.
    FixedVec3 out = {9, 9, 9};
    FixedVec3::UnitOrUp(c.in, out);
    EXPECT_TRUE(VecEq(out, c.out.x, c.out.y, c.out.z));
  }
  FixedVec3 v = {-181, -181, 0};
  // The input is also the output, so the length and the choice have to be settled before the first
  // component is stored.
  FixedVec3::UnitOrUp(v, v);
  EXPECT_TRUE(VecEq(v, -46336, -46336, 0));
}

TEST(FixedMathLengths, UnitCross) {
  struct Case {
    FixedVec3 a, b, out;
  };
  // Exchanging the operands flips the sign. In the third row the cross product is only (0, -6, 0),
  // yet the result has full length: the products must not be shifted down before the scaling.
  // Parallel or zero vectors give zero here, not the z axis as UnitOrUp does.
  const Case cases[] = {
      {{65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}},
      {{0, 65536, 0}, {65536, 0, 0}, {0, 0, -65536}},
      {{3, 0, 0}, {0, 0, 2}, {0, -65536, 0}},
      {{100000, -20000, 3000}, {-7000, 50000, 12345}, {-5166, -16341, 63255}},
      {{65536, 65536, 0}, {131072, 131072, 0}, {0, 0, 0}},  // parallel
      {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    FixedVec3 out = {9, 9, 9};
    FixedVec3::UnitCross(c.a, c.b, out);
    EXPECT_TRUE(VecEq(out, c.out.x, c.out.y, c.out.z));
  }
}

TEST(FixedMathLengths, TriangleUnitNormal) {
  struct Case {
    FixedVec3 p0, p1, p2, out;
  };
  // The normal follows (p1 - p0) x (p2 - p0). In the third row this is (-5, 20, 50) with length
  // 54.083, so x is -5 / 54.083 x 65536 = -6058.8, stored as -6059; unlike in Normalize, the
  // fraction is not cut off. Triangles without area give the zero vector, which a caller has to
  // expect.
  const Case cases[] = {
      {{0, 0, 0}, {65536, 0, 0}, {0, 65536, 0}, {0, 0, 65536}},     // counter-clockwise
      {{0, 0, 0}, {0, 65536, 0}, {65536, 0, 0}, {0, 0, -65536}},
      {{0, 0, 0}, {10 * 65536, 0, 65536}, {0, 5 * 65536, -2 * 65536}, {-6059, 24235, 60588}},
      {{1000, 2000, 3000}, {70001, -5000, 3000}, {1000, 2000, 3001}, {-6615, -65201, 0}},
      {{5, 5, 5}, {5, 5, 5}, {70000, 5, 5}, {0, 0, 0}},                // degenerate
      {{0, 0, 0}, {65536, 65536, 65536}, {131072, 131072, 131072}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    FixedVec3 out = {9, 9, 9};
    TriangleUnitNormal(c.p0, c.p1, c.p2, out);
    EXPECT_TRUE(VecEq(out, c.out.x, c.out.y, c.out.z));
  }
}

TEST(FixedMathLengths, CollisionTriangleSetFillsAllButThePlane) {
  const CollisionPoint p0{7, {0, 0, 0}}, p1{8, {10 * 65536, 0, 65536}}, p2{9, {0, 5 * 65536, -2 * 65536}};
  const auto* colour = reinterpret_cast<const MeshColourEntry*>(&p2);  // any address stands for an entry
  CollisionTriangle t;
  // Two fields that Set must treat differently: plane keeps what the caller had put there, while
  // spare is cleared.
  t.plane = 1234;
  t.spare = 0xAA;
  // The corners are those of a triangle in TriangleUnitNormal above, so the same normal has to
  // come out.
  CollisionTriangle::Set(t, &p0, &p1, &p2, colour, 0x8021, 3);
  EXPECT_TRUE(VecEq(t.normal, -6059, 24235, 60588));  // the corners' positions, past their leading word
  EXPECT_EQ(t.plane, 1234);
  EXPECT_EQ(t.flags, 0x8021);
  EXPECT_EQ(t.selection, 3);
  EXPECT_EQ(t.spare, 0);
  EXPECT_EQ(t.colour, colour);
  // The corners are held by address, so the points must stay alive and in place for as long as the
  // triangle is used.
  EXPECT_EQ(t.corners[0], &p0);
  EXPECT_EQ(t.corners[1], &p1);
  EXPECT_EQ(t.corners[2], &p2);
}

TEST(FixedMathLengths, DistancesAndSquaredLength) {
  const FixedVec3 a = {0, 0, 0};
  const FixedVec3 b = {3 * 65536, 4 * 65536, 12 * 65536};
  // Three, four and twelve metres along the axes give 13; the 2D form leaves out z and gives 5.
  EXPECT_FLOAT_EQ(FixedVec3::DistanceMetres(a, b), 13.0f);
  EXPECT_FLOAT_EQ(FixedVec3::DistanceMetres2D(a, b), 5.0f);
  EXPECT_FLOAT_EQ(FixedVec3::DistanceMetres(b, a), 13.0f);
  // Differences are 32-bit: these points are one unit apart across the wrap.
  EXPECT_FLOAT_EQ(FixedVec3::DistanceMetres({INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}), 1.0f / 65536);

  // The running maximum is a squared length in metres, so three metres compare as 9, and the sign
  // of the component does not matter.
  float m = 4.0f;
  KeepMaxSquaredLength(m, {65536, 0, 0});
  EXPECT_EQ(m, 4.0f);
  KeepMaxSquaredLength(m, {0, 0, -3 * 65536});
  EXPECT_EQ(m, 9.0f);
  KeepMaxSquaredLength(m, {0, 3 * 65536, 0});  // equal: kept
  EXPECT_EQ(m, 9.0f);
}

// --- Frames -------------------------------------------------------------------

TEST_F(FixedMathTest, Frames) {
  FixedFrame a, b, ab;
  FixedMat3 rz;
  FixedMat3::RotationZ(rz, 16384);
  FixedFrame::Set(a, rz, {10 * 65536, 20 * 65536, 30 * 65536});
  FixedFrame::Set(b, gIdentityFixedMat3, {65536, 0, -65536});

  FixedVec3 p;
  // The quarter turn takes (1, 2, 3) to (-2, 1, 3), and adding the translation (10, 20, 30) gives
  // (8, 21, 33).
  FixedFrame::TransformPoint(a, {65536, 2 * 65536, 3 * 65536}, p);
  EXPECT_TRUE(VecEq(p, 8 * 65536, 21 * 65536, 33 * 65536));
  FixedVec3 back;
  FixedFrame::InverseTransformPoint(a, p, back);
  EXPECT_TRUE(VecEq(back, 65536, 2 * 65536, 3 * 65536));

  // The second frame acts first: its translation (1, 0, -1) is turned to (0, 1, -1) and then added
  // to (10, 20, 30).
  FixedFrame::Compose(a, b, ab);
  EXPECT_TRUE(MatEq(ab.m, rz));
  EXPECT_TRUE(VecEq(ab.t, 10 * 65536, 21 * 65536, 29 * 65536));

  // Inverse: one arithmetic shift of the transposed row: d = -32768 with a
  // tiny element gives -1.
  FixedFrame tiny;
  FixedMat3 m;
  FixedMat3::Set(m, 1, 0, 0, 0, 1, 0, 0, 0, 1);
  FixedFrame::Set(tiny, m, {32768, 0, 0});
  FixedFrame::InverseTransformPoint(tiny, {0, 0, 0}, back);
  EXPECT_TRUE(VecEq(back, -1, 0, 0));
  // Uses the transpose: m_0i d_x + m_1i d_y + m_2i d_z.
  FixedMat3::Set(m, 0, 65536, 0, 0, 0, 0, 0, 0, 0);
  FixedFrame::Set(tiny, m, {0, 0, 0});
  FixedFrame::InverseTransformPoint(tiny, {7 * 65536, 0, 0}, back);
  EXPECT_TRUE(VecEq(back, 0, 7 * 65536, 0));
  // Translation adds in 32 bits.
  FixedFrame::Set(tiny, gIdentityFixedMat3, {INT32_MAX, 0, 0});
  FixedFrame::TransformPoint(tiny, {1, 0, 0}, p);
  EXPECT_TRUE(VecEq(p, INT32_MIN, 0, 0));

  // Composing in place.
  FixedFrame::Compose(a, b, a);
  EXPECT_TRUE(MatEq(a.m, ab.m));
  EXPECT_TRUE(VecEq(a.t, ab.t.x, ab.t.y, ab.t.z));
}

// --- Float matrices -----------------------------------------------------------

TEST(FloatMath, MultiplyAndInverse) {
  const Mat3 a = {{{2, 0, 1}, {1, 3, 0}, {0, 1, 4}}};
  Mat3 inv, product;
  Mat3::Inverse(inv, a);
  Mat3::Multiply(a, inv, product);
  // A tolerance is needed because 1/25 has no exact binary form and each product rounds.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
  }
  // det = 25: the adjugate entries times 1/25.
  EXPECT_FLOAT_EQ(inv.m[0][0], 12.0f / 25);
  EXPECT_FLOAT_EQ(inv.m[0][1], 1.0f / 25);
  EXPECT_FLOAT_EQ(inv.m[0][2], -3.0f / 25);
  EXPECT_FLOAT_EQ(inv.m[1][0], -4.0f / 25);
  EXPECT_FLOAT_EQ(inv.m[2][1], -2.0f / 25);

  const Mat3 d = {{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}};
  Mat3::Inverse(inv, d);
  // Reciprocals of powers of two are exact in a float, so these entries are compared without
  // tolerance.
  EXPECT_EQ(inv.m[0][0], 0.5f);
  EXPECT_EQ(inv.m[1][1], 0.25f);
  EXPECT_EQ(inv.m[2][2], 0.125f);

  // In place.
  Mat3::Inverse(inv, a);
  Mat3 same = a;
  Mat3::Inverse(same, same);
  EXPECT_EQ(std::memcmp(&same, &inv, sizeof same), 0);

  // A singular matrix is not detected.
  const Mat3 s = {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}};
  Mat3::Inverse(inv, s);
  // The second row is twice the first, so the determinant is 0 and its reciprocal infinite.
  // Callers have to make sure that the matrix can be inverted.
  EXPECT_FALSE(std::isfinite(inv.m[0][0]));
}

TEST(FloatMath, Rotations) {
  // Float rotations take radians, while the fixed-point ones count 65536 steps to a turn.
  const float half = 1.5707964f;
  Mat3 z, axis;
  Mat3::RotationZ(z, 0.3f);
  Mat3::AxisAngle(axis, {0, 0, 1}, 0.3f);
  // Compares bits, so both ways must round alike and even agree on the sign of zeros.
  EXPECT_EQ(std::memcmp(&z, &axis, sizeof z), 0);
  EXPECT_FLOAT_EQ(z.m[0][1], -std::sin(0.3f));

  Mat3 xy;
  Mat3::RotationXY(xy, 0.4f, 0.0f);
  Mat3::AxisAngle(axis, {1, 0, 0}, 0.4f);
  for (int i = 0; i < 3; ++i) {
    // Compares values rather than bytes, so a -0.0 in one matrix passes for 0.0 in the other.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(xy.m[i][j], axis.m[i][j]) << i << j;
  }
  // Quarter turns: rows (cb, 0, sb), (sa sb, ca, -sa cb), (-ca sb, sa, ca cb).
  Mat3::RotationXY(xy, half, half);
  EXPECT_NEAR(xy.m[0][2], 1.0f, 1e-6f);
  EXPECT_NEAR(xy.m[1][0], 1.0f, 1e-6f);
  EXPECT_NEAR(xy.m[2][1], 1.0f, 1e-6f);

  // Right-handed: a quarter turn about z takes x to y.
  Mat3::AxisAngle(axis, {0, 0, 1}, half);
  EXPECT_NEAR(axis.m[1][0], 1.0f, 1e-6f);
  const float r = 0.57735026f;
  // A third of a turn about the diagonal moves x to y, y to z and z to x, so the ones stand in
  // these three places.
  Mat3::AxisAngle(axis, {r, r, r}, 2.0943952f);  // a third of a turn about (1,1,1)
  EXPECT_NEAR(axis.m[1][0], 1.0f, 1e-5f);
  EXPECT_NEAR(axis.m[2][1], 1.0f, 1e-5f);
  EXPECT_NEAR(axis.m[0][2], 1.0f, 1e-5f);
}

TEST_F(FixedMathTest, FloatFixedConversions) {
  const Mat3 f = {{{0.5f, -1.0f, 1.0f / 3.0f}, {1.5f / 65536, 2.5f / 65536, -1.5f / 65536}, {0, 1, -0.25f}}};
  FixedMat3 m;
  Mat3::ToFixed(f, m);
  FixedMat3 expected;
  // The middle row holds ties of 1.5, 2.5 and -1.5 units, which go to the even 2, 2 and -2.
  FixedMat3::Set(expected, 32768, -65536, 21845, 2, 2, -2, 0, 65536, -16384);
  EXPECT_TRUE(MatEq(m, expected));

  Mat3 back;
  FixedMat3::ToFloat(expected, back);
  EXPECT_EQ(back.m[0][0], 0.5f);
  EXPECT_EQ(back.m[0][1], -1.0f);
  EXPECT_EQ(back.m[2][2], -0.25f);
  // The way back gives -2 units and not the -1.5 of the start: rounding in ToFixed is lost for
  // good, while the division by 65536 adds no error here.
  EXPECT_EQ(back.m[1][2], -2.0f / 65536);

  const Mat3 id = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  FixedVec3 out;
  // Each rotated component is rounded to units before the integer offset is added: -2.5 becomes
  // -2, and 200 - 2 = 198.
  Mat3::TransformToFixed(id, {1.0f, -2.5f / 65536, 0.5f / 65536}, {100, 200, INT32_MAX}, out);
  EXPECT_TRUE(VecEq(out, 65636, 198, INT32_MAX));
  // 1.5 units round to 2, and INT32_MAX + 2 wraps to INT32_MIN + 1.
  Mat3::TransformToFixed(id, {0, 0, 1.5f / 65536}, {0, 0, INT32_MAX}, out);
  EXPECT_TRUE(VecEq(out, 0, 0, INT32_MIN + 1));  // wraps

  Vec3 v = {1, 2, 3}, w = {0, 0, 0};
  w.Assign(v);
  EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0);
  FixedVec3 fv = {1, -2, 3}, fw = {0, 0, 0};
  fw.Assign(fv);
  EXPECT_TRUE(VecEq(fw, 1, -2, 3));
}

// --- Files --------------------------------------------------------------------

TEST(FixedMathFiles, WriteThenReadVectorMatrixFrame) {
  testsupport::TempDir dir;
  const std::string path = dir / "frame.bin";
  DataFile w;
  w.OpenWrite(nullptr, path, "VTLTST", 1);
  ASSERT_TRUE(w.IsOpen());
  FixedVec3::Write({-1, 65536, INT32_MIN}, w);
  // The matrix goes out as nine words in row order and the translation follows. FixedFrame::Read
  // depends on this order, since the record carries no marks of its own.
  for (int32_t i = 0; i < 9; ++i) w.WriteU32(static_cast<uint32_t>(i - 4));
  FixedVec3::Write({7, 8, 9}, w);
  ASSERT_TRUE(w.Close());

  const std::string bytes = testsupport::ReadFileText(path);
  // Eight header bytes, three words for the vector, and 9 + 3 words for the frame.
  ASSERT_EQ(bytes.size(), 8u + 12 + 48);
  // The length is given explicitly, because the text contains zero bytes at which a plain C string
  // would end.
  EXPECT_EQ(bytes.substr(8, 12), std::string("\xFF\xFF\xFF\xFF\x00\x00\x01\x00\x00\x00\x00\x80", 12));

  DataFile r;
  int32_t version = 0;
  r.OpenRead(nullptr, path, "VTLTST", version, 1, false);
  ASSERT_TRUE(r.IsOpen());
  FixedVec3 v;
  FixedVec3::Read(v, r);
  EXPECT_TRUE(VecEq(v, -1, 65536, INT32_MIN));
  FixedFrame f;
  FixedFrame::Read(f, r);
  FixedMat3 expected;
  FixedMat3::Set(expected, -4, -3, -2, -1, 0, 1, 2, 3, 4);
  EXPECT_TRUE(MatEq(f.m, expected));
  EXPECT_TRUE(VecEq(f.t, 7, 8, 9));
  r.Close();
}

}  // namespace
