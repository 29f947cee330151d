// The sine, cosine and small-angle tables, and the shared 16.16 constants.
#include "base/fixedmath.h"
#include "base/simmath.h"

int32_t gSinTable[65536];
int32_t gCosTable[65536];
int32_t gAngleTable[256][2];

FixedMat3 gIdentityFixedMat3;
FixedVec3 gZeroFixedVec3;
FixedVec3 gUnitZFixed;
FixedFrame gDefaultFrame;

void InitTrigTables() {
  // One turn as the 32-bit float 6.2831855. The angle a * (1/65536) * 2pi is
  // exact in double (16 + 24 significant bits). The sine is taken of that
  // angle, the cosine of the angle rounded to a 32-bit float; both results go
  // through FloatToFixed.
  const float twoPi = 6.2831855f;
  for (int a = 0; a < 65536; ++a) {
    const double x = static_cast<double>(a) * (1.0 / 65536.0) * static_cast<double>(twoPi);
    gSinTable[a] = FloatToFixed(static_cast<float>(sim::Sin(x)));
    gCosTable[a] = FloatToFixed(static_cast<float>(sim::Cos(static_cast<double>(static_cast<float>(x)))));
  }

  // Whole degrees given as a signed byte d: the angle -d * pi * (1/180) with
  // pi and 1/180 as 32-bit floats; here the cosine is taken of the angle and
  // the sine of the angle rounded to a 32-bit float (the reverse of the main
  // tables).
  const float pi = 3.14159265f;
  const float inv180 = 1.0f / 180.0f;
  for (int b = 0; b < 256; ++b) {
    const int d = static_cast<int8_t>(static_cast<uint8_t>(b));
    if (d < -90 || d > 90) {
      gAngleTable[b][0] = 0;
      gAngleTable[b][1] = 0;
      continue;
    }
    const double x = static_cast<double>(-d) * static_cast<double>(pi) * static_cast<double>(inv180);
    gAngleTable[b][0] = FloatToFixed(static_cast<float>(sim::Cos(x)));
    gAngleTable[b][1] = FloatToFixed(static_cast<float>(sim::Sin(static_cast<double>(static_cast<float>(x)))));
  }
}

void InitFixedConstants() {
  const FixedVec3 unitX = {65536, 0, 0};
  const FixedVec3 unitY = {0, 65536, 0};
  const FixedVec3 unitZ = {0, 0, 65536};
  gZeroFixedVec3 = {0, 0, 0};
  gUnitZFixed = unitZ;
  FixedMat3::FromColumns(gIdentityFixedMat3, unitX, unitY, unitZ);
  FixedFrame::Set(gDefaultFrame, gIdentityFixedMat3, gZeroFixedVec3);
}
