#include "vehicle/physicsworld.h"

#include <cmath>

#include "base/fixedmath_sim.h"
#include "platform/workerpool.h"
#include "services/session.h"
#include "vehicle/bodyeffects.h"
#include "vehicle/bodymath.h"
#include "vehicle/bodyworld.h"
#include "vehicle/contacts.h"
#include "vehicle/pitstop.h"
#include "vehicle/rigidbody.h"
#include "vehicle/stepoutputs.h"

using namespace bodymath;

ObjectList* gPhysicsList = nullptr;

void SetPhysicsList(ObjectList* list) { gPhysicsList = list; }
void ClearPhysicsList() { gPhysicsList = nullptr; }

namespace {

// Predicted positions closer than the sum of the radii (strictly) and the
// rough overlap both ways.
bool BodiesMayTouch(const RigidBody& a, const RigidBody& b) {
  if (!(FixedVec3::DistanceMetres(a.predictedPosition, b.predictedPosition) < a.radius + b.radius)) {
    return false;
  }
  return a.MayOverlap(b) && b.MayOverlap(a);
}

// Removes entry i; the last entry takes its place.
void RemoveAtSwap(ObjectList& list, int32_t i) {
  list.bodies[i] = list.bodies[list.count - 1];
  list.bodies[list.count - 1] = nullptr;
  --list.count;
}

// A whole number of metres for a radius (truncated; 0 for a broken value).
int32_t WholeMetres(float r) {
  if (!(r >= 0.0f && r < 1.0e6f)) return 0;
  return static_cast<int32_t>(r);
}

struct PairSearch {
  ObjectList* list;
  RigidBody* source;
  BodyWorld* world;
};

void TryMovable(void* context, void* object) {
  PairSearch& s = *static_cast<PairSearch*>(context);
  if (!object) return;
  RigidBody* body = s.world->ObjectBody(object);
  if (body) s.list->TryAddPair(s.source, body);
}

// Every 100 steps: objects knocked about are parked after 8 checks and put
// back to their placements once nothing is near.
void PutBackKnockedObjects(ObjectList& list, BodyWorld& world, RigidBody* const* resting,
                           int32_t restingCount) {
  const int32_t total = world.SolidObjectCount();
  for (int32_t i = 0; i < total; ++i) {
    void* object = world.SolidObject(i);
    if (!object || !world.ObjectMoved(object)) continue;
    RigidBody* body = world.ObjectBody(object);
    if (!body) continue;
    if (!world.ObjectParked(object)) {
      body->movedTime += 1;
      if (body->movedTime >= 8) {
        world.SetObjectParked(object, true);
        const int32_t at = list.IndexOf(body);
        if (at >= 0) RemoveAtSwap(list, at);
        if (!body->awake) world.GridRemoveObject(object);
      }
      continue;
    }
    int32_t x = 0, y = 0;
    world.ObjectPlace(object, x, y);
    const int32_t margin = WholeMetres(body->radius);
    bool near = false;
    for (int32_t k = 0; k < list.count && !near; ++k) near = list.bodies[k]->IsNearPoint(x, y, margin);
    for (int32_t k = 0; k < restingCount && !near; ++k) near = resting[k]->IsNearPoint(x, y, margin);
    if (near) continue;
    // The old body is released here: nothing below may touch it.
    world.RebuildObjectBody(object);
    world.GridAddObject(object);
    world.SetObjectParked(object, false);
    world.SetObjectMoved(object, false);
  }
}

// The threads of the collision and motion passes.
int32_t gPhysicsThreadLimit = 0;

plat::WorkerPool& MotionPool() {
  static plat::WorkerPool pool;
  return pool;
}

struct MotionBatch {
  RigidBody* const* bodies;
};

void MoveOne(void* context, int32_t index) { static_cast<MotionBatch*>(context)->bodies[index]->StepMotion(); }

struct CollisionBatch {
  RigidBody* const* bodies;
  float dt;
  int32_t lastStep;
};

void CollideOne(void* context, int32_t index) {
  const CollisionBatch& b = *static_cast<CollisionBatch*>(context);
  RigidBody* car = b.bodies[index];
  BodyEffects& effects = *car->StepEffects();
  effects.Clear();
  car->CollideWithWorld(b.dt, b.lastStep, ContactPass{car, &effects});
}

// Collision pass. The cars cast their rays side by side (each pass reads the
// other bodies' predicted poses and rays, fixed before it, and writes only
// its own car); then in list order the touched flags and the lesson and
// hot-lap reports of each car's pass are applied, and every other body runs
// its pass.
void CollisionPass(ObjectList& list, float dt, int32_t lastStep) {
  bool held[kMaxPhysicsObjects];
  RigidBody* cars[kMaxPhysicsObjects];
  int32_t carCount = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    RigidBody* body = list.bodies[i];
    held[i] = body->TypeId() == 1 && body->StepEffects() != nullptr;
    if (held[i]) cars[carCount++] = body;
  }
  CollisionBatch batch = {cars, dt, lastStep};
  MotionPool().Run(PhysicsThreadCount(carCount), carCount, CollideOne, &batch);
  for (int32_t i = 0; i < list.count; ++i) {
    RigidBody* body = list.bodies[i];
    if (!held[i]) {
      body->CollideWithWorld(dt, lastStep, ContactPass{body->TypeId() == 1 ? body : nullptr, nullptr});
      continue;
    }
    BodyEffects& effects = *body->StepEffects();
    for (const BodyEffect& e : effects.list) ApplyBodyEffect(e);
    effects.Clear();
  }
}

// Whether a push that the body at list index `from` made is lost: stepped
// one after the other, the push reaches a body later in the list before that
// body's own motion sets its force and torque anew. Only a body whose motion
// ran in this pass has done so already.
bool PushLost(const ObjectList& list, const StepSplit* split, int32_t from, const RigidBody* target) {
  const int32_t at = list.IndexOf(target);
  return at > from && split[at] == StepSplit::kMotion;
}

// Motion. A car's step begins in list order (the slipstream it gathers, the
// rules and the pedals); then the cars move, each touching only its own
// state, on the worker threads; then in list order each car's effects on
// other bodies are applied and its step ends, and every other body takes
// its step. What the parts of the step send or report is put back into
// list order: each body's beginning, then its end.
void StepMotion(ObjectList& list, float dt, float gravity) {
  StepSplit split[kMaxPhysicsObjects];
  int32_t begun[kMaxPhysicsObjects], ended[kMaxPhysicsObjects];
  RigidBody* moving[kMaxPhysicsObjects];
  int32_t movingCount = 0;
  const int32_t count = list.count;
  const int32_t from = gStepOutputs.messageCount;
  for (int32_t i = 0; i < count; ++i) {
    RigidBody* body = list.bodies[i];
    const int32_t before = gStepOutputs.messageCount;
    split[i] = StepSplit::kWhole;
    if (body->TypeId() == 1) {
      CarSteps().CarBeforeStep(body);
      split[i] = body->BeginStep(dt, gravity);
      if (split[i] == StepSplit::kMotion) moving[movingCount++] = body;
    }
    begun[i] = gStepOutputs.messageCount - before;
  }

  MotionBatch batch = {moving};
  MotionPool().Run(PhysicsThreadCount(movingCount), movingCount, MoveOne, &batch);

  const int32_t firstEnd = gStepOutputs.messageCount;
  for (int32_t i = 0; i < count; ++i) {
    RigidBody* body = list.bodies[i];
    const int32_t before = gStepOutputs.messageCount;
    switch (split[i]) {
      case StepSplit::kWhole:
        body->Step(dt, gravity);
        break;
      case StepSplit::kEnded:
        break;
      case StepSplit::kRested:
        body->impulse = {0.0f, 0.0f, 0.0f};
        body->angularImpulse = {0.0f, 0.0f, 0.0f};
        break;
      case StepSplit::kMotion: {
        BodyEffects& effects = *body->StepEffects();
        for (const BodyEffect& e : effects.list) {
          if (e.kind == BodyEffect::kPush && PushLost(list, split, i, e.body)) continue;
          ApplyBodyEffect(e);
        }
        effects.Clear();
        body->EndStep();
        break;
      }
    }
    if (body->TypeId() == 1) CarSteps().CarAfterStep(body);
    ended[i] = gStepOutputs.messageCount - before;
  }
  if (firstEnd > from && gStepOutputs.messageCount > firstEnd) gStepOutputs.InterleaveRuns(from, begun, ended, count);
}

}  // namespace

void SetPhysicsThreadLimit(int32_t threads) { gPhysicsThreadLimit = threads > 0 ? threads : 0; }

int32_t PhysicsThreadCount(int32_t cars) {
  static const int32_t processors = plat::ProcessorCount();
  int32_t n = processors;
  if (gPhysicsThreadLimit > 0 && gPhysicsThreadLimit < n) n = gPhysicsThreadLimit;
  if (n > cars) n = cars;
  return n < 1 ? 1 : n;
}

// ---------------------------------------------------------------------------
// ObjectList
// ---------------------------------------------------------------------------

void ObjectList::Clear() {
  warning = 0;
  count = 0;
  for (RigidBody*& b : bodies) b = nullptr;
}

void ObjectList::CollectCars() {
  warning = 1;
  count = 0;
  const int32_t slots = Session().ParticipantCount();
  for (int32_t s = 0; s < slots; ++s) {
    RigidBody* car = Session().ParticipantCar(s);
    if (car) Add(car);
  }
}

int32_t ObjectList::Add(RigidBody* body) {
  if (!body || count < 0 || count >= kMaxPhysicsObjects) return 0;
  if (!body->HasUsableMass()) return 0;
  bodies[count++] = body;
  return 1;
}

int32_t ObjectList::Remove(RigidBody* body) {
  const int32_t at = IndexOf(body);
  if (at < 0) return 0;
  for (int32_t i = at; i + 1 < count; ++i) bodies[i] = bodies[i + 1];
  bodies[--count] = nullptr;
  return 1;
}

int32_t ObjectList::IndexOf(const RigidBody* body) const {
  for (int32_t i = 0; i < count; ++i) {
    if (bodies[i] == body) return i;
  }
  return -1;
}

int32_t ObjectList::TryAddPair(RigidBody* listed, RigidBody* other) {
  if (!listed || !other) return 0;
  if (!BodiesMayTouch(*listed, *other)) return 0;
  return AddPhysicsObject(this, other);
}

int32_t ObjectList::IsClearOf(const RigidBody* body) const {
  if (!body) return 1;
  for (int32_t i = 0; i < count; ++i) {
    const RigidBody* other = bodies[i];
    if (other == body || !other->awake) continue;
    if (BodiesMayTouch(*other, *body)) return 0;
  }
  return 1;
}

int32_t AddPhysicsObject(ObjectList* list, RigidBody* body) {
  if (!list || !body) return 0;
  if (list->IndexOf(body) >= 0) return 0;
  if (!body->HasUsableMass()) return 0;
  if (list->count >= kMaxPhysicsObjects) {
    if (list->warning) {
      // An error line: the failure colour and the failure sound.
      ReportFailure("Too many physics objects");
      list->warning = 0;
    }
    return 0;
  }
  list->bodies[list->count++] = body;
  body->RepairState();
  body->DetectContacts(SIM_STEP);
  return 1;
}

// ---------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------

void PhysicsWorldStep(ObjectList* list, int32_t lastStep) {
  const StepRunning running;
  if (!list) {
    gStepOutputs.soundBlock = lastStep;
    return;
  }
  const float dt = SIM_STEP;
  BodyWorld* world = gBodyWorld;

  // Wake or rest.
  RigidBody* resting[kMaxRestingCars];
  int32_t restingCount = 0;
  const int32_t slots = Session().ParticipantCount();
  for (int32_t s = 0; s < slots; ++s) {
    RigidBody* car = Session().ParticipantCar(s);
    if (!car || car->awake) continue;
    if (CarSteps().CarStaysResting(car)) {
      if (restingCount < kMaxRestingCars) resting[restingCount++] = car;
      continue;
    }
    if (AddPhysicsObject(list, car)) {
      car->awake = 1;
      CarSteps().CarWoken(car);
    }
  }

  // Guards: a body that can no longer be simulated leaves the list; broken
  // motion state is reset and speeds are kept within physical limits before
  // anything reads them.
  for (int32_t i = 0; i < list->count;) {
    RigidBody* body = list->bodies[i];
    if (!body || !body->HasUsableMass()) {
      if (body) body->awake = 0;
      for (int32_t k = i; k + 1 < list->count; ++k) list->bodies[k] = list->bodies[k + 1];
      list->bodies[--list->count] = nullptr;
      continue;
    }
    body->RepairState();
    body->ClampSpeeds();
    ++i;
  }

  // Pre-step: each body finds its contacts.
  for (int32_t i = 0; i < list->count; ++i) list->bodies[i]->DetectContacts(dt);

  // Pair search from the bodies listed when it begins.
  const int32_t sources = list->count;
  for (int32_t i = 0; i < sources; ++i) {
    RigidBody* body = list->bodies[i];
    if (world) {
      const int32_t r = FloatToFixed(body->radius);
      const FixedVec3& p = body->predictedPosition;
      const GridSquare square = {WrapSub(p.x, r), WrapSub(p.y, r), WrapAdd(p.x, r), WrapAdd(p.y, r)};
      PairSearch search = {list, body, world};
      world->VisitCellMovables(square, TryMovable, &search);
    }
    for (int32_t k = 0; k < restingCount;) {
      RigidBody* car = resting[k];
      if (!list->TryAddPair(body, car)) {
        ++k;
        continue;
      }
      car->awake = 1;
      CarSteps().CarWoken(car);
      for (int32_t m = k; m + 1 < restingCount; ++m) resting[m] = resting[m + 1];
      --restingCount;
    }
  }

  // Few enough bodies again: the next overflow warns again.
  if (list->count <= kPhysicsWarningRearm) list->warning = 1;

  CollisionPass(*list, dt, lastStep);

  // Gravity.
  const float gravity = world ? world->Gravity() : -SIM_GRAVITY;

  StepMotion(*list, dt, gravity);

  // Resting cars.
  for (int32_t k = 0; k < restingCount; ++k) CarSteps().CarRestingStep(resting[k]);

  // Knocked objects, every 100 steps.
  int32_t frame = 0;
  if (world && Session().FrameCounter(&frame) && frame % 100 == 0) {
    PutBackKnockedObjects(*list, *world, resting, restingCount);
  }

  // List clean-up.
  for (int32_t i = 0; i < list->count;) {
    RigidBody* body = list->bodies[i];
    const bool outOfRange =
        body->TypeId() == 0 && (body->position.z < kPhysicsFloorZ || body->position.z > kPhysicsCeilingZ);
    if (!body->awake || outOfRange) {
      RemoveAtSwap(*list, i);
    } else {
      ++i;
    }
  }

  // The step asks for its car-sound block.
  gStepOutputs.soundBlock = lastStep;
}

// ---------------------------------------------------------------------------
// Rest rules and slipstream
// ---------------------------------------------------------------------------

int32_t ControlActivity(const uint16_t words[kControlWordCount]) {
  const auto word = [words](ControlWord w) { return words[static_cast<uint8_t>(w)]; };
  int32_t sum = word(ControlWord::kSteer) + word(ControlWord::kThrottle) + word(ControlWord::kBrake) + word(ControlWord::kClutch) + word(ControlWord::kHandbrake);
  if (word(ControlWord::kShiftUp) != 0 || word(ControlWord::kShiftDown) != 0 || word(ControlWord::kHorn) != 0 || word(ControlWord::kFlash) != 0) sum += 1024;
  return sum;
}

int32_t ReadyToRest(uint8_t& restCounter, const CarRestInputs& in, const RigidBody* car) {
  const bool still = !in.engineRunning && in.speed < 0.05f && in.engineSpeed < 1.0f &&
                     std::fabs(in.localAccel.x) < 0.2f && std::fabs(in.localAccel.y) < 0.2f &&
                     std::fabs(in.localAccel.z) < 0.2f && (in.pitPhase == 0 || in.pitLaneState == kPitLaneDone);
  if (!still || !gPhysicsList || !gPhysicsList->IsClearOf(car)) {
    restCounter = 0;
    return 0;
  }
  restCounter = static_cast<uint8_t>(restCounter + 1);
  if (restCounter >= 100) {
    restCounter = 0;
    return 1;
  }
  return 0;
}

void PutBodyToRest(RigidBody& body) {
  body.awake = 0;
  body.velocity = {0.0f, 0.0f, 0.0f};
  body.angularMomentum = {0.0f, 0.0f, 0.0f};
  body.impulse = {0.0f, 0.0f, 0.0f};
  body.angularImpulse = {0.0f, 0.0f, 0.0f};
}

float SlipstreamWeight(const CarWake& wake, const FixedVec3& source, const FixedVec3& target) {
  if (!(std::fabs(wake.direction.z) < 0.5f)) return 0.0f;
  const Vec3 d = ToMetres(WrapSub(target, source));
  const Vec3& w = wake.direction;
  const float along = Dot(d, w);
  const float lateral = std::fabs(d.x * w.y - d.y * w.x);
  if (!(wake.lengthUp < along && along < wake.lengthDown && lateral < wake.halfWidth)) return 0.0f;
  const float a = along / (along > 0.0f ? wake.lengthDown : wake.lengthUp);
  const float l = lateral / wake.halfWidth;
  const float f = a * a + l * l;
  if (!(f < 1.0f)) return 0.0f;
  return (1.0f - f) * wake.strength;
}
