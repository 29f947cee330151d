// The aerodynamic forces of one step: the two wings' lift and drag follow the
// angle at which the air meets them, undertray and body have fixed
// coefficients; a wing may keep its vertical force apart for the tyres.
#include <cmath>

#include "base/simmath.h"
#include "vehicle/bodymath.h"
#include "vehicle/car.h"

using namespace bodymath;

// Forces are in world axes, and each acts at its record's centre turned by the orientation. Only
// records 0 and 1 take their coefficients from an angle.
void Car::ComputeAero(Vec3& Fa, Vec3& Ta) {
  Fa = {0.0f, 0.0f, 0.0f};
  Ta = {0.0f, 0.0f, 0.0f};
  const Vec3 xa = {orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
  const Vec3 ya = {orientation.m[0][1], orientation.m[1][1], orientation.m[2][1]};
  const Vec3 za = {orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
  for (int i = 0; i < 4; ++i) {
    CarAeroSetup& r = aeroRecords[i];
    if (!(r.flags & kAeroActive)) continue;
    const bool keepApart = (r.flags & (kAeroFrontWingToTyres | kAeroRearWingToTyres)) != 0;
    const Vec3 u = Sub(velocity, r.airVelocity);
    const float s = Dot(u, u);
    // The negated test also catches a speed that is not a number, and keeps the division below
    // from a zero length.
    if (!(s > 0.001f)) {
      r.force = {0.0f, 0.0f, 0.0f};
      if (keepApart) r.verticalForce = {0.0f, 0.0f, 0.0f};
      if (i == 3) coolingAirspeed = 0.0f;
      continue;
    }
    const float len = std::sqrt(s);
    const Vec3 n = Scale(u, 1.0f / len);
    if (i == 3) coolingAirspeed = len;
    const float c = Dot(n, ya);
    // Air from behind gives 0: no lift, and sideDrag alone as drag.
    const float k = c > 0.0f ? c * c : 0.0f;
    // The lift direction, square to the airflow and to the car's x axis; motion along +y gives +z.
    Vec3 m = Cross(xa, n);
    const float ml = std::sqrt(Dot(m, m));
    if (ml > 0.0f) m = Scale(m, 1.0f / ml);
    const float a = Dot(m, ya);
    const float attack = a >= 1.0f ? 1.5707964f : (a <= -1.0f ? -1.5707964f : sim::Asin(a));
    float CL = r.lift, CD = r.drag;
    if (i < 2) {
      // When angle equals attack, phi is 0 and both coefficients fall to 0.1 of their areas.
      const float phi = 2.0f * (r.angle - attack);
      double sp = 0.0, cp = 1.0;
      sim::SinCos(static_cast<double>(phi), sp, cp);
      CL = (static_cast<float>(sp) * 1.03923f + 0.1f) * r.liftArea;
      CD = ((1.0f - static_cast<float>(cp)) * 1.8f + 0.1f) * r.dragArea;
    }
    const float L = CL * k * s;
    // Blends from sideDrag to CD: with 0.5 and 1.0, k = 0.25 gives 0.625.
    const float D = -(r.sideDrag + (CD - r.sideDrag) * k) * s;
    Vec3 F = Add(Scale(m, L), Scale(n, D));
    if (keepApart) {
      r.verticalForce = Scale(za, Dot(F, za));
      // Removed before the sums, so the vertical part enters neither Fa nor Ta.
      F = Sub(F, r.verticalForce);
    }
    r.force = F;
    Fa = Add(Fa, F);
    Ta = Add(Ta, Cross(Mul(orientation, r.centre), F));
  }
}
