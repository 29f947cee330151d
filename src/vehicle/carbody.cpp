// The car as a rigid body: the wheels' ground and rim rays in the collision
// pass, the mass properties that follow the fuel, the commit of a step with
// its distance and fuel report, the stand-alone stepping of a garage car and
// the impact list.
#include <cmath>

#include "base/fixedmath_sim.h"
#include "net/netstate.h"
#include "services/session.h"
#include "vehicle/bodymath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/car.h"
#include "vehicle/carstate.h"
#include "vehicle/contacts.h"
#include "vehicle/stepoutputs.h"

using namespace bodymath;

namespace {

// Surface kinds beyond the table are taken as kind 13.

constexpr uint32_t kHighestSurfaceKind = 16;

// Most metres one report may carry. The running sums are 16.16 fixed point, where 2048 m is
// 134217728, so even the doubled limit tested in FinishStep, 268435456, still fits in 32 bits.
constexpr int32_t kReportMetres = 2048;

// A new contact point and normal: the current pair becomes the previous one
// when the contact held, and a fresh contact starts with both alike.
void ShiftContact(bool held, const Vec3& point, const Vec3& normal, Vec3& previousPoint, Vec3& previousNormal,
                  Vec3& currentPoint, Vec3& currentNormal) {
  // The current pair has to be saved before it is overwritten below. In the other order both pairs
  // would come out equal, and the movement of a held contact between two steps would be lost.
  if (held) {
    previousPoint = currentPoint;
    previousNormal = currentNormal;
  } else {
    previousPoint = point;
    previousNormal = normal;
  }
  currentPoint = point;
  currentNormal = normal;
}
// Has to stay below 256, because FinishStep narrows the fuel part to a single byte.
constexpr int32_t kReportFuel = 192;  // hundredths of a litre

Vec3 Column(const Mat3& R, int c) { return {R.m[0][c], R.m[1][c], R.m[2][c]}; }

// a + (b x c) >> 16 per axis with 64-bit products.
FixedVec3 AddScaledFixed(const FixedVec3& a, const FixedVec3& d, int32_t length) {
  // Both factors are 16.16, so the shift brings the product back to 16.16: 65536 (1.0) times 19661
  // (about 0.3) gives 19661. A 32-bit product would overflow at these sizes.
  const auto part = [&](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) * length) >> 16); };
  return WrapAdd(a, FixedVec3{part(d.x), part(d.y), part(d.z)});
}

}  // namespace

// Sets up the rays that VisitContacts, ContactBody and CollideWithGround then narrow down and
// ProcessContactEvents reads. Everything is placed from the predicted position and orientation, so
// the rays belong to the pose the step is heading for. A disabled car gets no new rays.
void Car::DetectContacts(float dt) {
  if (!enabled) return;
  // A moving car burns fuel, so its mass, centre and inertia are rebuilt before the base class
  // works with them. A parked car keeps the values it has.
  if (!parked) ResetMassState();
  RigidBody::DetectContacts(dt);

  const Mat3& Rp = predictedOrientation;
  // The third column is the car's own up axis, so the ground rays follow the body's tilt and do
  // not point straight down in the world.
  const FixedVec3 down = ToFixed(Scale(Column(Rp, 2), -1.0f));
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    const TyreShape& shape = tyreShapes[w.axle & 1u];
    const FixedVec3 hub = WrapAdd(predictedPosition, ToFixed(Mul(Rp, w.hub)));
    Mat3 S;
    float steerSin, steerCos;
    w.steerTrig.Get(w.steeringAngle, steerSin, steerCos);
    Mat3::AxisAngle(S, w.steeringAxis, steerSin, steerCos);
    // The hit is cleared before its origin and direction are filled in, so that no result of the
    // previous step can pass for a contact of this one.
    w.groundHit.Clear();
    w.groundHit.origin =
        AddScaledFixed(WrapAdd(hub, ToFixed(Mul(Rp, Mul(S, w.contactOffset)))), down, shape.detailDistance);
    w.groundHit.direction = down;
    // A side of 0 marks a wheel without a rim ray, and the later passes make the same test before
    // they touch rimHit. Otherwise the sign of side turns the ray outwards along the spin axis,
    // starting half a tread width plus the hub offset from the hub.
    if (w.side != 0.0f) {
      const Vec3 a = Mul(Rp, w.spinAxis);
      w.rimHit.Clear();
      w.rimHit.origin = WrapAdd(hub, ToFixed(Scale(a, (0.5f * shape.treadWidth + shape.hubOffset) * w.side)));
      w.rimHit.direction = ToFixed(Scale(a, w.side));
    }
  }

  windVector = gBodyWorld ? gBodyWorld->Wind() : Vec3{0.0f, 0.0f, 0.0f};
  for (CarAeroSetup& a : aeroRecords) a.airVelocity = windVector;
  wakeFactor = 0.0f;

  if (!gSoloStepping) {
    wake.velocity = velocity;
    // The wake trails along the air flow as the car meets it, wind minus velocity. With still air
    // and 50 m/s forwards it points backwards, and its length down is 50 * 0.24 = 12 m plus the
    // radius.
    const Vec3 leaving = Sub(windVector, velocity);
    const float l2 = Dot(leaving, leaving);
    // The limit is on the squared speed, so it stands for 0.01 m/s. Below it the direction has no
    // meaning and the division by the length could be by zero, so the wake is switched off.
    if (l2 < 0.0001f) {
      wake.direction = {0.0f, 0.0f, 0.0f};
      wake.halfWidth = wake.lengthDown = wake.lengthUp = 0.0f;
      wake.strength = 0.0f;
    } else {
      const float l = std::sqrt(l2);
      wake.direction = Scale(leaving, 1.0f / l);
      wake.halfWidth = radius;
      wake.lengthDown = l * 0.24f + radius;
      wake.lengthUp = -radius;
      wake.strength = 1.0f;
    }
  }
}

void Car::VisitContacts(void* object, uint8_t upper, uint8_t lowerFront, uint8_t lowerRear) {
  bool rims = true;
  // The z component of the up axis is the cosine of the tilt: below -0.7071 the car is more than
  // 135 degrees from upright, above 0.7071 it is within 45 degrees.
  if (lowDetail && orientation.m[2][2] < -0.7071f) {
    // Upside down in low detail the wheels find nothing.
    RigidBody::VisitContacts(object, upper, lowerFront, lowerRear);
    return;
  }
  if (lowDetail && orientation.m[2][2] > 0.7071f && lane >= 1 && lane <= 6) {
    // Upright between the outer lanes: the body only where a wheel has
    // given way, and only the lower points of that end.
    uint8_t front = 0, rear = 0;
    for (int32_t i = 0; i < wheelCount; ++i) {
      const CarWheel& w = wheels[i];
      // A wheel on axle 1 marks the front end, one on axle 0 the rear. If no wheel has given way,
      // the body test and the rim rays are both left out for this object, and just the ground rays
      // are tried.
      if (w.damage[kDamageSpring] == kDamageAtLimit || w.travel > w.maxTravel) (w.axle ? front : rear) = 1;
    }
    rims = front || rear;
    if (rims) RigidBody::VisitContacts(object, 0, front, rear);
  } else {
    RigidBody::VisitContacts(object, upper, lowerFront, lowerRear);
  }
  if (!gBodyWorld) return;
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    if (w.searchCache[1] != 0) {
      w.searchCache[1] -= stepDistance;
      if (w.searchCache[1] < 0) w.searchCache[1] = 0;
    }
    // The ray is copied first because the hit it comes from is also the output of the call.
    const FixedVec3 origin = w.groundHit.origin, direction = w.groundHit.direction;
    gBodyWorld->IntersectObject(object, origin, direction, w.groundHit);
    if (rims && w.side != 0.0f) {
      const FixedVec3 ro = w.rimHit.origin, rd = w.rimHit.direction;
      gBodyWorld->IntersectObject(object, ro, rd, w.rimHit);
    }
  }
}

void Car::ContactBody(RigidBody* other, const FixedVec3& offset) {
  RigidBody::ContactBody(other, offset);
  if (!other) return;
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // Against a body that does not collide with bodies the ground ray is tried every time; against
    // others only while it has found nothing yet, as t below 1 means no hit.
    if (!other->collidesWithBodies || w.groundHit.t < 1) {
      const FixedVec3 origin = w.groundHit.origin, direction = w.groundHit.direction;
      other->IntersectTriangles(origin, direction, w.groundHit);
    }
    // The rim ray is tried only when it points towards the offset, so a wheel on the far side of
    // the car costs no triangle test. The shift drops tiny positive products as well as negative
    // ones.
    if (w.side != 0.0f && (DotWide(w.rimHit.direction, offset) >> 16) > 0) {
      const FixedVec3 origin = w.rimHit.origin, direction = w.rimHit.direction;
      other->IntersectTriangles(origin, direction, w.rimHit);
    }
  }
}

void Car::CollideWithGround() {
  RigidBody::CollideWithGround();
  for (int32_t i = 0; i < wheelCount; ++i) {
    wheels[i].groundHit.TestGroundPlane();
    if (wheels[i].side != 0.0f) wheels[i].rimHit.TestGroundPlane();
  }
}

// Turns the finished rays into the contact state of the wheels. By now the objects, the bodies and
// the ground plane have all had their turn at the hits, and t of 1 or more says that something was
// found.
void Car::ProcessContactEvents(const ContactPass& pass) {
  RigidBody::ProcessContactEvents(pass);
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    const ContactHit& g = w.groundHit;
    if (g.t >= 1) {
      uint32_t kind = kNoSurfaceKind;
      if (g.surface && gBodyWorld) kind = gBodyWorld->SurfaceKind(g.surface);
      if (kind > kHighestSurfaceKind) kind = kNoSurfaceKind;
      w.surfaceKind = kind;
      // Contact points are kept in metres relative to the car's position, which keeps them small
      // enough for float. FinishStep has to shift them back when the car moves.
      const Vec3 point = ToMetres(WrapSub(g.point, position));
      ShiftContact(w.hadContact, point, g.normal, w.previousGroundPoint, w.previousGroundNormal,
                   w.currentGroundPoint, w.currentGroundNormal);
      w.previousGrip = w.currentGrip;
      w.currentGrip = GripOf(tyreShapes[w.axle & 1u].tyreType, kind);
      w.groundSurface = g.surface;
      w.groundBody = g.body;
      w.groundPosition = g.point;
      w.groundContact = 1;
    } else {
      w.groundContact = 0;
      w.groundBody = nullptr;
    }

    const ContactHit& r = w.rimHit;
    if (w.side != 0.0f && r.t >= 1) {
      const Vec3 point = ToMetres(WrapSub(r.point, position));
      ShiftContact(w.rimActive, point, r.normal, w.previousRimPoint, w.previousRimNormal, w.rimPoint,
                   w.rimNormal);
      w.previousRimFriction = w.currentRimFriction;
      w.currentRimFriction = 1.0f;
      w.rimBody = r.body;
      w.rimPosition = r.point;
      if (r.body) {
        if (r.body->collidesWithBodies) AddPassEffect(pass, BodyEffect::kTouch, r.body);
        w.rimContact = 1;
      } else if (r.surface) {
        const uint32_t flags = gBodyWorld ? gBodyWorld->SurfaceFlags(r.surface) : 0;
        // The lowest surface flag chooses the contact value: 1 when it is clear, 2 when it is set.
        // A body or an unknown surface counts as 1.
        w.rimContact = static_cast<uint8_t>((flags & 1u) + 1u);
      } else {
        w.rimContact = 1;
      }
    } else {
      w.rimContact = 0;
      w.rimBody = nullptr;
    }
  }
}

// Commits the step: measures the distance, adds it to the lap and report sums, lets the base class
// finish and then moves the wheels' stored points. While a reset is pending nothing is committed.
void Car::FinishStep() {
  if (race.pendingReset != 0) return;
  if (!IsFinite(displacement)) displacement = {0.0f, 0.0f, 0.0f};
  const float moved = std::sqrt(Dot(displacement, displacement));
  // Metres in 16.16, the unit of unreportedDistance.
  stepDistance = RoundToInt(moved * 65536.0f);

  if (!parked) {
    if (race.beforeFirstCrossing == 0) race.lapDistance += moved;
    unreportedDistance += stepDistance;
    const float used = IsFinite(fuelUsedLastStep) && fuelUsedLastStep > 0.0f ? fuelUsedLastStep : 0.0f;
    unreportedFuel += RoundToInt(used * 100.0f * 65536.0f);
    if (unreportedDistance >= (kReportMetres << 16) || unreportedFuel >= (kReportFuel << 16)) {
      // A sum of twice the limit or more is thrown away whole and not reported in parts. At 2500 m
      // the packet takes 2048 and 452 stay for the next one; at 4096 m the sum becomes 0.
      if (unreportedDistance >= (2 * kReportMetres << 16)) unreportedDistance = 0;
      if (unreportedFuel >= (2 * kReportFuel << 16)) unreportedFuel = 0;
      int32_t fuelPart = unreportedFuel >> 16;
      if (fuelPart > kReportFuel) fuelPart = kReportFuel;
      int32_t metres = unreportedDistance >> 16;
      if (metres > kReportMetres) metres = kReportMetres;
      uint8_t packet[kReportPacketBytes];
      WriteReportPacket(packet, static_cast<uint8_t>(fuelPart), static_cast<uint16_t>(metres));
      // Only the whole units put into the packet are taken off, so fractions carry over and small
      // amounts are not lost to rounding. This happens whether or not the packet is sent, so
      // offline the sums are also kept within bounds.
      unreportedFuel -= fuelPart << 16;
      unreportedDistance -= metres << 16;
      const int32_t slot = PlayerRow();
      if (gMultiplayerOn && !Session().MprPlaying() && slot >= 0 && Session().ParticipantPlayerKind(slot) == 0) {
        gStepOutputs.Send(StepSend::kToHost, packet, 4);
        reportSent = 1;
      }
    }
  }

  RigidBody::FinishStep();
  for (int32_t i = 0; i < wheelCount; ++i) {
    CarWheel& w = wheels[i];
    // These points are relative to the car, so taking off the displacement leaves them at the same
    // place in the world. The previous contact points need no shift, as ShiftContact rewrites them
    // at the next contact.
    w.previousLowestPoint = Sub(w.previousLowestPoint, displacement);
    w.contactPoint = Sub(w.contactPoint, displacement);
    w.softAnchor = Sub(w.softAnchor, displacement);
    w.currentGroundPoint = Sub(w.currentGroundPoint, displacement);
    w.rimAnchor = Sub(w.rimAnchor, displacement);
    w.rimPoint = Sub(w.rimPoint, displacement);
  }
}

// Rebuilds the mass properties from the records without fuel, which are left unchanged, so calling
// it every step does not add the fuel twice. A fuel value that is negative or not finite counts as
// an empty tank.
void Car::ResetMassState() {
  // The set-up's records without fuel are the base; the current ones add it.
  const float mf = (IsFinite(fuel) && fuel > 0.0f ? fuel : 0.0f) * 0.74f;
  const float total = fullRecord.mass + mf;
  // Written this way round so that a NaN total also leaves the old values in place.
  if (!(total > 0.0f)) return;
  const Vec3 tank = {fuelTankPosition[0], fuelTankPosition[1], fuelTankPosition[2]};
  mass = total;
  // Weighted mean of car and fuel: 1000 kg at y = 0 and 37 kg (50 units of fuel) at y = -1.037 put
  // the centre at -38.369 / 1037 = -0.037.
  centreOfMass = Scale(Add(Scale(fullRecord.centre, fullRecord.mass), Scale(tank, mf)), 1.0f / total);
  currentFull = {centreOfMass, mass};
  const float sprung = sprungRecord.mass + mf;
  if (sprung > 0.0f) {
    sprungCentre = Scale(Add(Scale(sprungRecord.centre, sprungRecord.mass), Scale(tank, mf)), 1.0f / sprung);
    currentSprung = {sprungCentre, sprung};
  }
  const float* t = fuelTankPosition;
  const float* s = fuelTankSize;
  const float c[3] = {centreOfMass.x, centreOfMass.y, centreOfMass.z};
  Mat3 I = baseInertia;
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, d = (a + 2) % 3;
    // The first term moves the fuel's mass out to the tank's place, the second is the inertia of a
    // solid box whose half lengths are the tank sizes.
    I.m[a][a] += mf * (t[b] * t[b] + t[d] * t[d]) + mf / 3.0f * (s[b] * s[b] + s[d] * s[d]);
  }
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      if (a != b) I.m[a][b] -= mf * t[a] * t[b];
    }
  }
  // Stored while still taken about the car's origin; the loops below carry only the local copy
  // over to the centre of mass, which is the one the inverse is made from.
  currentInertia = I;
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, d = (a + 2) % 3;
    I.m[a][a] -= mass * (c[b] * c[b] + c[d] * c[d]);
  }
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      if (a != b) I.m[a][b] += mass * c[a] * c[b];
    }
  }
  inertia = I;
  UpdateInverseInertia();
}

void Car::SimulateToNow(uint32_t frameMilliseconds) {
  // The clocks are i32 milliseconds; a frame is taken at most once a minute.
  const uint32_t frame = frameMilliseconds > 60000u ? 60000u : frameMilliseconds;
  simulatedTime += static_cast<int32_t>(frame);
  // At most 100 ms are caught up. After a frame of 250 ms from 0 the stepped clock jumps to 150
  // and ten steps follow; the rest of the time is skipped.
  if (steppedTime < simulatedTime - 100) steppedTime = simulatedTime - 100;
  const float g = gBodyWorld ? gBodyWorld->Gravity() : -SIM_GRAVITY;
  while (steppedTime < simulatedTime) {
    DetectContacts(SIM_STEP);
    CollideWithWorld(SIM_STEP, 0);
    PhysicsStep(SIM_STEP, g);
    // The stepped clock may run ahead by less than one step, which evens out later: frames of 16
    // ms stop it at 20, 40 and 50, that is after two, two and one steps.
    steppedTime += 10;
    stepCounter += 1;
  }
}

// Answers 1 when the impact was stored and 0 when it was too weak for a full list. For event
// 0x12345607 the contact is 7, the strength 0x56 and the direction 0x1234.
int32_t Car::RecordImpact(uint32_t event) {
  // The impact list is the dent list: {contact index, strength, packed
  // direction} in the event's bytes 0, 1 and 2-3.
  const auto dent = [](uint32_t e) {
    return CarDent{static_cast<uint8_t>(e & 0xFFu), static_cast<uint8_t>((e >> 8) & 0xFFu),
                   static_cast<uint16_t>(e >> 16)};
  };
  if (dentCount < 0 || dentCount > kCarMaxDents) dentCount = 0;
  if (dentCount < kCarMaxDents) {
    dents[dentCount++] = dent(event);
    return 1;
  }
  int32_t weakest = 0;
  for (int32_t i = 1; i < kCarMaxDents; ++i) {
    // The strict comparison keeps the earliest of equally weak dents, so the oldest one gives way.
    if (dents[i].strength < dents[weakest].strength) weakest = i;
  }
  if (((event >> 8) & 0xFFu) <= dents[weakest].strength) return 0;
  // Closing the gap keeps the list in order of arrival, with the new dent last.
  for (int32_t i = weakest; i + 1 < kCarMaxDents; ++i) dents[i] = dents[i + 1];
  dents[kCarMaxDents - 1] = dent(event);
  return 1;
}

// The row of the participant who has this car, or -1 when there is none or no world is set.
// Callers must test for -1 before using it as an index.
int32_t Car::PlayerRow() {
  if (!gBodyWorld) return -1;
  const int32_t count = Session().ParticipantCount();
  for (int32_t s = 0; s < count; ++s) {
    if (Session().ParticipantCar(s) == this) return s;
  }
  return -1;
}
