// The tyre's thermal model: heat exchange between the layers, the inner air,
// the rim and the surroundings once per step, and the display codes.
#include <cmath>

#include "base/fixedmath.h"
#include "vehicle/wheel.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
}

// Each flow is a temperature difference times a per-step factor, and what one layer loses the next
// gains; only the exchange with kReferenceTemperature changes the total heat. With oneSegment,
// segment 0 alone is updated and averaged.
void CarWheel::UpdateTemperatures(const TyreShape& shape, float dt, float c, bool oneSegment) {
  const int n = oneSegment ? 1 : kTyreSegments;
  // Absolute pressure in atmospheres; it scales the exchange with the inner air, while c scales
  // the exchange with the outside.
  const float P = (kAtmosphericPressure + pressure) / kAtmosphericPressure;
  // Taken once, before airHeat changes, so every segment exchanges with the same air temperature.
  const float ta = AirTemperature();
  const float tr = RimTemperature(shape);
  const float az = shape.zoneArea, ac = shape.carcassArea, r = shape.radius;
  const float a = dt * az * 10.0f;
  const float k1 = a * c;
  const float k2 = a * P;
  const float k3 = az / (0.001f * r) * dt * 0.15f;
  const float b = dt * ac * 10.0f;
  const float k4 = b * c;
  const float k5 = b * P;

  float zoneT[3] = {}, zoneD[3] = {}, carcassT[2] = {}, dirt = 0.0f;
  for (int s = 0; s < n; ++s) {
    TreadSegment& seg = tread[s];
    for (int z = 0; z < 3; ++z) {
      const float tt = TreadTemperature(shape, s, z);
      const float ts = SurfaceTemperature(shape, s, z);
      // Positive flows run from surface to tread to air: at 80, 70 and 50 degrees the tread gains
      // 10 * k3 and loses 20 * k2.
      const float qst = (ts - tt) * k3;
      const float qta = (tt - ta) * k2;
      seg.zones[z].surfaceHeat += (kReferenceTemperature - ts) * k1 - qst;
      seg.zones[z].heat += qst - qta;
      airHeat += qta;
      zoneT[z] += tt;
      zoneD[z] += seg.zones[z].depth;
    }
    for (int h = 0; h < 2; ++h) {
      const float tc = CarcassTemperature(shape, s, h);
      const float q = (tc - ta) * k5;
      seg.carcassHeat[h] += (kReferenceTemperature - tc) * k4 - q;
      airHeat += q;
      carcassT[h] += tc;
    }
    dirt += seg.dirt;
  }
  const float inv = 1.0f / static_cast<float>(n);
  for (int z = 0; z < 3; ++z) {
    zoneT[z] *= inv;
    zoneD[z] *= inv;
    // Tests the average around the wheel, so one hot segment need not destroy the tyre.
    if (zoneT[z] > kOverheatTemperature) tyreDestroyed = 1;
  }
  carcassT[0] *= inv;
  carcassT[1] *= inv;
  dirt *= inv;

  for (int z = 0; z < 3; ++z) display[kDisplayZone0 + z] = TemperatureCode(zoneT[z]);
  display[kDisplayAir] = TemperatureCode(ta);
  display[kDisplayCarcass0] = TemperatureCode(carcassT[0]);
  display[kDisplayCarcass0 + 1] = TemperatureCode(carcassT[1]);
  display[kDisplayRim] = TemperatureCode(tr);
  const float d0 = shape.NewTreadDepth(), dmin = shape.MinTreadDepth();
  for (int z = 0; z < 3; ++z) {
    // New tread shows 7, the minimum 0: at radius 0.3, a depth of 0.0072 between 0.0027 and 0.009
    // shows 5.
    display[kDisplayDepth0 + z] = static_cast<uint8_t>(RoundToInt((zoneD[z] - dmin) * 7.0f / (d0 - dmin)));
  }
  display[kDisplayDirt] = static_cast<uint8_t>(RoundToInt(dirt * 43.75f));

  // The rim counts as a cylinder: circumference times width.
  const float k6 = shape.rimWidth * shape.rimRadius * kTwoPi * dt * 10.0f;
  const float q = (tr - ta) * k6 * P;
  rimHeat += (kReferenceTemperature - tr) * k6 * c * 0.1f - q;
  airHeat += q;
}
