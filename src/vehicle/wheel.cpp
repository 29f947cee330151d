/*
 * Keeps the state of one wheel between physics steps and derives the hub's place from the
 * suspension travel. The constructor, Reset and Repair share the set-up: Reset clears the motion
 * and contact state, Repair the damage, and neither touches the tread's heat or depth, which
 * FitNewTyres fills. UpdateGeometry turns travel, spring set and arm bends into the hub, the axes
 * and the travel direction that the force model reads. The temperature queries divide stored heat
 * by the same layer masses FitNewTyres multiplied in, so both sides must change together.
 */
#include "vehicle/wheel.h"

#include <cmath>

#include "base/datafile.h"
#include "base/simmath.h"
#include "vehicle/bodymath.h"

uint8_t gResimulatingRemoteCar = 0;

// 63 code steps span 180 K, or 0.35 a kelvin: 313.15 K is 20 K over the reference and gives code
// 7.
uint8_t TemperatureCode(float kelvin) {
  return static_cast<uint8_t>(RoundToInt((kelvin - kReferenceTemperature) * 63.0f / 180.0f));
}

CarWheel::CarWheel() {
  definedPosition = {};
  farModel = nullptr;
  Reset();
  Repair();
}

// Also the recovery from a non-finite state in TyreSubStepForce, so each field tested there must
// be set here. The display bytes go to 0 too, and NeedsNewTyres reads a depth code of 0 as worn.
void CarWheel::Reset() {
  slipLimit = 1.0f;
  displayedSlipLimit = 1.0f;
  pressure = kAtmosphericPressure;
  for (float& d : zoneDepths) d = 0.0f;
  for (uint8_t& b : display) b = 0;
  frictionLimit = 0.0f;
  for (float& u : unnamed) u = 0.0f;
  skidMark = -1;
  surfaceKind = 0;
  unnamedWord = 0;
  steeringAngle = 0.0f;
  rotationAngle = 3.1415927f;
  angularVelocity = 0.0f;
  rotation = 0.0f;
  travel = 0.0f;
  travelVelocity = 0.0f;
  antiRollForce = 0.0f;
  wheelTorque = 0.0f;
  force = rollingDirection = previousLowestPoint = contactPoint = treadDeflection = softAnchor = {};
  combinedSlip = displayedSlip = normalForce = contactWidth = contactLength = curveValue = 0.0f;
  radialDeflection = camberSine = longitudinalDeflection = lateralDeflection = friction = 0.0f;
  hadContact = groundContact = rimActive = rimContact = 0;
  groundPosition = {};
  groundSurface = nullptr;
  groundBody = nullptr;
  groundPoint = previousGroundPoint = groundNormal = previousGroundNormal = {};
  previousGrip = currentGrip = subGrip = 0.0f;
  rimPosition = {};
  rimContactNormal = {};
  rimBody = nullptr;
  rimPoint = previousRimPoint = subRimPoint = rimNormal = previousRimNormal = subRimNormal = {};
  rimFriction = 0.0f;
  rimAnchor = {};
  previousRimPenetration = 0.0f;
}

void CarWheel::Repair() {
  springSet = arm2Bend = arm1Bend = damageSpare = 0.0f;
  for (uint8_t& d : damage) d = kDamageIntact;
  tyreDestroyed = 0;
  position = definedPosition;
}

// The airMass and the shape's areas, radius and rim volume must be set first, because every heat
// stored here is a mass times a specific heat times the start temperature.
void CarWheel::FitNewTyres(const TyreShape& shape, bool oneSegment) {
  tyreDestroyed = 0;
  // Adding 253.15 instead of 273.15 starts the tyre 20 K below its optimum: an optimum of 80 C
  // gives 333.15 K, display code 14. The floor keeps a cold-running type from starting below the
  // surroundings.
  float t0 = TyreTypeOf(shape.tyreType).optimumCelsius + 253.15f;
  if (t0 < kReferenceTemperature) t0 = kReferenceTemperature;
  const uint8_t code = TemperatureCode(t0);
  for (int i = 0; i < 8; ++i) display[i] = code;
  for (int i = 0; i < 3; ++i) display[kDisplayDepth0 + i] = 7;
  display[kDisplayDirt] = 0;
  rimHeat = kRimHeat * shape.rimVolume * kRimDensity * t0;
  airHeat = kAirHeat * airMass * t0;
  const float r = shape.radius;
  const float d0 = shape.NewTreadDepth();
  const float az = shape.zoneArea, ac = shape.carcassArea;
  const int n = oneSegment ? 1 : kTyreSegments;
  for (int s = 0; s < n; ++s) {
    TreadSegment& seg = tread[s];
    for (TreadZone& z : seg.zones) {
      z.depth = d0;
      z.heat = kRubberHeat * az * d0 * kRubberDensity * t0;
      z.surfaceHeat = 0.001f * r * az * kRubberHeat * kRubberDensity * t0;
    }
    seg.carcassHeat[0] = seg.carcassHeat[1] = 0.015f * r * ac * kRubberHeat * kRubberDensity * t0;
    seg.dirt = 0.0f;
  }
}

// Turns the percentage into the 0 to 7 depth code: a limit of 70 gives 30 x 0.07 = 2.1, so n is 2
// and one zone at code 2 or lower is enough. A destroyed tyre counts whatever its depth.
int32_t CarWheel::NeedsNewTyres(int32_t limitPercent) const {
  const int32_t n = RoundToInt(static_cast<float>(100 - limitPercent) * 0.07f);
  if (tyreDestroyed) return 1;
  for (int i = 0; i < 3; ++i) {
    if (static_cast<int32_t>(display[kDisplayDepth0 + i]) <= n) return 1;
  }
  return 0;
}

// With all three rates at zero the spring and dampers carry nothing. Repair clears the damage byte
// but does not bring the rates back.
void CarWheel::BreakSuspension() {
  springRate = bumpRate = reboundRate = 0.0f;
  damage[kDamageSpring] = kDamageAtLimit;
}

namespace {

// Every heat of one tread segment times a factor.
void ScaleSegmentHeat(TreadSegment& s, float factor) {
  for (TreadZone& z : s.zones) {
    z.heat *= factor;
    z.surfaceHeat *= factor;
  }
  s.carcassHeat[0] *= factor;
  s.carcassHeat[1] *= factor;
}

}  // namespace

// Segment 0 takes sixteen times its own heat to stand for the whole ring; the other segments are
// not added in. Depth and dirt stay unscaled.
void CarWheel::LumpTread() { ScaleSegmentHeat(tread[0], 16.0f); }

// The inverse of LumpTread, 0.0625 being 1/16. Each segment becomes a full copy of segment 0, so
// depth and dirt are overwritten as well.
void CarWheel::SpreadTread() {
  ScaleSegmentHeat(tread[0], 0.0625f);
  for (int k = 1; k < kTyreSegments; ++k) tread[k] = tread[0];
}

// Only the defined position changes here; position, which UpdateGeometry uses, follows when Repair
// copies it.
void CarWheel::ReadPosition(DataFile& file, int32_t) {
  definedPosition.x = file.ReadF32();
  definedPosition.y = file.ReadF32();
  definedPosition.z = file.ReadF32();
}

namespace {

// Scaled to length 1; a zero vector stays as it is.
Vec3 Unit(const Vec3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 0.0f)) return v;
  return {v.x / len, v.y / len, v.z / len};
}

// The direction of motion of the contact point P about the instant centre C
// (x and z), of the given sign.
Vec3 AboutCentre(float cx, float cz, float px, float pz, float sign) {
  // The vector is the line from C to P turned by a right angle: C at the origin and P at x = 1
  // give straight up for sign +1.
  return bodymath::Scale(Unit({cz - pz, 0.0f, px - cx}), sign);
}

}  // namespace

// Suspension type 0 has a fixed hub, types 1, 2 and 5 slide along a fixed travelDirection, type 3
// swings one arm below a fixed upper mount, and type 4 swings two arms. Another type leaves the
// geometry as it was.
void CarWheel::UpdateGeometry(const TyreShape& shape) {
  const float x = travel + springSet;
  const float s = side;
  const float r = shape.radius;
  const float o = shape.hubOffset;
  const float u = shape.uprightHalfLength;
  const float L1 = shape.arm1Length - arm1Bend;
  const float L2 = shape.arm2Length - arm2Bend;
  const Vec3& p1 = mount[0];
  const Vec3& p2 = mount[1];
  const Vec3& p3 = mount[2];
  auto setSpinAndOffset = [&](float ax, float az) {
    spinAxis = {(az * camberSin + ax * camberCos) * s, 0.0f, (az * camberCos - ax * camberSin) * s};
    // Goes one radius at right angles to the spin axis and hubOffset along it towards the wheel's
    // side: axis (1, 0, 0), r = 0.3 and o = 0.05 give (0.05 x side, 0, -0.3).
    contactOffset = {r * spinAxis.z + o * spinAxis.x * s, 0.0f, o * spinAxis.z * s - r * spinAxis.x};
  };
  switch (suspensionType) {
    case 0:
      hub = {position.x, position.y, rideHeightReduction};
      return;
    case 1:
    case 2:
    case 5:
      hub = bodymath::Add({position.x, position.y, rideHeightReduction}, bodymath::Scale(travelDirection, x));
      return;
    case 3: {
      // Travel is taken as arc length at the end of arm 1, so 0.03 m on a 0.3 m arm turns it by
      // 0.1 rad.
      const float a = x / L1 + armRestAngle;
      float sinA, cosA;
      sim::SinCos(a, sinA, cosA);
      const float c = cosA * s, n = sinA;
      const float ex = c * L1 + p2.x, ez = n * L1 + p2.z;
      steeringAxis = Unit({p3.x - ex, p3.y - position.y, p3.z - ez});
      hub = bodymath::Add({ex, position.y, ez}, bodymath::Scale(steeringAxis, u));
      float ax = steeringAxis.x, az = steeringAxis.z;
      const float len = std::sqrt(ax * ax + az * az);
      if (len > 0.0f) {
        ax = ax / len;
        az = az / len;
      }
      setSpinAndOffset(ax, az);
      const float k = ax * armVector.x + az * armVector.z;
      const float m = ax * c + az * n;
      const float px = hub.x + contactOffset.x, pz = hub.z + contactOffset.z;
      // Near m = 0 the two lines that meet in the instant centre are almost parallel and k / m
      // would run away. The hub then moves at right angles to arm 1.
      if (m < -0.001f || m > 0.001f) {
        const float t = k / m;
        const float cx = t * c + p2.x, cz = t * n + p2.z;
        travelDirection = AboutCentre(cx, cz, px, pz, m < 0.0f ? s : -s);
      } else {
        travelDirection = {-sinA * s, 0.0f, cosA};
      }
      return;
    }
    case 4: {
      const float a = x / L1 + armRestAngle;
      float sinA, cosA;
      sim::SinCos(a, sinA, cosA);
      const float c = cosA * s, n = sinA;
      const float ax = c * L1 + p2.x, az = n * L1 + p2.z;
      float sinCaster, cosCaster;
      casterTrig.Get(shape.casterAngle, sinCaster, cosCaster);
      const float h = cosCaster * u;
      const float f = sinCaster * u;
      const float dx = ax - p1.x, dz = az - p1.z;
      const float D = std::sqrt(dx * dx + dz * dz);
      if (!(D > 0.0f)) return;
      // Intersects two circles: e is the distance from mount 1 towards the end of arm 1 at which
      // the upper joint's foot lies, and the square root of q its height. L2 = 0.3, D = 0.5 and an
      // upright of 0.4 give e = 0.18 and height 0.24; side picks which of the two solutions is
      // used.
      const float e = (L2 * L2 + D * D - (2.0f * h) * (2.0f * h)) / (2.0f * D);
      const float q = L2 * L2 - e * e;
      if (!(q >= 0.001f)) return;  // arm 2 cannot reach the upright: keep the last geometry
      const float wx = dx / D, wz = dz / D;
      const float sq = std::sqrt(q);
      const float bx = p1.x + e * wx + sq * (-wz * s), bz = p1.z + e * wz + sq * (wx * s);
      hub = {(ax + bx) / 2.0f, position.y, (az + bz) / 2.0f};
      setSpinAndOffset((bx - ax) / (2.0f * h), (bz - az) / (2.0f * h));
      const float gx = -(bz - p1.z) / L2, gz = (bx - p1.x) / L2;
      const float k = gx * armVector.x + gz * armVector.z;
      const float m = gx * c + gz * n;
      const float px = hub.x + contactOffset.x, pz = hub.z + contactOffset.z;
      if (m < -0.001f || m > 0.001f) {
        const float t = k / m;
        const float cx = t * c + p2.x, cz = t * n + p2.z;
        travelDirection = AboutCentre(cx, cz, px, pz, m < 0.0f ? 1.0f : -1.0f);
      } else {
        travelDirection = {-sinA * s, 0.0f, cosA};
      }
      // The horizontal part has length 2h and the caster part 2f, together 2u, so the factor 0.5 /
      // u yields a unit vector.
      steeringAxis = bodymath::Scale({bx - ax, -2.0f * f, bz - az}, 0.5f / u);
      return;
    }
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Temperatures

float CarWheel::SurfaceTemperature(const TyreShape& shape, int segment, int zone) const {
  return LayerTemperature(tread[segment].zones[zone].surfaceHeat,
                          shape.zoneArea * kRubberDensity * kRubberHeat * (0.001f * shape.radius));
}

float CarWheel::CarcassTemperature(const TyreShape& shape, int segment, int half) const {
  return LayerTemperature(tread[segment].carcassHeat[half],
                          shape.carcassArea * kRubberDensity * kRubberHeat * (0.015f * shape.radius));
}

float CarWheel::RimTemperature(const TyreShape& shape) const {
  return LayerTemperature(rimHeat, shape.rimVolume * kRimHeat * kRimDensity);
}

// ---------------------------------------------------------------------------
// Force display

void CarWheel::ForceVectorColours(uint32_t& first, uint32_t& second) const {
  // Blue fades to green as slip nears the limit: a fifth of the limit gives green 51 and blue 204.
  // Reset and ContactLoad keep slipLimit above zero for the division.
  if (displayedSlip <= slipLimit) {
    const float q = displayedSlip / slipLimit;
    const uint32_t green = static_cast<uint32_t>(RoundToInt(q * 255.0f)) & 0xFFu;
    const uint32_t blue = static_cast<uint32_t>(RoundToInt((1.0f - q) * 255.0f)) & 0xFFu;
    first = green << 8 | blue << 16;
  } else {
    first = gWarningColour;
  }
  second = travel == maxTravel ? gWarningColour : (255u | 180u << 8 | 60u << 16);
}

void CarWheel::DrawWheelForceVector(const ForceVectorArgs& args) const {
  uint32_t first, second;
  ForceVectorColours(first, second);
  ForceVectors().DrawForceVector(args, first, second);
}
