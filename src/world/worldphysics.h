// The loaded track world as the rigid bodies see it (vehicle/bodyworld.h):
// gravity, wind, the object grid's cells, the objects' query and intersect
// operations, surface records and the movable placed objects with their
// put-back. Installed in gBodyWorld once the world's grid is built and taken
// out when the world is freed.
//
// The untyped objects: the entries of the cells' object lists are
// WorldObject pointers; the movable entries, the bodies' owners and the
// solid objects of the put-back walk are MeshObject pointers.
#pragma once

#include "vehicle/bodyworld.h"

class TrackWorld;

class TrackBodyWorld : public BodyWorld {
 public:
  explicit TrackBodyWorld(TrackWorld& world) : world_(world) {}
  float Gravity() override;
  Vec3 Wind() override;
  void VisitCellObjects(const GridSquare& square, ObjectVisitor visit, void* context) override;
  void VisitCellPoles(const GridSquare& square, PoleVisitor visit, void* context) override;
  void VisitCellMovables(const GridSquare& square, ObjectVisitor visit, void* context) override;
  GridSquare ObjectBounds(void* object) override;
  bool QueryObject(void* object, int32_t x, int32_t y, int32_t radius) override;
  void IntersectObject(void* object, const FixedVec3& origin, const FixedVec3& direction, ContactHit& hit) override;
  int32_t ObjectHeightValue(void* object) override;
  uint8_t ObjectNoNear(void* object) override;
  uint32_t SurfaceFlags(const void* surface) override;
  uint32_t SurfaceKind(const void* surface) override;
  RigidBody* ObjectBody(void* object) override;
  void GridAddObject(void* object) override;
  void GridRemoveObject(void* object) override;
  bool ObjectMoved(void* object) override;
  void SetObjectMoved(void* object, bool moved) override;
  bool ObjectParked(void* object) override;
  void SetObjectParked(void* object, bool parked) override;
  void ObjectPlace(void* object, int32_t& x, int32_t& y) override;
  void RebuildObjectBody(void* object) override;
  bool CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit) override;
  int32_t ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode) override;
  void RelocateFollower(PathFollower* follower, int32_t x, int32_t y) override;
  void PlaceFollower(PathFollower* follower, int32_t x, int32_t y) override;
  int32_t SolidObjectCount() override;
  void* SolidObject(int32_t index) override;

 private:
  TrackWorld& world_;
};

// Makes the world's body view current in gBodyWorld / takes it out when it is
// this world's.
void BodyWorldInstall(TrackWorld* world);
void BodyWorldRemove(TrackWorld* world);
