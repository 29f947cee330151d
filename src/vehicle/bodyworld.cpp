/*
 * Supplies the answers of an empty track world, and the null objects that stand in for the
 * car-step and race-rule providers. Queries report nothing found and the setters and visits do
 * nothing, so an override replaces one answer without having to call the base.
 */
#include "vehicle/bodyworld.h"
#include "vehicle/racerules.h"

#include "base/fixedmath_sim.h"
#include "vehicle/rigidbody.h"

BodyWorld* gBodyWorld = nullptr;

BodyWorld::~BodyWorld() = default;

// Negated because z points up and the constant holds only the magnitude.
float BodyWorld::Gravity() { return -SIM_GRAVITY; }
Vec3 BodyWorld::Wind() { return {0.0f, 0.0f, 0.0f}; }
void BodyWorld::VisitCellObjects(const GridSquare&, ObjectVisitor, void*) {}
void BodyWorld::VisitCellPoles(const GridSquare&, PoleVisitor, void*) {}
void BodyWorld::VisitCellMovables(const GridSquare&, ObjectVisitor, void*) {}
GridSquare BodyWorld::ObjectBounds(void*) { return {0, 0, 0, 0}; }
bool BodyWorld::QueryObject(void*, int32_t, int32_t, int32_t) { return false; }
void BodyWorld::IntersectObject(void*, const FixedVec3&, const FixedVec3&, ContactHit&) {}
int32_t BodyWorld::ObjectHeightValue(void*) { return 0; }
uint8_t BodyWorld::ObjectNoNear(void*) { return 0; }
uint32_t BodyWorld::SurfaceFlags(const void*) { return 0; }
uint32_t BodyWorld::SurfaceKind(const void*) { return 0; }
RigidBody* BodyWorld::ObjectBody(void*) { return nullptr; }
void BodyWorld::GridAddObject(void*) {}
void BodyWorld::GridRemoveObject(void*) {}
bool BodyWorld::ObjectMoved(void*) { return false; }
void BodyWorld::SetObjectMoved(void*, bool) {}
bool BodyWorld::ObjectParked(void*) { return false; }
void BodyWorld::SetObjectParked(void*, bool) {}
// Both outputs are written even without an object, so a caller never reads uninitialised
// coordinates.
void BodyWorld::ObjectPlace(void*, int32_t& x, int32_t& y) {
  x = 0;
  y = 0;
}
void BodyWorld::RebuildObjectBody(void*) {}
// Only t is reset; the rest of the hit keeps its old contents and means nothing after a false
// answer.
bool BodyWorld::CollideObjectsAt(const FixedVec3&, const FixedVec3&, ContactHit& hit) {
  hit.t = 0;
  return false;
}
int32_t BodyWorld::ProbeObjectsBelow(int32_t, int32_t, int32_t, int32_t) { return 0; }
uint8_t BodyWorld::SpeedLimit() { return 255; }
void BodyWorld::RelocateFollower(PathFollower*, int32_t, int32_t) {}
void BodyWorld::PlaceFollower(PathFollower*, int32_t, int32_t) {}
int32_t BodyWorld::SolidObjectCount() { return 0; }
void* BodyWorld::SolidObject(int32_t) { return nullptr; }


template <>
CarStepProvider& Provider<CarStepProvider>::Null() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static NullCarSteps null;
  return null;
}

template <>
RaceRuleProvider& Provider<RaceRuleProvider>::Null() {
  static NullRaceRules null;
  return null;
}
