// What the rigid bodies and the physics world step ask of the rest of the
// program: the loaded track world (its object grid, world objects, poles,
// surfaces, wind and gravity) and the car's own per-step work.
//
// The track world installs its own BodyWorld in gBodyWorld while a track is
// loaded; with none installed there is no track world, and bodies meet only
// the ground plane z = 0. Every answer of the base class is that of a track
// world with nothing placed on it, so a test or the track world overrides
// only what it has.
//
// World objects and surface records are handed through as untyped pointers:
// the body code never looks inside them and passes them back to the track
// world unchanged.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "base/fixedmath.h"
#include "base/provider.h"

class RigidBody;
struct ContactHit;
struct PathFollower;  // world/follower.h

// An axis-aligned square (or rectangle) in the ground plane, 16.16.
struct GridSquare {
  int32_t minX, minY, maxX, maxY;
};

class BodyWorld {
 public:
  using ObjectVisitor = void (*)(void* context, void* object);
  using PoleVisitor = void (*)(void* context, int32_t x, int32_t y, uint8_t radiusCm);

  virtual ~BodyWorld();

  // The track world's gravity along z (m/s^2; -9.81).
  virtual float Gravity();
  // The wind vector (m/s) that the air drag of a free body works against.
  virtual Vec3 Wind();

  // The object grid. Each walk covers the cells that the square touches, in
  // the grid's own order, and calls the visitor once for every entry of each
  // cell's list: an object that lies in several cells may come several times.
  // First entry list: the world objects that bodies collide with.
  virtual void VisitCellObjects(const GridSquare& square, ObjectVisitor visit, void* context);
  // Second entry list: the poles (centre in 16.16, radius in centimetres).
  virtual void VisitCellPoles(const GridSquare& square, PoleVisitor visit, void* context);
  // Movable-object list: the placed objects with a body of their own that are
  // in the grid (the sleeping ones).
  virtual void VisitCellMovables(const GridSquare& square, ObjectVisitor visit, void* context);

  // A world object's bounding rectangle in 16.16.
  virtual GridSquare ObjectBounds(void* object);
  // The object's query operation: may a body at (x, y) with this radius (all
  // 16.16) touch it?
  virtual bool QueryObject(void* object, int32_t x, int32_t y, int32_t radius);
  // The object's intersect operation: searches the segment from origin -
  // direction to origin (16.16) and replaces the hit only with a crossing of
  // larger fraction t (the crossing lies at origin - t * direction).
  virtual void IntersectObject(void* object, const FixedVec3& origin, const FixedVec3& direction,
                               ContactHit& hit);
  // What a car's near-object list asks of an object that answered its
  // query: its height value (16.16: the lowest point of a curved surface, 0
  // for the other kinds) and its no-near byte (not 0: never listed).
  virtual int32_t ObjectHeightValue(void* object);
  virtual uint8_t ObjectNoNear(void* object);

  // A surface record's flag word (bit 0: a surface that is not solid) and its
  // surface kind (6 and 10 are walls).
  virtual uint32_t SurfaceFlags(const void* surface);
  virtual uint32_t SurfaceKind(const void* surface);

  // Placed objects that own a body.
  virtual RigidBody* ObjectBody(void* object);
  virtual void GridAddObject(void* object);
  virtual void GridRemoveObject(void* object);
  virtual bool ObjectMoved(void* object);
  virtual void SetObjectMoved(void* object, bool moved);
  virtual bool ObjectParked(void* object);
  virtual void SetObjectParked(void* object, bool parked);
  // The object's placement (16.16 x and y).
  virtual void ObjectPlace(void* object, int32_t& x, int32_t& y);
  // Releases the object's body and builds it again at the placement.
  virtual void RebuildObjectBody(void* object);

  // The car's placement (read by Car::ResetState): the segment from s - v
  // to s against the driving surfaces of the cell of s (the hit's t and
  // point; true when a crossing was kept), and the height (16.16) of the
  // highest driving surface below a point (mode 0: 2 m above to 2 m below z;
  // mode 1: 60 m down to -20 m), 0 when none.
  virtual bool CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit);
  virtual int32_t ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode);
  // The track's speed limit in km/h (255 without a speed-limit zone).
  virtual uint8_t SpeedLimit();
  // A car taken over by a local driver: a follower whose node lies more than
  // 20 m behind, ahead or beside the car (x, y 16.16) is reset, and one
  // without a node is located from the car's position.
  virtual void RelocateFollower(PathFollower* follower, int32_t x, int32_t y);

  // A remote car's first state: the follower is reset and located at the
  // car's position (x, y 16.16).
  virtual void PlaceFollower(PathFollower* follower, int32_t x, int32_t y);

  // The solid objects of the track world, for the put-back check.
  virtual int32_t SolidObjectCount();
  virtual void* SolidObject(int32_t index);
};

// The loaded track world's link; null while no track world exists.
extern BodyWorld* gBodyWorld;

// The car's own work around the physics step, for bodies whose TypeId is 1.
// The race half of what the step asks (participants, hot laps, lessons, the
// layout) is the session provider's (services/session.h). The null object
// leaves every car alone and never lets one rest.
class CarStepProvider {
 public:
  virtual ~CarStepProvider() = default;
  // The rest test of a not-awake car: control word 5 is 0, speed and engine
  // speed are exactly 0 and the control activity is within 512 of the stored
  // one. true: the car stays resting.
  virtual bool CarStaysResting(RigidBody* car) = 0;
  // A resting car was listed again: its rest counter is cleared.
  virtual void CarWoken(RigidBody* car) = 0;
  // Before the car's Step: gathers the slipstream of the other cars.
  virtual void CarBeforeStep(RigidBody* car) = 0;
  // After the car's Step: step counter, autocross run timing.
  virtual void CarAfterStep(RigidBody* car) = 0;
  // A resting car's step: signal timers, switches, engine and wheels, step
  // counter.
  virtual void CarRestingStep(RigidBody* car) = 0;
  // The car's list of nearby world objects (rebuilt in the last step of a
  // frame).
  virtual void CarClearNearObjects(RigidBody* car) = 0;
  virtual void CarAddNearObject(RigidBody* car, void* object) = 0;
};

// The null object, for providers and test fakes that build on it.
class NullCarSteps : public CarStepProvider {
 public:
  bool CarStaysResting(RigidBody*) override { return false; }
  void CarWoken(RigidBody*) override {}
  void CarBeforeStep(RigidBody*) override {}
  void CarAfterStep(RigidBody*) override {}
  void CarRestingStep(RigidBody*) override {}
  void CarClearNearObjects(RigidBody*) override {}
  void CarAddNearObject(RigidBody*, void*) override {}
};

template <>
CarStepProvider& Provider<CarStepProvider>::Null();
inline CarStepProvider& CarSteps() { return Provider<CarStepProvider>::Get(); }
