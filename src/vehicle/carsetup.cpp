// The car's physical set-up: from the definition and the setup in use to
// the gear ratios, drive layout, wheels, tyres, aerodynamics, mass, brakes,
// suspension limits and handicaps; and the range queries of the garage.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/simmath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/car.h"
#include "vehicle/catalogue.h"
#include "vehicle/vehicleclass.h"

namespace {

using sim::kPi;

// Turns a setup and the car's definition into the values the simulation uses, with SetupPhysics as
// the driver that runs the steps in a fixed order. The steps share the tyre shapes, wheels, aero
// records and mass records, and later steps read what earlier ones wrote. The setup is edited in
// place, so limits and forced values end up in the caller's setup as well. The range queries take
// their bounds from the first named setup or from the car's load, and the clamping steps use those
// same queries. Host handicaps go on last, over the finished masses and engine.
float Up(float x, float step) { return (std::trunc(x / step) + 1.0f) * step; }

// The name field (n bytes, zero-padded) equals the upper-case text without
// regard to case.
bool NameIs(const char* name, size_t n, const char* wanted) {
  const size_t len = std::strlen(wanted);
  for (size_t i = 0; i < n; ++i) {
    char a = name[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    // Past the end of the wanted text the name must hold its zero, so a longer name does not
    // match.
    const char b = i < len ? wanted[i] : 0;
    if (a != b) return false;
    if (!b) return true;
  }
  // Reached when the name fills its field without a zero; it then matches if the wanted text is
  // exactly n characters long.
  return len <= n;
}

// Clamps as int before narrowing, so a negative sum becomes lo instead of wrapping to a large
// byte. The caller must pass lo no greater than hi.
uint8_t ClampByte(int v, int lo, int hi) { return static_cast<uint8_t>(std::clamp(v, lo, hi)); }

// A class number outside the table falls back to entry 0.
const VehicleClass& ClassOf(const Car& car) {
  return gVehicleClasses[car.vehicleClass < kVehicleClassCount ? car.vehicleClass : 0];
}

}  // namespace

// Bounds are inclusive and are cut at the end to the types that exist.
void Car::GetTyreTypeRange(int32_t* lo, int32_t* hi) const {
  int32_t a = 4, b = 7;
  switch (vehicleClass) {
    case 0: a = 0, b = 7; break;
    case 2: a = 5, b = 7; break;
    case 4:
    case 10: {
      // One type either side of the first named setup's. Type 0, also used when there are no named
      // setups, gives -1 to 1, which the final cut makes 0 to 1.
      const int32_t t = namedSetups.empty() ? 0 : namedSetups[0].setup.axles[0].tyreType;
      a = t - 1, b = t + 1;
      break;
    }
    case 5: a = 1, b = 3; break;
    case 6: case 7: case 8: case 9: case 11: a = 0, b = 2; break;
    default: break;
  }
  *lo = std::max(a, 0);
  *hi = std::min(b, kTyreTypeCount - 1);
}

// The value is the tyre pressure, from half to one and a half times the left pressure of the first
// named setup: 220 gives 110 to 330. Without named setups both bounds are 0.
void Car::GetSetupValueRange(int32_t axle, int32_t* lo, int32_t* hi) const {
  const float p = namedSetups.empty() ? 0.0f : static_cast<float>(namedSetups[0].setup.axles[axle & 1].pressureLeft);
  *lo = RoundToInt(0.5f * p);
  *hi = RoundToInt(1.5f * p);
}

void Car::GetRideHeightRange(int32_t axle, float* lo, float* hi) const {
  const float r = namedSetups.empty() ? 0.0f : namedSetups[0].setup.axles[axle & 1].rideHeightReduction;
  const float d = std::min(0.08f, std::fabs(tyreShapes[axle & 1].axleTravel - r));
  *lo = r - d;
  *hi = r + d;
}

void Car::GetSeatLayout(bool* offCentre, bool* rearSeats) const {
  *offCentre = (definitionFlags & kDefOffCentreDriver) && std::fabs(driverPosition[0]) > 0.2f;
  *rearSeats = (definitionFlags & kDefRearSeats) != 0;
}

// The load on the wheels with 70 kg for each of five or two occupants, at the speed where drag
// uses up the engine's power. That speed is the cube root of power over drag area, because drag
// power grows with the cube of speed. A negative lift area adds load. The aero sums and the
// drivetrain efficiency must be up to date before the call.
float Car::ReferenceLoad() const {
  const int n = (definitionFlags & kDefRearSeats) ? 5 : 2;
  const float g = gBodyWorld ? gBodyWorld->Gravity() : -9.81f;
  const float dragArea = totalDragArea > 0.0f ? totalDragArea : 1.0f;
  const float v = static_cast<float>(
      sim::Pow(static_cast<double>(drivetrainEfficiency * engine.maxPower / dragArea), 0.333333));
  return (baseMass + 70.0f * n) * -g - totalLiftArea * v * v;
}

// A negative load turns the range round, with lo above hi, so a caller has to check the order
// before clamping.
void Car::GetBrakeTorqueRange(float* lo, float* hi) const {
  *hi = ReferenceLoad() * tyreShapes[1].radius * 0.41f;
  *lo = 0.24f * *hi;
}

void Car::GetWeightScaledLimits(float* springMin, float* springMax, float* damperMin, float* damperMax,
                                float* antiRollMax) const {
  const float w = ReferenceLoad();
  // Up goes to the next multiple above, and an exact multiple still moves up a whole step. A load
  // of 11183 gives 123013, rounded to 130000, so springs run from 13000 to 130000.
  const float a = Up(11.0f * w, 10000.0f);
  const float b = Up(1.1f * w, 1000.0f);
  *springMin = a / 10.0f, *springMax = a;
  *damperMin = b / 10.0f, *damperMax = b;
  *antiRollMax = a;
}

void Car::SplitDownforce(float* rear, float* front) const {
  *rear = *front = 0.0f;
  if (!(wheelbase != 0.0f)) return;
  for (const CarAeroSetup& a : aeroRecords) {
    if (!(a.flags & 1)) continue;
    // The record's place along the wheelbase, 0 at the rear axle and 1 at the front. At 0.25 the
    // rear takes three quarters of the downforce; behind the rear axle t is negative, so the rear
    // takes more than the whole and the front is unloaded.
    const float t = (a.centre.y - axleY[0]) / wheelbase;
    *rear -= (1.0f - t) * a.lift;
    *front -= t * a.lift;
  }
}

void Car::SumRollStiffness(float* rear, float* front) const {
  if (!setup) {
    *rear = *front = 0.0f;
    return;
  }
  *rear = 2.0f * setup->axles[0].antiRollStiffness + setup->axles[0].springStiffness;
  *front = 2.0f * setup->axles[1].antiRollStiffness + setup->axles[1].springStiffness;
}

// The flag it sets is tyreDestroyed.
void Car::FlagAxleWheels(int32_t axle) {
  for (int i = 0; i < wheelCount; ++i)
    if (static_cast<int32_t>(wheels[i].axle) == axle) wheels[i].tyreDestroyed = 1;
}

void Car::ChangeWornTyres(int32_t wearLimit) {
  for (int i = 0; i < wheelCount; ++i)
    if (wheels[i].NeedsNewTyres(wearLimit)) wheels[i].FitNewTyres(tyreShapes[wheels[i].axle & 1], parked != 0);
}

// The balance is the front share in percent. The factor 2 makes 50 % give each wheel the setup's
// torque: with a torque of 1000 and a balance of 60 a front wheel gets 1200 and a rear one 800.
void Car::ApplyBrakeSetup() {
  if (!setup) return;
  const float balance = setup->brakeBalance / 100.0f;
  tyreShapes[0].brakeTorque = 2.0f * (1.0f - balance) * setup->brakeTorque;
  tyreShapes[1].brakeTorque = 2.0f * balance * setup->brakeTorque;
  for (int i = 0; i < wheelCount; ++i) wheels[i].maxBrakeTorque = tyreShapes[wheels[i].axle & 1].brakeTorque;
}

void Car::UpdateMassScaledValues() {
  // Falls back from the current full mass to the defined mass and then to 1000 kg, so the division
  // holds.
  const float m = currentFull.mass > 0.0f ? currentFull.mass : (mass > 0.0f ? mass : 1000.0f);
  const float f = std::sqrt(1000.0f / m);
  massScale = f;
  // Both values grow with the square root of mass: at 4000 kg f is 0.5, which gives 400 and 40000.
  steeringDamping = 200.0f / f;
  steeringStiffness = 20000.0f / f;
}

void Car::BuildWheelGraphics() {
  uint32_t lowRes = 0;
  // Just the first 12 characters are compared, and when several configurations match, the last one
  // decides.
  for (int i = 0; i < configurationCount; ++i)
    if (std::strncmp(configurations[i].name, "Low Res Wheels ", 12) == 0) lowRes = configurations[i].value;
  const uint32_t rim = (lowRes & 6) ? kRimPlain : kRimMesh;
  for (TyreShape& t : tyreShapes)
    t.Build(t.hubOffset, colourIndex, wheelMeshData, rim, vehicleClass == 0, vehicleClass == 10);
  ApplyWheelColourCode();
  wheelMeshesPending = 1;
}

void Car::ApplyWheelColourCode() {
  const std::vector<ColourCodeEntry>& wheelColours = wheelMeshData.colourCodes.entries;
  if (wheelMesh.colourCodes.entries.empty() || wheelColours.empty()) return;
  // The first entry serves when no spoke entry is found. The six bytes compared below include the
  // terminating zero, so a longer word starting with "spoke" is not taken.
  const ColourCodeEntry* from = &wheelColours.front();
  for (const ColourCodeEntry& e : wheelColours)
    if (e.code[0] == 'M' && e.code[1] == '2' && std::memcmp(e.kept, "spoke", 6) == 0) from = &e;
  ColourCodeEntry& to = wheelMesh.colourCodes.entries.front();
  to.red = from->red, to.green = from->green, to.blue = from->blue, to.flags = from->flags;
}

void Car::GearRatiosFromSetup(CarSetup& setupInUse) {
  // Each gear is held to at most the value of the gear before it. Working upwards lets one low
  // value carry through to the higher gears, and the result is written back to the setup.
  for (int g = 1; g < 7; ++g) setupInUse.gears[g] = std::min(setupInUse.gears[g], setupInUse.gears[g - 1]);
  // Index 1 is the position with no ratio; the seven gears follow from index 2. A gear value of 0
  // gives 0.5 and 65535 gives 7.5.
  gearRatios[1] = 0.0f;
  for (int g = 0; g < 7; ++g) gearRatios[2 + g] = 0.5f + 7.0f * setupInUse.gears[g] / 65535.0f;
}

void Car::OpenRoofFromConfiguration(const CarSetup& setupInUse) {
  openRoof = 0;
  if (setupInUse.configuration < configurationCount)
    openRoof = NameIs(configurations[setupInUse.configuration].name, 12, "OPEN ROOF");
  race.openRoof = openRoof;
}

// Overrides whatever the setup asks for: the differential is locked, and toe 9 and camber 45 are
// the byte values that SetUpWheel and the geometry steps read as zero angle.
void Car::SolidRearAxleSetup(CarSetup& setupInUse, const VehicleClass& vc) {
  if (vc.solidRearAxle) {
    setupInUse.axles[0].diffType = 1;
    setupInUse.axles[0].toe = 9;
    setupInUse.axles[0].camberLeft = setupInUse.axles[0].camberRight = 45;
    solidRearAxle = 1;
  } else {
    solidRearAxle = 0;
  }
}

// Brings a setup into the ranges that the range queries report. Brakes, springs and dampers are
// left for later, as their limits depend on the aero sums.
void Car::ClampEditedSetup(CarSetup& setupInUse) {
  CarSetup::Validate(&setupInUse);
  // The upper bound is raised to the lower one where the limits are reversed, since std::clamp
  // needs them in order.
  setupInUse.rearWing = ClampByte(setupInUse.rearWing, wingLimits[0], std::max(wingLimits[0], wingLimits[1]));
  setupInUse.frontWing = ClampByte(setupInUse.frontWing, wingLimits[4], std::max(wingLimits[4], wingLimits[5]));
  // The largest lock among the named setups is the limit.
  uint8_t lock = 0;
  for (const NamedSetup& n : namedSetups) lock = std::max(lock, n.setup.steeringLock);
  setupInUse.steeringLock = std::min(setupInUse.steeringLock, lock);
  for (int a = 0; a < 2; ++a) {
    AxleSetup& A = setupInUse.axles[a];
    float lo, hi;
    GetRideHeightRange(a, &lo, &hi);
    A.rideHeightReduction = std::clamp(A.rideHeightReduction, lo, hi);
    A.reserved = 0.0f;
    int32_t tl, th;
    GetTyreTypeRange(&tl, &th);
    A.tyreType = ClampByte(A.tyreType, tl, th);
    int32_t pl, ph;
    GetSetupValueRange(a, &pl, &ph);
    A.pressureLeft = static_cast<uint16_t>(std::clamp<int32_t>(A.pressureLeft, pl, std::max(pl, ph)));
    A.pressureRight = static_cast<uint16_t>(std::clamp<int32_t>(A.pressureRight, pl, std::max(pl, ph)));
  }
}

// Collects the mount points from parts of kinds 1 to 3 as integers in 65536ths. Clearing first
// keeps points of an earlier run from surviving, and of two parts with the same kind and end the
// later one wins.
void Car::SuspensionMountPoints() {
  for (TyreShape& t : tyreShapes)
    for (auto& p : t.mountPoints) p[0] = p[1] = p[2] = 0;
  for (const CarPartRecord& p : parts) {
    if (p.kind < 1 || p.kind > 3) continue;
    static const int kSlot[4] = {0, 1, 0, 2};  // kind 1 -> point 2, 2 -> point 1, 3 -> point 3
    TyreShape& t = tyreShapes[p.y >= 0 ? 1 : 0];
    int32_t* q = t.mountPoints[kSlot[p.kind]];
    q[0] = p.x, q[1] = p.y, q[2] = p.z;
  }
}

void Car::TyreTypesAndCaster(CarSetup& setupInUse) {
  const CarSetup* first = namedSetups.empty() ? &setupInUse : &namedSetups[0].setup;
  for (int a = 0; a < 2; ++a) {
    TyreShape& t = tyreShapes[a];
    // PlaceWheelsOnAxles fills these again. A pointer left from an earlier run would make an axle
    // look complete in AxlesAndDifferentials.
    t.leftWheel = t.rightWheel = nullptr;
    t.tyreType = TyreTypeIndex(setupInUse.axles[a].tyreType);
    if (t.suspensionType == 0 || t.suspensionType == 4) {
      // The rear caster comes from the first named setup, whatever the setup in use says. The
      // front uses its own value unless that is 0.
      uint8_t caster = a == 0 ? first->axles[0].caster
                              : (setupInUse.axles[1].caster ? setupInUse.axles[1].caster : first->axles[1].caster);
      // Caster is in tenths of a degree: 1 to 6 degrees for suspension type 4, 4 to 24 for type 0.
      caster = t.suspensionType == 4 ? ClampByte(caster, 10, 60) : ClampByte(caster, 40, 240);
      setupInUse.axles[a].caster = caster;
      t.casterAngle = caster * kPi / 1800.0f;
    } else {
      setupInUse.axles[a].caster = 0;
    }
  }
}

// The rear takes the front's sizes. It has to run before BuildWheelGraphics, which builds the
// shapes.
void Car::SharedTyreSize() {
  if (definitionFlags & kDefSharedTyreSize) {
    tyreShapes[0].treadWidth = tyreShapes[1].treadWidth;
    tyreShapes[0].aspectRatio = tyreShapes[1].aspectRatio;
    tyreShapes[0].rimRadius = tyreShapes[1].rimRadius;
    tyreShapes[0].rimWidth = tyreShapes[1].rimWidth;
  }
}

void Car::PartAndLinkFlags() {
  // These flags are derived again from the links below, so old ones must go first.
  definitionFlags &= ~(0x200u | 0x800u | 0x1000u);
  for (CarPartRecord& p : parts) {
    p.flags &= static_cast<uint16_t>(~1u);
    p.value = 0.0f;
  }
  for (CarLinkRecord& l : links) {
    // A link of 4 kg per metre gets a radius of 0.02. The test for zero keeps the radius of a link
    // whose mass an earlier run removed.
    if (l.massPerMetre != 0.0f) l.drawRadius = std::sqrt(std::fabs(l.massPerMetre)) * 0.01f;
    bool valid = true;
    for (int16_t e : {l.partA, l.partB}) {
      // Negative ends are special codes that set flags on the car. They are not part indices, so
      // such a link also counts as invalid and loses its mass.
      if (e == -6 || e == -4 || e == -3) definitionFlags |= 0x1200u;
      if (e == -5 || e == -2 || e == -1) definitionFlags |= 0xa00u;
      if (e < 0 || static_cast<size_t>(e) >= parts.size()) valid = false;
    }
    if (!valid) {
      l.massPerMetre = 0.0f;
      continue;
    }
    for (int16_t e : {l.partA, l.partB}) {
      CarPartRecord& p = parts[e];
      // A part keeps the largest radius of the valid links that meet at it.
      p.value = std::max(p.value, l.drawRadius);
      if (l.flags & 1) {
        p.flags |= 1;
        definitionFlags |= 0x200u;
      }
    }
  }
}

void Car::PlaceWheelsOnAxles(const CarSetup& setupInUse) {
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // Starts again from the defined position, so repeated set-ups do not build on a moved wheel.
    w.position = w.definedPosition;
    w.axle = w.position.y > 0.0f ? 1u : 0u;
    // Within 1 cm of the centre line the side is 0. Such a wheel is stored as the left one, so
    // alone it does not make a complete axle.
    w.side = w.position.x > 0.01f ? 1.0f : (w.position.x < -0.01f ? -1.0f : 0.0f);
    TyreShape& t = tyreShapes[w.axle];
    if (w.side > 0.0f)
      t.rightWheel = &w;
    else
      t.leftWheel = &w;
    // Gives 0 rear left, 1 rear right, 2 front left and 3 front right.
    w.wheelIndex = (w.side > 0.0f ? 1u : 0u) + 2u * w.axle;
    const AxleSetup& A = setupInUse.axles[w.axle];
    w.coldPressure = (w.side > 0.0f ? A.pressureRight : A.pressureLeft) * 1000.0f;
  }
}

void Car::AxlesAndDifferentials(CarSetup& setupInUse) {
  for (int a = 0; a < 2; ++a) {
    TyreShape& t = tyreShapes[a];
    t.axlePresent = t.leftWheel && t.rightWheel;
    if (t.axlePresent) {
      if (definitionFlags & kDefOpenDiffs)
        setupInUse.axles[a].diffType = 0;
      else if (definitionFlags & kDefCoastIsPower)
        setupInUse.axles[a].lockingCoast = setupInUse.axles[a].lockingPower;
    }
    // Bit a of driveType stands for axle a: 1 is rear drive, 2 front and 3 both.
    t.lockedAxle = t.axlePresent && (driveType & (1u << a)) && setupInUse.axles[a].diffType == 1;
  }
}

void Car::DriveLayout(const VehicleClass& vc) {
  // Driving both axles needs two wheels on each; otherwise the car becomes rear driven.
  if (driveType == 3 && !(tyreShapes[0].axlePresent && tyreShapes[1].axlePresent)) driveType = 1;
  if (driveType == 3) {
    // The two factors add up to 2, so an even split gives 1 each, the same as with one driven
    // axle. A front split of 0.4 gives 1.2 rear and 0.8 front.
    rearTorqueFactor = 2.0f * (1.0f - frontTorqueSplit);
    frontTorqueFactor = 2.0f * frontTorqueSplit;
  } else {
    rearTorqueFactor = frontTorqueFactor = 1.0f;
  }
  // The class's own drive type.
  if (vc.driveType != 4) driveType = static_cast<uint8_t>(vc.driveType);
  if (solidRearAxle || vehicleClass == 0)
    drivetrainEfficiency = 0.9f;
  else
    drivetrainEfficiency = driveType == 3 ? 0.8f : 0.85f;
}

// Fills one wheel from its axle's shape and setup. It also adds to steeringInertia and
// drivenWheelCount, so the caller must zero both before the first wheel.
void Car::SetUpWheel(CarWheel& wheel, const CarSetup& setupInUse) {
  const TyreShape& T = tyreShapes[wheel.axle];
  const AxleSetup& G = setupInUse.axles[wheel.axle];
  const float R = T.radius, wd = T.treadWidth, r = T.rimRadius;
  wheel.antiRollForce = wheel.wheelTorque = 0.0f;
  // 12 kg per square metre over two side discs, the tread and the rim band. A radius of 0.3, a
  // width of 0.2 and a rim of 0.2 give about 14.3 kg.
  wheel.mass = 12.0f * 2.0f * kPi * (R * R + R * wd + r * wd);
  wheel.inertia = 0.5f * wheel.mass * R * R;
  wheel.rideHeightReduction = G.rideHeightReduction;
  wheel.springRate = wheel.bumpRate = wheel.reboundRate = 0.0f;
  // Tenths of a degree around 9: a byte of 19 is one degree.
  wheel.toe = (static_cast<int>(G.toe) - 9) * kPi / 1800.0f;
  wheel.maxTravel = std::max(0.0f, T.axleTravel - G.rideHeightReduction);
  if (wheel.axle == 1) steeringInertia += 0.5f * wheel.mass * R * R;
  wheel.driven = (driveType >> wheel.axle) & 1u;
  if (wheel.driven) ++drivenWheelCount;
  const float s = wheel.side;
  // The x of a mount point is multiplied by the side, so one set of points serves both wheels of
  // an axle.
  for (int k = 0; k < 3; ++k)
    wheel.mount[k] = {T.mountPoints[k][0] / 65536.0f * s, T.mountPoints[k][1] / 65536.0f,
                  T.mountPoints[k][2] / 65536.0f};
  wheel.armVector = {};
  wheel.armRestAngle = 0.0f;
  wheel.camberCos = wheel.camberSin = 0.0f;
  wheel.suspensionType = T.suspensionType;
  const uint8_t camberByte = s > 0.0f ? G.camberRight : G.camberLeft;
  if (T.suspensionType == 3 || T.suspensionType == 4) {
    ArmSuspensionGeometry(wheel, T, G, camberByte);
  } else {
    FixedHubGeometry(wheel, T, camberByte);
  }
  wheel.UpdateGeometry(T);
}

void Car::ArmSuspensionGeometry(CarWheel& wheel, const TyreShape& shape, const AxleSetup& axleSetup,
                                uint8_t camberByte) {
  const float s = wheel.side;
  // One step from 45 is a tenth of a degree, as 45 steps make pi / 40, or 4.5 degrees. The quarter
  // turn and the shape's base camber are added before the side mirrors the angle.
  const float e = ((static_cast<int>(camberByte) - 45) * kPi / 40.0f / 45.0f + shape.camberBase + kPi / 2.0f) * s;
  wheel.camberCos = static_cast<float>(sim::Cos(e));
  wheel.camberSin = static_cast<float>(sim::Sin(e));
  // An arm length of 0 is replaced by 1 to keep the division below defined.
  const float arm1 = shape.arm1Length != 0.0f ? shape.arm1Length : 1.0f;
  wheel.armRestAngle = static_cast<float>(
      sim::Atan((axleSetup.rideHeightReduction - shape.uprightHalfLength - wheel.mount[1].z) / arm1));
  const Vec3& p1 = wheel.mount[0];
  const Vec3& p2 = wheel.mount[1];
  const Vec3& p3 = wheel.mount[2];
  if (shape.suspensionType == 3) {
    wheel.armVector = {p3.x - p2.x, 0.0f, p3.z - p2.z};
    wheel.nominalLateral = (shape.hubOffset + shape.arm1Length) * s + p2.x;
  } else {
    wheel.armVector = {p1.x - p2.x, 0.0f, p1.z - p2.z};
    // Type 4 has two arms, so the lateral position is the mean of their outer ends plus the hub
    // offset; type 3 uses one arm.
    wheel.nominalLateral = ((shape.arm2Length * s + p1.x) + (s * shape.arm1Length + p2.x)) * 0.5f + shape.hubOffset * s;
  }
}

void Car::FixedHubGeometry(CarWheel& wheel, const TyreShape& shape, uint8_t camberByte) {
  const float R = shape.radius;
  const float s = wheel.side;
  const float c = (static_cast<int>(camberByte) - 45) * kPi / 40.0f / 45.0f;
  const float a = shape.hubOffset, h = shape.trackWidth, k = shape.steeringInclination, q = shape.casterAngle;
  const float y0 = wheel.axle == 1 ? wheelbaseAddition : 0.0f;
  const float sc = static_cast<float>(sim::Sin(c)), cc = static_cast<float>(sim::Cos(c));
  // The track width decides the wheel's x; the defined x has already served to pick the side.
  // Without camber a track of 1.5 and a hub offset of 0.05 put the wheel at 0.70, and
  // nominalLateral then comes to 0.75, half the track.
  const float x = s * (sc * R + 0.5f * h - cc * a);
  wheel.position.x = wheel.definedPosition.x = x;
  wheel.nominalLateral = x + s * cc * a;
  const float c2 = c * s;
  const float s2 = static_cast<float>(sim::Sin(c2)), k2 = static_cast<float>(sim::Cos(c2));
  wheel.contactOffset = {-R * s2 + s * a * k2, y0, -R * k2 - s * a * s2};
  wheel.spinAxis = {k2, 0.0f, -s2};
  // A unit vector, tilted sideways by the inclination and lengthwise by the caster; with both at 0
  // it points straight up.
  wheel.steeringAxis = {static_cast<float>(sim::Sin(-k * s)),
                    static_cast<float>(-sim::Sin(q) * sim::Cos(k * s)),
                    static_cast<float>(sim::Cos(q) * sim::Cos(k * s))};
  // With suspension type 2 the wheel moves along its steering axis, otherwise straight up and
  // down.
  wheel.travelDirection = shape.suspensionType == 2 ? wheel.steeringAxis : Vec3{0.0f, 0.0f, 1.0f};
}

void Car::TyreVolumesAndAreas() {
  for (int a = 0; a < 2; ++a) {
    TyreShape& T = tyreShapes[a];
    const float R = T.radius, r = T.rimRadius, b = T.rimWidth, t = T.innerWidth;
    T.rimVolume = 2.0f * kPi * b * r * 0.02f * R;
    T.airVolume = kPi * (R * R - r * r) * t;
    // A parked car has one zone around the tyre, any other car 16. The tread is also split into
    // three bands across its width.
    const float n = parked ? 1.0f : 16.0f;
    T.zoneArea = t / 3.0f * 2.0f * kPi * R / n;
    T.carcassArea = (R - r) * 2.0f * kPi * R / n;
  }
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // Cold pressure is measured above the atmosphere, so it is added to it. A cold pressure equal
    // to the atmosphere gives twice the air mass of an unfilled tyre, at 1.205 kg per cubic metre.
    w.airMass = (kAtmosphericPressure + w.coldPressure) / kAtmosphericPressure * tyreShapes[w.axle].airVolume * 1.205f;
  }
}

void Car::AxlePositionsAndWheelbase() {
  axleY[0] = axleY[1] = 0.0f;
  // The last wheel on an axle sets its position, and an axle without wheels stays at 0.
  for (int i = 0; i < wheelCount; ++i) axleY[wheels[i].axle] = wheels[i].position.y;
  wheelbase = axleY[1] - axleY[0] + wheelbaseAddition;
}

// Resets the records, then places them from the body's nodes of kinds 6 to 9. It needs axleY and
// wheelbase, so it runs after AxlePositionsAndWheelbase.
void Car::PlaceAeroRecords(const CarSetup& setupInUse) {
  for (CarAeroSetup& a : aeroRecords) {
    a.flags = 0;
    a.angle = 0.0f;
    a.wake = 0.0f;
    a.centre = {};
    a.lift = a.liftArea;
    a.drag = a.dragArea;
  }
  if (bodyObject) {
    for (const QmeObject& node : bodyObject->children) {
      if (node.kind < 6 || node.kind > 9) continue;
      // The node is shared by every car of the model: its placement on the
      // centre line (and the undertray's y) is taken here, not written back.
      Vec3 p = {0.0f, node.position.y / 65536.0f, node.position.z / 65536.0f};
      auto wing = [&](CarAeroSetup& rec, int degrees, float wake, uint32_t extra) {
        rec.wake = wake;
        // A zero lift area leaves the record inactive, so SumAeroRecords skips it.
        if (rec.liftArea == 0.0f) return;
        rec.flags |= 1u | ((definitionFlags & kDefWingsToTyres) ? extra : 0u);
        const float alpha = kPi * degrees / 180.0f;
        rec.angle = alpha;
        rec.centre = p;
        // At 30 degrees both factors come to 0.9 + 0.1 = 1, so the record has exactly its defined
        // areas. At 0 degrees a tenth of each remains.
        rec.lift = (1.03923f * static_cast<float>(sim::Sin(2.0f * alpha)) + 0.1f) * rec.liftArea;
        rec.drag = (1.8f * (1.0f - static_cast<float>(sim::Cos(2.0f * alpha))) + 0.1f) * rec.dragArea;
      };
      auto plain = [&](CarAeroSetup& rec) {
        rec.wake = 0.5f;
        if (rec.liftArea == 0.0f) return;
        rec.flags |= 1u;
        rec.centre = p;
        rec.lift = rec.liftArea;
        rec.drag = rec.dragArea;
      };
      switch (node.kind) {
        // The limit byte is read as signed: 250 means -6, so a wing setting of 10 gives 4 degrees.
        case 6: wing(aeroRecords[0], setupInUse.rearWing + static_cast<int8_t>(wingLimits[2]), 0.3f, 4u); break;
        case 7: wing(aeroRecords[1], setupInUse.frontWing + static_cast<int8_t>(wingLimits[6]), 0.7f, 2u); break;
        case 8:
          // Placed at 40 % of the wheelbase ahead of the rear axle, whatever y the node has.
          p.y = RoundToInt((0.4f * wheelbase + axleY[0]) * 65536.0f) / 65536.0f;
          plain(aeroRecords[2]);
          break;
        default: plain(aeroRecords[3]); break;
      }
    }
  }
  // The body's own drag, with the open roof's share; at the centre of mass
  // when the model places none.
  if (openRoof && (definitionFlags & kDefOpenRoofDrag)) aeroRecords[3].drag += 0.05f;
  // A body record with no lift area is also left unplaced by plain, so it comes here and its drag
  // still counts.
  if (!(aeroRecords[3].flags & 1)) {
    aeroRecords[3].flags = 1;
    aeroRecords[3].centre = {0.0f, centreOfMass.y, centreOfMass.z};
    aeroRecords[3].wake = 0.5f;
  }
}

void Car::SumAeroRecords() {
  ClearAeroSums();
  for (const CarAeroSetup& a : aeroRecords) {
    if (!(a.flags & 1)) continue;
    // The first two totals hold the values at the set wing angles, which EstimateTopSpeed uses.
    // The area totals ignore the angles and feed ReferenceLoad.
    totalDrag += a.drag;
    totalLift += a.lift;
    totalDragArea += a.dragArea;
    totalLiftArea += a.liftArea;
  }
}

void Car::WheelLoadLimits() {
  const float m = fullRecord.mass;
  const Vec3 c = fullRecord.centre;
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // The nearer the axle is to the centre of mass, the larger its share. At 1.0 from it with a
    // wheelbase of 2.5 the share is 0.6, which for 1000 kg gives a vertical limit of 17658 N and
    // twice that sideways.
    const float share = wheelbase != 0.0f ? 1.0f - std::fabs(w.position.y - c.y) / wheelbase : 1.0f;
    w.verticalLoadLimit = 3.0f * share * m * 9.81f;
    w.verticalDamageRate = 0.06f;
    w.lateralLoadLimit = 6.0f * share * m * 9.81f;
    w.lateralDamageRate = 1.2f;
  }
}

void Car::BodyExtentAndStiffness() {
  const float m = fullRecord.mass;
  // Starting from the engine's height gives a usable value even without contact points.
  lowestBodyPoint = enginePosition[2];
  radius = 0.0f;
  // As stiffness follows mass, the heavier of two cars takes the smaller part of the depth in
  // ApplyContactDamage.
  stiffness = 300.0f * m;
  damping = 15.0f * m;
  halfWidth = std::max(std::fabs(bounds[kBoundMaxX]), std::fabs(bounds[kBoundMinX]));
  float r2 = 0.0f;
  for (int i = 0; i < contactCount; ++i) {
    const Vec3& p = contacts[i].local;
    r2 = std::max(r2, p.x * p.x + p.y * p.y + p.z * p.z);
    lowestBodyPoint = std::min(lowestBodyPoint, p.z);
  }
  radius = std::sqrt(r2);
  referencePoint = {0.0f, 0.0f, lowestBodyPoint};
  centreOfMassHeight = fullRecord.centre.z - std::max(tyreShapes[0].axleTravel - tyreShapes[0].radius,
                                                      tyreShapes[1].axleTravel - tyreShapes[1].radius);
}

void Car::ClampBrakeSetup(CarSetup& setupInUse, const VehicleClass& vc) {
  float lo, hi;
  GetBrakeTorqueRange(&lo, &hi);
  // Skipped when a negative load has reversed the range.
  if (hi >= lo) setupInUse.brakeTorque = std::clamp(setupInUse.brakeTorque, lo, hi);
  // A balance of 0 makes ApplyBrakeSetup send the whole torque to the rear wheels.
  if (!vc.brakeBalanceAdjustable) setupInUse.brakeBalance = 0;
  ApplyBrakeSetup();
}

void Car::ClampSuspensionSetup(CarSetup& setupInUse) {
  float smin, smax, dmin, dmax, amax;
  GetWeightScaledLimits(&smin, &smax, &dmin, &dmax, &amax);
  for (int a = 0; a < 2; ++a) {
    AxleSetup& A = setupInUse.axles[a];
    A.springStiffness = std::clamp(A.springStiffness, smin, smax);
    A.bumpDamping = std::clamp(A.bumpDamping, dmin, dmax);
    A.reboundDamping = std::clamp(A.reboundDamping, dmin, dmax);
    // Taken from the rebound value after its clamping, so the bump value may end up below dmin.
    if (definitionFlags & kDefHalfBump) A.bumpDamping = A.reboundDamping * 0.5f;
    const bool noBar = a == 0 ? (definitionFlags & kDefNoRearAntiRoll) : (definitionFlags & kDefNoFrontAntiRoll);
    A.antiRollStiffness = noBar ? 0.0f : std::clamp(A.antiRollStiffness, 0.0f, amax);
  }
}

void Car::WheelSpringsAndDampers(const CarSetup& setupInUse) {
  for (int i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    if (w.suspensionType == 0) continue;
    const AxleSetup& A = setupInUse.axles[w.axle];
    // A spring in damage state 3 gives neither spring force nor damping. Wheels of suspension type
    // 0 keep the zero rates from SetUpWheel.
    const bool broken = w.damage[kDamageSpring] == 3;
    w.springRate = broken ? 0.0f : A.springStiffness;
    w.bumpRate = broken ? 0.0f : A.bumpDamping;
    w.reboundRate = broken ? 0.0f : A.reboundDamping;
  }
}

void Car::CrankAxisFromLayout() {
  const float v = (definitionFlags & kDefCrankPositive) ? 1.0f : -1.0f;
  crankAxis = (definitionFlags & kDefEngineAcross) ? Vec3{v, 0.0f, 0.0f} : Vec3{0.0f, v, 0.0f};
}

// The cube root of power over drag, capped at 200. A power of 300000 at 0.85 efficiency with a
// drag of 0.5 gives about 80; without drag the cap itself is used.
void Car::EstimateTopSpeed() {
  topSpeedEstimate =
      totalDrag > 0.0f
          ? std::min(200.0f, static_cast<float>(sim::Pow(
                                 static_cast<double>(engine.maxPower * drivetrainEfficiency / totalDrag), 0.333333)))
          : 200.0f;
}

void Car::LiveSetupValues(const CarSetup& setupInUse) {
  delayedPacketCountdowns[0] = delayedPacketCountdowns[1] = 0;
  liveBrakeBalance = setupInUse.brakeBalance;
  liveAntiRoll[0] = setupInUse.axles[0].antiRollStiffness;
  liveAntiRoll[1] = setupInUse.axles[1].antiRollStiffness;
  tyreRadiusRatio = tyreShapes[1].radius > 0.0f ? tyreShapes[0].radius / tyreShapes[1].radius : 1.0f;
}

// Rebuilds the car from its setup and may be called again. With keepMass set, the link flags and
// mass records of an earlier run stay in use. Without a setup the first named one is taken, and
// without any of those nothing changes.
void Car::SetupPhysics(int32_t keepMass) {
  if (!setup) {
    if (namedSetups.empty()) return;
    setup = &namedSetups[0].setup;
    setupIndex = 0;
  }
  CarSetup& setupInUse = *setup;
  const VehicleClass& vc = ClassOf(*this);
  // The engine is rebuilt below without a restriction. Clearing these lets ApplyHostHandicaps
  // notice a handicap as new and put it on again.
  appliedRestriction = appliedAddedMass = appliedAddedMassPosition = 0;
  GearRatiosFromSetup(setupInUse);
  OpenRoofFromConfiguration(setupInUse);
  SolidRearAxleSetup(setupInUse, vc);
  // Index -1 marks the setup that gets the full clamping; others pass with just the later brake
  // and suspension limits.
  if (setupIndex == -1) ClampEditedSetup(setupInUse);
  maxSteerAngle = setupInUse.steeringLock;
  SuspensionMountPoints();
  finalDrive = 0.5f + 7.0f * setupInUse.finalDrive / 65535.0f;
  frontTorqueSplit = setupInUse.frontTorqueSplit * 0.01f;
  TyreTypesAndCaster(setupInUse);
  upshiftAid = downshiftAid = autoGearRequest = autoClutch = 0;
  SharedTyreSize();
  BuildWheelGraphics();
  if (!keepMass) PartAndLinkFlags();
  engine.Build(vc, gearboxKind);
  PlaceWheelsOnAxles(setupInUse);
  AxlesAndDifferentials(setupInUse);
  DriveLayout(vc);
  gearPositions = static_cast<uint8_t>(std::clamp<int>(gearPositions, vc.gearPositionsMin, vc.gearPositionsMax));
  // A gear the class does not have falls back to index 1, the one with ratio 0.
  if (gearIndex >= gearPositions) gearIndex = 1;
  drivenWheelCount = 0;
  steeringInertia = 0.0f;
  for (int i = 0; i < wheelCount; ++i) SetUpWheel(wheels[i], setupInUse);
  TyreVolumesAndAreas();
  if (!keepMass) {
    ComputeMassProperties(1);
    ComputeMassProperties(2);
  }
  AxlePositionsAndWheelbase();
  PlaceAeroRecords(setupInUse);
  SumAeroRecords();
  UpdateMassScaledValues();
  WheelLoadLimits();
  BodyExtentAndStiffness();
  // From here on the limits come from ReferenceLoad, which needs the efficiency from DriveLayout
  // and the sums from SumAeroRecords.
  ClampBrakeSetup(setupInUse, vc);
  ClampSuspensionSetup(setupInUse);
  WheelSpringsAndDampers(setupInUse);
  CrankAxisFromLayout();
  EstimateTopSpeed();
  LiveSetupValues(setupInUse);
  ApplyHostHandicaps();
}

// Puts added mass and intake restriction on the car. It can run again on its own, as it compares
// with what was last applied and redoes just what changed.
void Car::ApplyHostHandicaps() {
  if (!setup) return;
  CarSetup& S = *setup;
  // At most 10 kg for every 500 kg of the car, at most 200 kg; a mass out
  // of range (or not a number) takes the bound it passed.
  const float fiftieth = 0.02f * baseMass;
  // A car of 600 kg has a fiftieth of 12 and a cap of 120 kg; from 1000 kg on the cap is 200.
  const int32_t cap = !(fiftieth < 20.0f) ? 200 : fiftieth > 0.0f ? std::min(10 * RoundToInt(fiftieth), 200) : 0;
  if (S.addedMass > cap) S.addedMass = static_cast<uint8_t>(std::max(cap, 0));
  const int index = CarIndexByCode(code);
  const HostHandicap host = index >= 0 ? gHostHandicaps[index] : HostHandicap{};
  // The larger of the setup's and the host's value counts, not their sum.
  const uint8_t added = std::max(S.addedMass, host.addedMass);
  const uint8_t restriction = std::max(S.intakeRestriction, host.intakeRestriction);
  if (added != appliedAddedMass || S.addedMassPosition != appliedAddedMassPosition) {
    appliedAddedMass = added;
    appliedAddedMassPosition = S.addedMassPosition;
    const float k = added;
    const float p = S.addedMassPosition / 100.0f;
    // Copies of the records without added mass are the starting point, so a new value replaces the
    // old one instead of adding to it.
    CarMassRecord body = sprungRecord, full = fullRecord;
    // Position 0 is the rear axle and 100 the front: with axles at -1.3 and 1.2, a position of 50
    // lies at -0.05.
    const float y = axleY[0] + (axleY[1] - axleY[0]) * p;
    const float z = tyreShapes[0].axleTravel + (tyreShapes[1].axleTravel - tyreShapes[0].axleTravel) * p;
    for (CarMassRecord* r : {&body, &full}) {
      // The new centre is the mass-weighted mean. The added mass sits on the centre line, so it
      // adds nothing to the x moment.
      Vec3 mom = {r->centre.x * r->mass, r->centre.y * r->mass, r->centre.z * r->mass};
      r->mass += k;
      mom.y += k * y;
      mom.z += k * z;
      if (r->mass > 0.0f) r->centre = {mom.x / r->mass, mom.y / r->mass, mom.z / r->mass};
    }
    currentSprung = body;
    currentFull = full;
    Mat3 I = baseInertia;
    // The terms of a point mass at (0, y, z) about the origin; with x at 0 the other products
    // vanish.
    I.m[0][0] += (y * y + z * z) * k;
    I.m[1][1] += z * z * k;
    I.m[2][2] += y * y * k;
    I.m[1][2] -= y * z * k;
    I.m[2][1] -= y * z * k;
    currentInertia = I;
  }
  if (restriction != appliedRestriction) {
    appliedRestriction = restriction;
    // The scale is lowered just for the rebuild and then restored, so restrictions never multiply
    // up. A restriction of 20 builds the engine with 0.8 of its torque scale.
    const float saved = engine.torqueScale;
    engine.torqueScale = saved * (1.0f - restriction / 100.0f);
    engine.Build(ClassOf(*this), gearboxKind);
    engine.torqueScale = saved;
  }
}
