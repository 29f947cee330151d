/*
 * Lets the rigid-body code reach the loaded track through untyped object pointers.
 * BodyWorldInstall builds a TrackBodyWorld around a world and publishes it in gBodyWorld, and
 * BodyWorldRemove undoes this. The view's methods turn the pointers back into WorldObject or
 * MeshObject, then read fields, walk grid cells or pass the call on to the world. The two probes
 * at the end belong to TrackWorld and are reached through the view's methods of the same names.
 * The view holds a reference, so it must be removed before its world is destroyed.
 */
#include "world/worldphysics.h"

#include "world/follower.h"
#include "world/trackpath.h"

#include <memory>

#include "gfx/worldsurface.h"
#include "services/session.h"
#include "vehicle/rigidbody.h"
#include "world/follower.h"
#include "world/trackpath.h"
#include "world/trackworld.h"

namespace {

// The one body view and the world it answers for.
std::unique_ptr<TrackBodyWorld> gView;
TrackWorld* gViewed = nullptr;

// The grid's object lists hand out WorldObject pointers; the movable lists,
// the bodies' owners and the solid-object walk hand out MeshObject pointers.
WorldObject* Object(void* object) { return static_cast<WorldObject*>(object); }
MeshObject* Mesh(void* object) { return static_cast<MeshObject*>(object); }

// Both cell ranges are inclusive, and a box that yields no cells visits nothing. Visits are not
// deduplicated: an object listed in two of the cells reaches the visitor twice.
template <class Visit>
void ForCells(const ObjectGrid& grid, const GridSquare& s, Visit visit) {
  int32_t x0, x1, y0, y1;
  if (!grid.GetCellsOfBox(x0, x1, y0, y1, s.minX, s.minY, s.maxX, s.maxY)) return;
  for (int32_t row = y0; row <= y1; ++row)
    for (int32_t column = x0; column <= x1; ++column) visit(static_cast<size_t>(row * kGridSize + column));
}

}  // namespace

void BodyWorldInstall(TrackWorld* world) {
  if (!world) return;
  // Installing the same world again reuses its view; a different world replaces it, and pointers
  // to the old view end here.
  if (gViewed != world || !gView) {
    gView = std::make_unique<TrackBodyWorld>(*world);
    gViewed = world;
  }
  gBodyWorld = gView.get();
}

void BodyWorldRemove(TrackWorld* world) {
  if (!world || world != gViewed) return;
  // The comparison has to come before the reset, after which gView.get() would be null. If
  // gBodyWorld points to some other view, it is left in place.
  if (gBodyWorld == gView.get()) gBodyWorld = nullptr;
  gView.reset();
  gViewed = nullptr;
}

float TrackBodyWorld::Gravity() { return world_.gravity; }
Vec3 TrackBodyWorld::Wind() { return {world_.wind[0], world_.wind[1], world_.wind[2]}; }

void TrackBodyWorld::VisitCellObjects(const GridSquare& square, ObjectVisitor visit, void* context) {
  const ObjectGrid& g = world_.grid;
  ForCells(g, square, [&](size_t cell) {
    const GridCell& c = g.cells[cell];
    for (uint16_t i = 0; i < c.surfaceCount; ++i) visit(context, c.surfaces[i]);
  });
}

void TrackBodyWorld::VisitCellPoles(const GridSquare& square, PoleVisitor visit, void* context) {
  const ObjectGrid& g = world_.grid;
  ForCells(g, square, [&](size_t cell) {
    const GridCell& c = g.cells[cell];
    for (uint16_t i = 0; i < c.postCount; ++i) visit(context, c.posts[i]->x, c.posts[i]->y, c.posts[i]->poleRadius);
  });
}

void TrackBodyWorld::VisitCellMovables(const GridSquare& square, ObjectVisitor visit, void* context) {
  const ObjectGrid& g = world_.grid;
  ForCells(g, square, [&](size_t cell) {
    // The next link is read after the visitor returns, so the visitor must not free the node that
    // holds the object it was given.
    for (const GridNode* n = g.heads[cell]; n; n = n->next) visit(context, n->object);
  });
}

GridSquare TrackBodyWorld::ObjectBounds(void* object) {
  const WorldObject* o = Object(object);
  return {o->minX, o->minY, o->maxX, o->maxY};
}

bool TrackBodyWorld::QueryObject(void* object, int32_t x, int32_t y, int32_t radius) {
  return Object(object)->Query(x, y, radius) != 0;
}

void TrackBodyWorld::IntersectObject(void* object, const FixedVec3& origin, const FixedVec3& direction,
                                     ContactHit& hit) {
  Object(object)->Intersect(origin, direction, hit, nullptr, nullptr, nullptr);
}

uint32_t TrackBodyWorld::SurfaceFlags(const void* surface) {
  return surface ? static_cast<const WorldSurface*>(surface)->flags : 0;
}

uint32_t TrackBodyWorld::SurfaceKind(const void* surface) {
  return surface ? static_cast<const WorldSurface*>(surface)->SurfaceKind() : 0;
}

int32_t TrackBodyWorld::ObjectHeightValue(void* object) { return Object(object)->HeightValue(); }

uint8_t TrackBodyWorld::ObjectNoNear(void* object) { return Object(object)->noNear; }

RigidBody* TrackBodyWorld::ObjectBody(void* object) {
  MeshObject* m = Mesh(object);
  return m ? m->body.get() : nullptr;
}

void TrackBodyWorld::GridAddObject(void* object) { world_.GridAddObject(Mesh(object)); }
void TrackBodyWorld::GridRemoveObject(void* object) { world_.GridRemoveObject(Mesh(object)); }

bool TrackBodyWorld::ObjectMoved(void* object) {
  MeshObject* m = Mesh(object);
  return m && m->moved;
}

void TrackBodyWorld::SetObjectMoved(void* object, bool moved) {
  if (MeshObject* m = Mesh(object)) m->moved = moved ? 1 : 0;
}

bool TrackBodyWorld::ObjectParked(void* object) {
  MeshObject* m = Mesh(object);
  return m && m->parked;
}

void TrackBodyWorld::SetObjectParked(void* object, bool parked) {
  if (MeshObject* m = Mesh(object)) m->parked = parked ? 1 : 0;
}

void TrackBodyWorld::ObjectPlace(void* object, int32_t& x, int32_t& y) {
  const MeshObject* m = Mesh(object);
  x = m ? m->x : 0;
  y = m ? m->y : 0;
}

void TrackBodyWorld::RebuildObjectBody(void* object) {
  MeshObject* m = Mesh(object);
  if (!m) return;
  m->ReleaseBody();
  m->CreateBody(world_.sharedModels);
}

bool TrackBodyWorld::CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit) {
  return world_.CollideObjectsAt(s, v, hit);
}

int32_t TrackBodyWorld::ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode) {
  return world_.ProbeObjectsBelow(x, y, z, mode);
}

// Keeps the follower's node while the point is still near it and searches again only when it is
// not. The tolerance is 20 m past the next node, behind the current one or outside the side
// limits: with limits of -5 and 6, a lateral offset below -25 or above 26 resets the follower.
void TrackBodyWorld::RelocateFollower(PathFollower* follower, int32_t x, int32_t y) {
  if (!follower) return;
  const TrackPath* path = follower->path;
  const int32_t count = path ? static_cast<int32_t>(path->nodes.size()) : 0;
  if (follower->node >= 0 && follower->node < count) {
    const PathNode& cur = path->nodes[static_cast<size_t>(follower->node)];
    const PathNode& next = path->nodes[static_cast<size_t>(follower->NextNode())];
    auto along = [&](const PathNode& n) {
      // Subtracting in double avoids the 32-bit overflow that two far-apart fixed-point
      // coordinates could cause; dividing by 65536 gives metres.
      const float dx = static_cast<float>(static_cast<double>(x) - n.x) / 65536.0f;
      const float dy = static_cast<float>(static_cast<double>(y) - n.y) / 65536.0f;
      return dx * n.dir[0] + dy * n.dir[1];
    };
    const float aNext = along(next);
    const float aCur = along(cur);
    const float dx = static_cast<float>(static_cast<double>(x) - cur.x) / 65536.0f;
    const float dy = static_cast<float>(static_cast<double>(y) - cur.y) / 65536.0f;
    const float l = dx * cur.dir[1] - dy * cur.dir[0];
    if (aNext > 20.0f || aCur < -20.0f || l < cur.leftLimit - 20.0f || l > cur.rightLimit + 20.0f) follower->Reset();
  }
  if (follower->node < 0) follower->Locate(x, y, 1);
}

void TrackBodyWorld::PlaceFollower(PathFollower* follower, int32_t x, int32_t y) {
  if (!follower) return;
  follower->Reset();
  follower->EnsureLocated(x, y);
}

int32_t TrackBodyWorld::SolidObjectCount() { return static_cast<int32_t>(world_.objects.size()); }

// Indices run over the world's whole object list, so a walk up to SolidObjectCount() must expect
// null for entries that are not meshes.
void* TrackBodyWorld::SolidObject(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(world_.objects.size())) return nullptr;
  // Only placed meshes own bodies that can be knocked away.
  WorldObject* o = world_.objects[static_cast<size_t>(index)].get();
  // The cast to MeshObject comes before the conversion to void*, because Mesh() converts back to
  // exactly that type.
  return o->TypeId() == 4 ? static_cast<MeshObject*>(o) : nullptr;
}

// ---------------------------------------------------------------------------
// The world's probes

bool TrackWorld::CollideObjectsAt(const FixedVec3& s, const FixedVec3& v, ContactHit& hit) {
  // Zero in hit.t stands for no hit. Only the cell holding the start point is searched, and the
  // direction plays no part in choosing it, which suits the vertical probes below. The bounds are
  // strict, so a start exactly on an object's edge skips that object.
  hit.t = 0;
  const int32_t cell = grid.CellOf(s.x, s.y);
  if (cell < 0) return false;
  const GridCell& c = grid.cells[static_cast<size_t>(cell)];
  for (uint16_t i = 0; i < c.surfaceCount; ++i) {
    WorldObject* o = c.surfaces[i];
    if (!(s.x > o->minX && s.x < o->maxX && s.y > o->minY && s.y < o->maxY)) continue;
    o->Intersect(s, v, hit, nullptr, nullptr, nullptr);
  }
  return hit.t != 0;
}

// Returns the z of the hit, or 0 in the front end and when nothing is hit, so a surface at height
// 0 looks the same as none.
int32_t TrackWorld::ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode) {
  if (gGameMode == GameMode::kFrontEnd) return 0;
  constexpr int32_t kMetre = 65536;
  ContactHit hit;
  hit.Clear();
  // Mode 0 starts 2 m lower than z: 10 m is 655360, which gives 524288, or 8 m. Other modes ignore
  // z and start at -20 m. The unsigned subtraction wraps instead of overflowing.
  const int32_t below = static_cast<int32_t>(static_cast<uint32_t>(z) - static_cast<uint32_t>(2 * kMetre));
  const bool found = mode == 0 ? CollideObjectsAt({x, y, below}, {0, 0, -4 * kMetre}, hit)
                               : CollideObjectsAt({x, y, -20 * kMetre}, {0, 0, -80 * kMetre}, hit);
  return found ? hit.point.z : 0;
}
