/*
 * Finds what a rigid body touches and turns that into forces and motion. DetectContacts applies
 * the stored impulses and predicts a pose, CollideWithWorld tests the contact rays there, and
 * ProcessContactEvents sorts the hits and keeps the former contact points. Step then runs in
 * substeps, blending from the former to the new contact points. Effects on other bodies are
 * applied at once, or queued when the caller supplies a BodyEffects. World positions are 16.16
 * fixed point, while offsets from the body's position are float metres.
 */
#include "vehicle/contacts.h"

#include <cmath>

#include "services/session.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/bodymath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/physicsworld.h"
#include "vehicle/rigidbody.h"

using namespace bodymath;

// While not 0, CollideWithWorld leaves out the tests against other bodies but still tests world
// objects.
uint8_t gSoloStepping = 0;

namespace {

// Pole entries of the grid (16.16 centre, radius in centimetres).
struct PoleEntry {
  int32_t x, y;
  uint8_t radius;
};

// One radius unit (a centimetre) in 16.16.
constexpr int32_t kPoleRadiusUnit = 655;

// The caller sets square and count before the visit; CollectPole reads both.
struct PoleCollector {
  GridSquare square;
  PoleEntry poles[kMaxContactCandidates];
  int count;
};

void CollectPole(void* context, int32_t x, int32_t y, uint8_t radius) {
  PoleCollector& c = *static_cast<PoleCollector*>(context);
  if (c.count >= kMaxContactCandidates) return;
  // 65536 / 100 is cut to 655, so a radius of 50 gives 32750, a little under half a metre.
  const int32_t r = radius * kPoleRadiusUnit;
  if (!(WrapSub(x, r) < c.square.maxX && WrapAdd(x, r) > c.square.minX && WrapSub(y, r) < c.square.maxY &&
        WrapAdd(y, r) > c.square.minY)) {
    return;
  }
  // A pole reported more than once must be stored once, or its push would be applied twice.
  for (int i = 0; i < c.count; ++i) {
    if (c.poles[i].x == x && c.poles[i].y == y && c.poles[i].radius == radius) return;
  }
  c.poles[c.count++] = {x, y, radius};
}

struct ObjectCollector {
  BodyWorld* world;
  GridSquare square;
  void* objects[kMaxContactCandidates];
  int count;
};

void CollectObject(void* context, void* object) {
  ObjectCollector& c = *static_cast<ObjectCollector*>(context);
  if (c.count >= kMaxContactCandidates || !object) return;
  for (int i = 0; i < c.count; ++i) {
    if (c.objects[i] == object) return;
  }
  const GridSquare b = c.world->ObjectBounds(object);
  if (!(b.minX < c.square.maxX && b.maxX > c.square.minX && b.minY < c.square.maxY &&
        b.maxY > c.square.minY)) {
    return;
  }
  c.objects[c.count++] = object;
}

GridSquare SquareAround(const FixedVec3& centre, int32_t r) {
  return {WrapSub(centre.x, r), WrapSub(centre.y, r), WrapAdd(centre.x, r), WrapAdd(centre.y, r)};
}

// v / mass per component; zero for a mass that is not above 0.
Vec3 PerMass(const Vec3& v, float mass) {
  // The negated test also catches a mass that is not a number.
  if (!(mass > 0.0f)) return {0.0f, 0.0f, 0.0f};
  return {v.x / mass, v.y / mass, v.z / mass};
}

}  // namespace

// ---------------------------------------------------------------------------
// Pre-step
// ---------------------------------------------------------------------------

void RigidBody::DetectContacts(float dt) {
  // A sleeping body that nothing touched keeps its pose. Only the references of its last hits are
  // dropped, so that they do not outlast the surface or body they name.
  if (!awake && !touched) {
    for (int32_t i = 0; i < contactCount; ++i) {
      contacts[i].hit.surface = nullptr;
      contacts[i].hit.body = nullptr;
    }
    return;
  }
  // Cleared before the collision pass, which sets it again through ProcessContactEvents or a
  // kTouch effect.
  touched = 0;

  // Pole contacts.
  if (gBodyWorld && awake) {
    PoleCollector poles;
    poles.count = 0;
    poles.square = SquareAround(position, FloatToFixed(radius));
    gBodyWorld->VisitCellPoles(poles.square, CollectPole, &poles);
    for (int i = 0; i < poles.count; ++i) {
      const PoleEntry& pole = poles.poles[i];
      const float poleRadius = static_cast<float>(pole.radius) * 0.01f;
      const float reach = poleRadius + radius;
      FixedVec3 com;
      Mat3::TransformToFixed(orientation, centreOfMass, position, com);
      const float dx = static_cast<float>(WrapSub(com.x, pole.x)) * FIXED_TO_FLOAT;
      const float dy = static_cast<float>(WrapSub(com.y, pole.y)) * FIXED_TO_FLOAT;
      const float d2 = dx * dx + dy * dy;
      // Within a centimetre of the pole's axis there is no dependable direction to push in, and
      // the division below would blow up.
      if (d2 <= 0.0001f) continue;
      const float dl = std::sqrt(d2);
      // Points level from the pole to the centre of mass, so approach below is negative while the
      // body closes in.
      const Vec3 n = {dx / dl, dy / dl, 0.0f};
      const FixedVec3 ray = {FloatToFixed(n.x * reach), FloatToFixed(n.y * reach), 0};
      ContactHit hit;
      hit.Clear();
      IntersectTriangles(com, ray, hit);
      if (hit.t == 0) continue;
      const Vec3 N = hit.normal;
      const float facing = Dot(N, n);
      if (facing >= 0.0f) continue;
      // The floor of 0.5 limits how far a slanted face can stretch the pole's radius: at most to
      // double.
      const float c = -facing > 0.5f ? -facing : 0.5f;
      // Distance to the hull, less the distance to the pole's axis, plus the pole's radius. With a
      // hit at half of a 2 m reach, the axis 1.05 m away, a 0.1 m pole and a square-on face, the
      // depth is 1 - 1.05 + 0.1 = 0.05 m.
      const float depth = static_cast<float>(hit.t) * FIXED_TO_FLOAT * reach - dl + poleRadius / c;
      if (!(depth > 0.0f)) continue;
      const float approach = n.x * velocity.x + n.y * velocity.y;
      // A spring part along the face normal and a damping part along n. The normal opposes n here,
      // so subtracting J drives the body away from the pole.
      const Vec3 J = Add(Scale(N, depth * stiffness * dt), Scale(n, damping * dt * approach));
      impulse = Sub(impulse, J);
      const Vec3 r = ToMetres(WrapSub(hit.point, position));
      angularImpulse = Add(angularImpulse, Cross(r, Scale(J, -1.0f)));
    }
  }

  // The accumulated impulses.
  const Vec3 Rc = Mul(orientation, centreOfMass);
  velocity = Add(velocity, PerMass(impulse, mass));
  // The angular impulse was gathered about the body's position; taking off Rc x impulse moves it
  // to the centre of mass. Both sums are then zeroed so that they act only once.
  angularMomentum = Add(angularMomentum, Sub(angularImpulse, Cross(Rc, impulse)));
  impulse = {0.0f, 0.0f, 0.0f};
  angularImpulse = {0.0f, 0.0f, 0.0f};
  ClampSpeeds();

  // The predicted pose.
  predictedPosition = WrapAdd(position, ToFixed(Scale(velocity, dt)));
  const Vec3 w = AngularVelocity();
  const float spin = std::sqrt(Dot(w, w));
  const float angle = spin * dt;
  // Also keeps a spin of zero from reaching the division below.
  if (!(angle > 0.00001f)) {
    predictedOrientation = orientation;
  } else {
    Mat3 turn;
    Mat3::AxisAngle(turn, {w.x / spin, w.y / spin, w.z / spin}, angle);
    Mat3::Multiply(turn, orientation, predictedOrientation);
    const Vec3 Rc2 = Mul(predictedOrientation, centreOfMass);
    // The body turns about its centre of mass, but position is its origin. Shifting the origin by
    // Rc - Rc2 leaves the centre of mass on its straight path.
    predictedPosition = WrapAdd(predictedPosition, ToFixed(Sub(Rc, Rc2)));
  }
  // Step gathers its motion here, relative to position, which itself stays put until FinishStep.
  displacement = {0.0f, 0.0f, 0.0f};

  PlaceAtPredictedPose();
}

// ---------------------------------------------------------------------------
// Collision pass
// ---------------------------------------------------------------------------

void RigidBody::VisitContacts(void* object, uint8_t upper, uint8_t lowerFront, uint8_t lowerRear) {
  if (!gBodyWorld) return;
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    const uint8_t flag = c.local.z > centreOfMass.z ? upper : (c.local.y > 0.0f ? lowerFront : lowerRear);
    if (!flag) continue;
    // Copied so that the inputs stay apart from the hit record that the same call receives.
    const FixedVec3 origin = c.hit.origin, direction = c.hit.direction;
    gBodyWorld->IntersectObject(object, origin, direction, c.hit);
  }
}

void RigidBody::ContactBody(RigidBody* other, const FixedVec3& offset) {
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    // Skips rays that point away from the other body or square to it. The shift makes a product
    // below 65536 count as zero.
    if ((DotWide(c.hit.direction, offset) >> 16) <= 0) continue;
    const FixedVec3 origin = c.hit.origin, direction = c.hit.direction;
    other->IntersectTriangles(origin, direction, c.hit);
  }
}

void RigidBody::CollideWithGround() {
  for (int32_t i = 0; i < contactCount; ++i) contacts[i].hit.TestGroundPlane();
}

void RigidBody::CollideWithWorld(float dt, int32_t collect) { CollideWithWorld(dt, collect, ContactPass{}); }

void RigidBody::CollideWithWorld(float dt, int32_t collect, const ContactPass& pass) {
  (void)dt;
  if (!enabled) return;
  BodyWorld* world = gBodyWorld;
  if (!world) {
    CollideWithGround();
    ProcessContactEvents(pass);
    return;
  }
  RigidBody* car = pass.car;
  const int32_t reach = FloatToFixed(radius);
  ObjectCollector found;
  found.world = world;
  found.count = 0;
  found.square = SquareAround(predictedPosition, reach);
  world->VisitCellObjects(found.square, CollectObject, &found);

  if (collect && car) CarSteps().CarClearNearObjects(car);
  // The ground plane stands in only where the square holds no object at all; once one is found,
  // the rays are tested against objects alone.
  if (found.count == 0) {
    CollideWithGround();
  } else {
    for (int i = 0; i < found.count; ++i) {
      void* object = found.objects[i];
      if (!world->QueryObject(object, predictedPosition.x, predictedPosition.y, reach)) continue;
      VisitContacts(object, 1, 1, 1);
      if (collect && car) CarSteps().CarAddNearObject(car, object);
    }
  }

  ObjectList* list = gPhysicsList;
  if (list && !gSoloStepping && collidesWithBodies) {
    for (int32_t i = 0; i < list->count; ++i) {
      RigidBody* other = list->bodies[i];
      if (!other || other == this || !other->enabled) continue;
      // Two sleeping bodies cannot have moved into each other, so the pair is skipped.
      if (!awake && !other->awake) continue;
      // Bounding spheres come first as the cheap test, before the finer overlap tests that both
      // bodies must pass.
      if (!(FixedVec3::DistanceMetres(predictedPosition, other->predictedPosition) < radius + other->radius)) {
        continue;
      }
      if (!MayOverlap(*other) || !other->MayOverlap(*this)) continue;
      ContactBody(other, WrapSub(other->predictedPosition, predictedPosition));
    }
  }
  ProcessContactEvents(pass);
}

void RigidBody::ProcessContactEvents(const ContactPass& pass) {
  RigidBody* car = pass.car;
  int walls = 0;
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    ContactHit& h = c.hit;
    // No hit. The force state and anchor stay until ApplyContactForces clears them.
    if (h.t < 1) {
      c.kind = kContactNone;
      continue;
    }
    // A contact that already carries force blends from its last point, which must be saved before
    // it is overwritten. A new contact has no useful last point, so it starts from the current
    // one.
    if (c.forceState != kForceNone) {
      c.previousPoint = c.currentPoint;
      c.previousNormal = c.currentNormal;
    }
    c.currentPoint = ToMetres(WrapSub(h.point, position));
    c.currentNormal = h.normal;
    if (c.forceState == kForceNone) {
      c.previousPoint = c.currentPoint;
      c.previousNormal = c.currentNormal;
    }
    c.previousGrip = c.currentGrip;
    c.currentGrip = 1.0f;

    RigidBody* other = h.body;
    // When both bodies sleep, the hit is judged by its surface instead and nobody is marked as
    // touched.
    if (other && (awake || other->awake)) {
      if (collidesWithBodies) touched = 1;
      if (other->collidesWithBodies) {
        RigidBody* lesson = Session().LessonCar();
        if (lesson && car && other->TypeId() == 1 && (other == lesson || car == lesson)) {
          AddPassEffect(pass, BodyEffect::kLessonContact, other);
        }
        AddPassEffect(pass, BodyEffect::kTouch, other);
      }
      c.kind = kContactSolid;
    } else if (h.surface) {
      const uint32_t flags = gBodyWorld ? gBodyWorld->SurfaceFlags(h.surface) : 0;
      // The lowest surface flag chooses the kind: 1 when clear, 2 when set.
      c.kind = static_cast<uint8_t>((flags & 1u) + 1u);
      const uint32_t surfaceKind = gBodyWorld ? gBodyWorld->SurfaceKind(h.surface) : 0;
      if (surfaceKind == 6 || surfaceKind == 10) ++walls;
    } else {
      c.kind = kContactSolid;
    }
  }
  // Walls are counted per contact point, so one wall met by three points is enough.
  if (walls >= 3) AddPassEffect(pass, BodyEffect::kWallHits, this);
}

// ---------------------------------------------------------------------------
// Forces and motion
// ---------------------------------------------------------------------------

void ApplyBodyEffect(const BodyEffect& e) {
  RigidBody& b = *e.body;
  switch (e.kind) {
    // The vector is the impulse felt by the striking body, so this body gets its opposite. It
    // waits in impulse until the next DetectContacts.
    case BodyEffect::kImpulse: {
      b.impulse = Sub(b.impulse, e.v);
      const Vec3 r = ToMetres(WrapSub(e.at, b.predictedPosition));
      b.angularImpulse = Add(b.angularImpulse, Cross(r, Scale(e.v, -1.0f)));
      return;
    }
    case BodyEffect::kPush: {
      b.force = Add(b.force, e.v);
      const Vec3 r = ToMetres(WrapSub(e.at, b.position));
      b.torque = Add(b.torque, Cross(r, e.v));
      return;
    }
    case BodyEffect::kTouch:
      b.touched = 1;
      return;
    case BodyEffect::kLessonContact:
      Session().LessonFailOnContact();
      return;
    case BodyEffect::kWallHits:
      if (Session().HotLapCheckOn()) Session().InvalidateHotLap(1);
      return;
  }
}

// With a queue the effect waits for whoever applies it; without one it takes hold during this
// call.
void AddPassEffect(const ContactPass& pass, BodyEffect::Kind kind, RigidBody* body) {
  if (pass.effects) {
    pass.effects->Add(kind, body, {0.0f, 0.0f, 0.0f}, {0, 0, 0});
  } else {
    ApplyBodyEffect({body, {0.0f, 0.0f, 0.0f}, {0, 0, 0}, kind});
  }
}

void AddContactImpulse(BodyEffects* effects, RigidBody& other, const Vec3& J, const FixedVec3& at) {
  if (effects) {
    effects->Add(BodyEffect::kImpulse, &other, J, at);
  } else {
    ApplyBodyEffect({&other, J, at, BodyEffect::kImpulse});
  }
}

void AddWheelPush(BodyEffects* effects, RigidBody& body, const Vec3& v, const FixedVec3& at) {
  if (effects) {
    effects->Add(BodyEffect::kPush, &body, v, at);
  } else {
    ApplyBodyEffect({&body, v, at, BodyEffect::kPush});
  }
}

// Each touching point has a damped spring along the normal and a friction spring that pulls it
// back to its anchor, the place where it last gripped.
void RigidBody::ApplyContactForces(float h, BodyEffects* effects, bool settleUntouched) {
  for (int32_t i = 0; i < contactCount; ++i) {
    ContactPoint& c = contacts[i];
    // Such a contact has nothing left to clear. Passing settleUntouched still sends it through the
    // reset below, which also moves its anchor along.
    if (!settleUntouched && c.kind == kContactNone && c.forceState == kForceNone && c.previousDepth == 0.0f &&
        c.sliding == 0) {
      continue;
    }
    c.sliding = 0;
    const Vec3 w = Add(Mul(orientation, c.local), displacement);
    if (c.kind != kContactNone) {
      const Vec3 n = c.subNormal;
      const float d = Dot(Sub(c.subPoint, w), n);
      if (d > 0.0f) {
        RigidBody* other = c.hit.body;
        float k = stiffness, cd = damping;
        if (other) {
          // The softer spring and the weaker damper of the two bodies are used, so the pair gets
          // the same values whichever body is being worked on.
          if (other->stiffness < k) k = other->stiffness;
          if (other->damping < cd) cd = other->damping;
        }
        const Vec3 s = Add(w, Scale(n, d));
        Vec3 f = Scale(Sub(c.anchor, s), k);
        float rate = h > 0.0f ? (d - c.previousDepth) / h : 0.0f;
        // Limits the damping when depth jumps: 0.02 m gained in 0.0005 s would be a rate of 40,
        // and is cut to 4.
        if (rate > 4.0f) rate = 4.0f;
        if (rate < -4.0f) rate = -4.0f;
        // Must be taken before previousDepth is overwritten.
        const bool grew = d > c.previousDepth;
        c.previousDepth = d;
        const float N = cd * rate + k * d;
        Vec3 total = Scale(n, N);
        const float limit = c.subGrip * frictionFactor * N;
        // With next to no grip the anchor follows the point, so no friction builds up for later.
        if (limit * limit < 0.0001f) {
          c.anchor = s;
          f = {0.0f, 0.0f, 0.0f};
        } else {
          const float f2 = Dot(f, f);
          if (f2 > limit * limit) {
            f = Scale(f, limit / std::sqrt(f2));
            // Moves the anchor to where the spring gives exactly the limited force. With a
            // stiffness of 10000 and a stretch of 0.05 m the pull is 500; under a limit of 300 the
            // anchor ends 0.03 m from the point.
            c.anchor = k > 0.0f ? Add(s, Scale(f, 1.0f / k)) : s;
            c.sliding = 1;
          }
        }
        total = Add(total, f);
        c.force = total;
        // The other body gets the reaction once per substep. A force that is not finite is held
        // back so that it cannot spread to it.
        if (other && IsFinite(total)) AddContactImpulse(effects, *other, Scale(total, h), c.hit.origin);
        if (grew) {
          c.forceState = kForceGrowing;
        } else if (c.forceState == kForceGrowing) {
          c.forceState = kForceHolding;
        }
        continue;
      }
    }
    // Reached without a hit and also when the point has lifted off the surface. Depth returns to 0
    // and the anchor to the point, so the next touch starts as growing and without friction
    // stretch.
    c.previousDepth = 0.0f;
    c.force = {0.0f, 0.0f, 0.0f};
    c.anchor = w;
    c.forceState = kForceNone;
  }
}

void RigidBody::Integrate(float h) {
  displacement = Add(displacement, Scale(velocity, h));
  const Vec3 w = AngularVelocity();
  const float spin = std::sqrt(Dot(w, w));
  const float angle = spin * h;
  if (!(angle > 0.00001f)) return;
  Mat3 turn, turned;
  Mat3::AxisAngle(turn, {w.x / spin, w.y / spin, w.z / spin}, angle);
  Mat3::Multiply(turn, orientation, turned);
  // As in the prediction, keeps the turn about the centre of mass rather than about the origin.
  displacement = Add(displacement, Sub(Mul(orientation, centreOfMass), Mul(turned, centreOfMass)));
  orientation = turned;
}

void RigidBody::Step(float dt, float gravity) {
  if (!(dt > 0.0f)) return;
  // The 0.05 here and the 20 in the blend weights both go with kBodySubSteps: a and b add up to 1
  // only when it is 20, so they must change together.
  const float h = 0.05f * dt;
  const Vec3 wind = gBodyWorld ? gBodyWorld->Wind() : Vec3{0.0f, 0.0f, 0.0f};
  const Vec3 u = Sub(velocity, wind);
  // Grows with the square of the speed through the air: 10 gives 100. It is worked out once and
  // held for all substeps.
  const Vec3 drag = Scale(u, -std::sqrt(Dot(u, u)));
  const float weight = gravity * mass;
  for (int step = 0; step < kBodySubSteps; ++step) {
    const float a = static_cast<float>(kBodySubSteps - step) / 20.0f;
    const float b = static_cast<float>(step) / 20.0f;
    if (awake) Integrate(h);
    for (int32_t i = 0; i < contactCount; ++i) {
      ContactPoint& c = contacts[i];
      if (c.kind == kContactNone) continue;
      c.subNormal = Add(Scale(c.previousNormal, a), Scale(c.currentNormal, b));
      // At step 5 of 20 this takes 0.75 of the former point and 0.25 of the new one, which spreads
      // a jump between passes over the whole step.
      c.subPoint = Add(Scale(c.previousPoint, a), Scale(c.currentPoint, b));
      c.subGrip = a * c.previousGrip + b * c.currentGrip;
    }
    ApplyContactForces(h);
    // Contact forces are still worked out for a sleeping body, but they move it only if it was
    // touched.
    if (!awake && !touched) continue;
    Vec3 F = drag, T = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < contactCount; ++i) {
      const ContactPoint& c = contacts[i];
      if (c.forceState == kForceNone) continue;
      F = Add(F, c.force);
      // Anchors are measured from the position at the start of the step, so the displacement comes
      // off to give the arm from the present origin.
      T = Add(T, Cross(Sub(c.anchor, displacement), c.force));
    }
    F.z += weight;
    const Vec3 Rc = Mul(orientation, centreOfMass);
    T = Add(T, Cross(Rc, {0.0f, 0.0f, weight}));
    force = F;
    torque = T;
    velocity = Add(velocity, Scale(PerMass(F, mass), h));
    // Moves the torque from the origin to the centre of mass. The weight's own torque cancels out
    // here, so gravity alone never spins the body.
    angularMomentum = Add(angularMomentum, Scale(Sub(T, Cross(Rc, F)), h));
  }

  if (owner) {
    const bool moving = Dot(velocity, velocity) > kWakeSpeedSquared;
    // An object's body is in the grid while it sleeps and out of it while it moves, so each change
    // of awake must be matched by the grid call beside it.
    if (awake && !moving) {
      predictedOrientation = orientation;
      awake = 0;
      if (gBodyWorld) gBodyWorld->GridAddObject(owner);
    } else if (!awake && moving) {
      // A sleeping body gets here when a touch let the substeps give it enough speed.
      awake = 1;
      if (Session().LayoutStartDefined()) Session().ReportObjectHit(position, radius);
      if (Session().HotLapCheckOn()) Session().InvalidateHotLap(2);
      if (gBodyWorld) {
        gBodyWorld->SetObjectMoved(owner, true);
        gBodyWorld->GridRemoveObject(owner);
      }
    }
  }
  if (awake) {
    FinishStep();
  } else if (owner) {
    // Remaining motion is wiped so that small pushes do not add up over many steps until the
    // object wakes.
    velocity = {0.0f, 0.0f, 0.0f};
    angularMomentum = {0.0f, 0.0f, 0.0f};
    impulse = {0.0f, 0.0f, 0.0f};
    angularImpulse = {0.0f, 0.0f, 0.0f};
  }
}

void RigidBody::FinishStep() {
  // A displacement that is not finite is dropped rather than turned into a
  // position far away.
  if (!IsFinite(displacement)) displacement = {0.0f, 0.0f, 0.0f};
  position = WrapAdd(position, ToFixed(displacement));
  for (int32_t i = 0; i < contactCount; ++i) {
    // These offsets are measured from position, which has just moved, so they shift back to stay
    // at the same place in the world: after a move of 0.2 m, an offset of 1.0 becomes 0.8. The
    // current point serves as the previous one in the next pass.
    contacts[i].anchor = Sub(contacts[i].anchor, displacement);
    contacts[i].currentPoint = Sub(contacts[i].currentPoint, displacement);
  }
}
