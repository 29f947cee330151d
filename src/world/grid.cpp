// The object grid of the track world, the object list's edits, and the
// driving surfaces' world data: curve links, the bump map and the checkpoint
// count.
#include <algorithm>

#include "base/runstate.h"
#include "base/simmath.h"
#include "services/session.h"
#include "vehicle/physicsworld.h"
#include "world/trackworld.h"
#include "world/layoutdata.h"
#include "world/worldphysics.h"

namespace {

// Division truncates towards zero, so an offset of -1 lands in cell 0 and not -1. Callers that
// need a strict lower edge must test it themselves, as CellOf does.
int32_t CellIndex(int64_t offset, int32_t size) { return static_cast<int32_t>(offset / size); }

// Removes the body from the session's physics list when it is listed there.
void Unlist(RigidBody* body) {
  if (body && gPhysicsList) gPhysicsList->Remove(body);
}

}  // namespace

// ---------------------------------------------------------------------------
// ObjectGrid

void ObjectGrid::SetExtent(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  minX = x0;
  minY = y0;
  auto cell = [](int64_t span) {
    // The lower limit keeps a tiny or negative span from giving a zero or negative cell size,
    // which is later a divisor. The upper limit keeps kGridSize cells within 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(span / kGridSize, kMinGridCell, INT32_MAX / kGridSize));
  };
  cellWidth = cell(static_cast<int64_t>(x1) - x0);
  cellHeight = cell(static_cast<int64_t>(y1) - y0);
  // The far edges are computed back from the cell size, so they can differ from the requested x1
  // and y1 through the rounding or the minimum size.
  maxX = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x0) + int64_t{kGridSize} * cellWidth, INT32_MAX));
  maxY = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(y0) + int64_t{kGridSize} * cellHeight, INT32_MAX));
}

namespace {

// The columns and rows of a box given in 64 bits, by truncating division,
// clamped to the grid; false when the box misses it.
bool CellsOfSpan(const ObjectGrid& g, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int64_t lx, int64_t ly,
                 int64_t hx, int64_t hy) {
  if (!g.HasCells()) return false;
  x0 = CellIndex(lx - g.minX, g.cellWidth);
  x1 = CellIndex(hx - g.minX, g.cellWidth);
  y0 = CellIndex(ly - g.minY, g.cellHeight);
  y1 = CellIndex(hy - g.minY, g.cellHeight);
  // On a miss the outputs already hold unclamped cell numbers, so a caller must not use them after
  // false.
  if (x0 >= kGridSize || x1 < 0 || y0 >= kGridSize || y1 < 0) return false;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, kGridSize - 1);
  y1 = std::min(y1, kGridSize - 1);
  return true;
}

}  // namespace

bool ObjectGrid::GetCellsOfBox(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int32_t bx0, int32_t by0,
                               int32_t bx1, int32_t by1) const {
  return CellsOfSpan(*this, x0, x1, y0, y1, bx0, by0, bx1, by1);
}

bool ObjectGrid::GetCells(int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1, int32_t x, int32_t y, int32_t r) const {
  // Each coordinate is widened before the radius is applied, so a box at the edge of the 32-bit
  // range does not wrap round.
  return CellsOfSpan(*this, x0, x1, y0, y1, int64_t{x} - r, int64_t{y} - r, int64_t{x} + r, int64_t{y} + r);
}

int32_t ObjectGrid::CellOf(int32_t x, int32_t y) const {
  // Tested before dividing, because truncation would put a point just below the minimum into the
  // first cell.
  if (!HasCells() || x < minX || y < minY) return -1;
  const int32_t column = CellIndex(static_cast<int64_t>(x) - minX, cellWidth);
  const int32_t row = CellIndex(static_cast<int64_t>(y) - minY, cellHeight);
  if (column >= kGridSize || row >= kGridSize) return -1;
  return row * kGridSize + column;
}

void ObjectGrid::ClearStatic() {
  lists.clear();
  lists.shrink_to_fit();
  // The cells point into `lists`, so they have to be emptied along with it.
  cells.fill(GridCell{});
}

void ObjectGrid::ClearMovable() {
  // The heads point at nodes of the pool and the cursor is an index into it, so all of them are
  // reset together.
  movables.clear();
  pool.clear();
  cursor = 0;
  heads.fill(nullptr);
}

// Takes a free node from the pool, searching in a circle from where the last search stopped, and
// puts it at the front of the cell's chain. The pool must not be resized while nodes are linked,
// since the chains are plain pointers into it.
void ObjectGrid::LinkNode(int32_t column, int32_t row, MeshObject* object) {
  const int32_t size = static_cast<int32_t>(pool.size());
  if (size == 0 || column < 0 || column >= kGridSize || row < 0 || row >= kGridSize) return;
  int32_t tries = 0;
  while (pool[static_cast<size_t>(cursor)].object && tries++ < size) cursor = (cursor + 1) % size;
  GridNode& node = pool[static_cast<size_t>(cursor)];
  if (node.object) return;  // the pool is full: the object is not filed in this cell
  GridNode*& head = heads[static_cast<size_t>(row * kGridSize + column)];
  node.object = object;
  node.next = head;
  head = &node;
}

void ObjectGrid::UnlinkNode(int32_t column, int32_t row, MeshObject* object) {
  if (column < 0 || column >= kGridSize || row < 0 || row >= kGridSize) return;
  // `link` is the address of the pointer that leads to the node, either the head or the previous
  // node's next, so the first node needs no separate case.
  for (GridNode** link = &heads[static_cast<size_t>(row * kGridSize + column)]; *link; link = &(*link)->next) {
    GridNode* node = *link;
    if (node->object != object) continue;
    *link = node->next;
    node->next = nullptr;
    // A null object is what marks a node as free for LinkNode.
    node->object = nullptr;
    return;
  }
}

// ---------------------------------------------------------------------------
// Static lists

void TrackWorld::BuildObjectGrid() {
  // Builds the lists in two rounds: the first counts the entries of each cell, the second writes
  // them into one shared array, with all surface lists before all post lists. Only objects active
  // in the current configuration are filed.
  grid.ClearStatic();
  BodyWorldInstall(this);
  if (!grid.HasCells()) return;
  const uint32_t bit = ActiveConfigBit();
  struct Rect {
    int64_t x0, x1, y0, y1;
  };
  auto cellRect = [&](int32_t row, int32_t column) {
    return Rect{static_cast<int64_t>(grid.minX) + int64_t{column} * grid.cellWidth,
                static_cast<int64_t>(grid.minX) + int64_t{column + 1} * grid.cellWidth,
                static_cast<int64_t>(grid.minY) + int64_t{row} * grid.cellHeight,
                static_cast<int64_t>(grid.minY) + int64_t{row + 1} * grid.cellHeight};
  };
  auto surfaceIn = [](const WorldObject& o, const Rect& c) {
    // The comparisons include equality, so an object that just touches a border is filed in the
    // cells on both sides.
    return o.HasSurface() && o.minX <= c.x1 && o.maxX >= c.x0 && o.minY <= c.y1 && o.maxY >= c.y0;
  };
  auto postIn = [](const WorldObject& o, const Rect& c) {
    // Computed in 64 bits, so the post's box cannot overflow near the limits of the coordinates.
    const int64_t r = int64_t{kPoleUnit} * o.poleRadius;
    return o.poleRadius != 0 && o.x - r <= c.x1 && o.x + r >= c.x0 && o.y - r <= c.y1 && o.y + r >= c.y0;
  };
  size_t surfaceTotal = 0, postTotal = 0;
  for (int32_t row = 0; row < kGridSize; ++row) {
    for (int32_t column = 0; column < kGridSize; ++column) {
      const Rect c = cellRect(row, column);
      GridCell& cell = grid.cells[static_cast<size_t>(row * kGridSize + column)];
      for (const auto& o : objects) {
        if (!o->ActiveFor(bit)) continue;
        if (surfaceIn(*o, c)) ++cell.surfaceCount;
        if (postIn(*o, c)) ++cell.postCount;
      }
      surfaceTotal += cell.surfaceCount;
      postTotal += cell.postCount;
    }
  }
  if (surfaceTotal + postTotal == 0) return;
  // The space must be reserved in full: each cell keeps a raw pointer into the array, and growth
  // during the filling would move it. The filling uses the same tests as the counting, so the
  // total fits.
  grid.lists.reserve(surfaceTotal + postTotal);
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t row = 0; row < kGridSize; ++row) {
      for (int32_t column = 0; column < kGridSize; ++column) {
        const Rect c = cellRect(row, column);
        GridCell& cell = grid.cells[static_cast<size_t>(row * kGridSize + column)];
        const size_t start = grid.lists.size();
        for (const auto& o : objects) {
          if (o->ActiveFor(bit) && (pass == 0 ? surfaceIn(*o, c) : postIn(*o, c))) grid.lists.push_back(o.get());
        }
        // A cell without entries gets null and not a pointer to the next cell's list.
        WorldObject* const* first = grid.lists.size() > start ? grid.lists.data() + start : nullptr;
        (pass == 0 ? cell.surfaces : cell.posts) = first;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Movable lists

namespace {

// Calls `step` for every movable-grid cell that the object's body covers.
template <typename Step>
void ForBodyCells(ObjectGrid& grid, const MeshObject* object, Step step) {
  if (!object || !object->body) return;
  const RigidBody& b = *object->body;
  int32_t x0, x1, y0, y1;
  // The cells come from the body's present position and radius. An object must therefore be
  // removed before its body moves or changes size, or its nodes in the old cells are missed.
  if (!grid.GetCells(x0, x1, y0, y1, b.position.x, b.position.y, FloatToFixed(b.radius))) return;
  for (int32_t row = y0; row <= y1; ++row)
    for (int32_t column = x0; column <= x1; ++column) step(column, row);
}

}  // namespace

void TrackWorld::GridAddObject(MeshObject* object) {
  ForBodyCells(grid, object, [&](int32_t column, int32_t row) { grid.LinkNode(column, row, object); });
}

void TrackWorld::GridRemoveObject(MeshObject* object) {
  ForBodyCells(grid, object, [&](int32_t column, int32_t row) { grid.UnlinkNode(column, row, object); });
}

void TrackWorld::BuildMovableGrid() {
  grid.ClearMovable();
  if (!RunModeHasGraphics() || !grid.HasCells()) return;
  const uint32_t bit = ActiveConfigBit();
  int64_t poolSize = 0;
  for (const auto& o : objects) {
    // Type 4 is tested before the cast, as only those objects are MeshObjects here.
    if (!o->ActiveFor(bit) || !o->IsSolid() || o->TypeId() != 4) continue;
    auto* mesh = static_cast<MeshObject*>(o.get());
    mesh->CreateBody(sharedModels);
    if (!mesh->body) continue;
    int32_t x0, x1, y0, y1;
    const RigidBody& b = *mesh->body;
    // A body that lies wholly outside the grid is given up, and its object does not join the
    // movables.
    if (!grid.GetCells(x0, x1, y0, y1, b.position.x, b.position.y, FloatToFixed(b.radius))) {
      mesh->ReleaseBody();
      continue;
    }
    grid.movables.push_back(mesh);
    const int64_t d = FloatToFixed(b.radius * 2.0f);
    // An upper bound on the nodes this body needs: a span of 25 with cells of 10 can touch four of
    // them (offsets 9 to 34), which is 25 / 10 + 2.
    poolSize += (d / grid.cellHeight + 2) * (d / grid.cellWidth + 2);
  }
  // The pool gets its final size before anything is linked, so the objects are filed in a separate
  // loop afterwards.
  grid.pool.assign(static_cast<size_t>(std::min<int64_t>(poolSize, int64_t{kGridCells} * kMaxWorldObjects)), GridNode{});
  for (MeshObject* mesh : grid.movables) GridAddObject(mesh);
}

void TrackWorld::ResetObjectGrid() {
  for (const auto& o : objects) {
    // Types 4 and 9 are the ones treated as ModelObjects; the flags are cleared on both, but only
    // type 4 has a body to release.
    if (o->TypeId() != 4 && o->TypeId() != 9) continue;
    auto* model = static_cast<ModelObject*>(o.get());
    model->moved = model->parked = 0;
    if (o->TypeId() != 4) continue;
    auto* mesh = static_cast<MeshObject*>(o.get());
    if (mesh->body) {
      // The body leaves the physics list before it is released, so the list keeps no pointer to
      // it.
      Unlist(mesh->body.get());
      mesh->ReleaseBody();
    }
  }
  grid.ClearMovable();
}

void TrackWorld::RebuildMovableGrid() {
  // The order matters: the old bodies are released first, then the list is emptied and new bodies
  // are made, and the cars are collected last so that the clearing does not drop them.
  ResetObjectGrid();
  if (gPhysicsList) gPhysicsList->Clear();
  BuildMovableGrid();
  if (gPhysicsList) gPhysicsList->CollectCars();
}

// ---------------------------------------------------------------------------
// The object list

void TrackWorld::AddObjectToPathLists(int32_t index, bool resetFollowers) {
  // The followers' arrays were built from the lists about to change, so they have to start again.
  if (resetFollowers) Session().ResetPathFollowers();
  // Ids in the lists are 16 bits wide; a larger index would be cut down to another object's id.
  if (index < 0 || index > 0xFFFF) return;
  // Only the base lists get the new id. As long as no node's delta names it, its visibility stays
  // the same along the whole path.
  for (TrackConfig& c : configs)
    for (IdList& list : c.path.base) list.Add(static_cast<uint16_t>(index));
}

void TrackWorld::RemoveObjectFromPathLists(int32_t index, bool resetFollowers) {
  if (resetFollowers) Session().ResetPathFollowers();
  if (index < 0 || index > 0xFFFF) return;
  const uint16_t id = static_cast<uint16_t>(index);
  for (TrackConfig& c : configs) {
    // The id must leave the deltas as well as the base, or a follower would toggle the cell of
    // whatever object takes the index next.
    for (IdList& list : c.path.base) list.Remove(id);
    for (PathNode& node : c.path.nodes)
      for (IdList& list : node.deltas) list.Remove(id);
  }
}

void TrackWorld::RenumberObject(int32_t a, int32_t b) {
  if (a < 0 || a > 0xFFFF || b < 0 || b > 0xFFFF) return;
  for (TrackConfig& c : configs) {
    for (IdList& list : c.path.base) list.SwapIds(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
    for (PathNode& node : c.path.nodes)
      for (IdList& list : node.deltas) list.SwapIds(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
  }
}

// Fills the gap with the last object instead of shifting the rest, so that object's index changes
// to `index` and stored indices of it go stale. Answers 1 when an object was removed and 0 for an
// index outside the list.
int32_t TrackWorld::RemoveObject(int32_t index, bool resetFollowers) {
  if (index < 0 || index >= static_cast<int32_t>(objects.size())) return 0;
  RemoveObjectFromPathLists(index, resetFollowers);
  WorldObject* gone = objects[static_cast<size_t>(index)].get();
  // Nothing keeps pointing at the object: its body leaves the physics list
  // and the movable lists, and the static lists are built again without it.
  if (gone->TypeId() == 4) {
    auto* mesh = static_cast<MeshObject*>(gone);
    auto at = std::find(grid.movables.begin(), grid.movables.end(), mesh);
    if (at != grid.movables.end()) {
      // GridRemoveObject finds the cells through the body, so without one it does nothing.
      if (!mesh->body || !mesh->body->awake) GridRemoveObject(mesh);
      grid.movables.erase(at);
    }
    if (mesh->body) Unlist(mesh->body.get());
  }
  // Looked up while the object still exists; the costly rebuild of the static lists is needed only
  // if they name it.
  const bool filed = std::find(grid.lists.begin(), grid.lists.end(), gone) != grid.lists.end();
  ForgetStartObject(gone);
  gone->Destroy();
  const int32_t last = static_cast<int32_t>(objects.size()) - 1;
  if (index != last) {
    // With ten objects, removing index 3 moves object 9 into slot 3, and the path lists' entries
    // for 9 become 3. The old entries for 3 were removed above, so the swap brings none back.
    objects[static_cast<size_t>(index)] = std::move(objects[static_cast<size_t>(last)]);
    RenumberObject(last, index);
  }
  objects.pop_back();
  // Curves and strips hold plain pointers to strips, so these are looked up again once the list
  // has its new order.
  LinkCurveObjects();
  if (filed) BuildObjectGrid();
  return 1;
}

void TrackWorld::ClearLayout() {
  ResetObjectGrid();
  if (gPhysicsList) gPhysicsList->Clear();
  const int32_t count = std::min<int32_t>(layoutObjectCount, static_cast<int32_t>(objects.size()));
  // Layout objects stand at the end of the list, so taking the last one each time leaves the
  // others in place and needs no renumbering. The count was limited above to the objects present.
  for (int32_t i = 0; i < count; ++i) RemoveObject(static_cast<int32_t>(objects.size()) - 1, true);
  layoutObjectCount = 0;
  for (LayoutCircle& c : gLayoutCircles) c = LayoutCircle{};
  gLayoutCircleCount = 0;
  ResetLayoutState();
}

// ---------------------------------------------------------------------------
// Driving surfaces' world data

void TrackWorld::LinkCurveObjects() {
  auto strip = [&](uint32_t index) -> StripObject* {
    // An index outside the list or of an object that is not a strip gives null, so a bad reference
    // becomes an absent link and not a wrong cast.
    if (index >= objects.size() || objects[index]->TypeId() != 8) return nullptr;
    return static_cast<StripObject*>(objects[index].get());
  };
  for (const auto& o : objects) {
    if (o->TypeId() == 9) {
      auto& c = static_cast<CurveObject&>(*o);
      for (int k = 0; k < 2; ++k) c.edge[k] = strip(c.edgeObject[k]);
      // The curve gets the addresses of the world's own tables, so later changes to them are seen
      // without linking again.
      c.surfaceTable = &surfaces.surfaces;
      c.bumpMap = &bumps;
    } else if (o->TypeId() == 8) {
      auto& s = static_cast<StripObject&>(*o);
      for (int k = 0; k < 2; ++k) s.source[k] = s.IsJoined() ? strip(s.sourceObject[k]) : nullptr;
    }
  }
}

void TrackWorld::MakeBumpMap() {
  const int64_t radius2 = static_cast<int64_t>(bumpRadius) * bumpRadius;
  const uint32_t count = std::min<uint32_t>(bumpCount, 1024);
  for (int32_t y = 0; y < 256; ++y) {
    for (int32_t x = 0; x < 256; ++x) {
      int32_t v = 0;
      // The sequence restarts from the seed for each texel, so all texels see the same bumps and
      // differ only in their distance to them.
      uint32_t r = bumpSeed & 0xFFFFu;
      auto draw = [&r]() {
        // Each draw depends on the one before: seed 1 gives 6, then 31. The draws must keep their
        // order, and a bump must take all three even when it is out of reach.
        r = (5 * r + 1) & 0xFFFFu;
        return static_cast<int32_t>(r);
      };
      for (uint32_t i = 0; i < count; ++i) {
        const int32_t r1 = draw(), r2 = draw(), r3 = draw();
        // The remainder 0 to 64 becomes a height from -32 to 32.
        const int32_t amplitude = r1 % 65 - 32;
        // The shortest distance round a 256-wide tile, so the map repeats without a seam. A centre
        // at 250 seen from x = 5 gives (373 & 255) - 128 = -11.
        const int32_t dx = (((r2 >> 8) - x + 128) & 255) - 128;
        const int32_t dy = (((r3 >> 8) - y + 128) & 255) - 128;
        const int64_t d2 = int64_t{dx} * dx + int64_t{dy} * dy;
        // A zero radius is skipped before it can become the divisor below.
        if (radius2 == 0 || d2 >= radius2) continue;
        const int32_t t = static_cast<int32_t>((d2 << 16) / radius2);
        const int32_t t2 = FixedMul(t, t), t3 = FixedMul(t2, t);
        // A smooth fall from 1 at the centre to 0 at the radius, 2t^3 - 3t^2 + 1 in 16.16, where t
        // is the squared distance ratio. For t = 32768 it is 16384 - 49152 + 65536 = 32768, half
        // the amplitude.
        const int32_t fall = 2 * t3 - 3 * t2 + 65536;
        // Clamped after each bump and not once at the end, so the order of the bumps affects the
        // result.
        v = std::clamp(v + static_cast<int32_t>((static_cast<int64_t>(fall) * amplitude) >> 16), -32, 32);
      }
      bumps.texels[static_cast<size_t>(y * 256 + x)] = static_cast<int8_t>(v);
    }
  }
  for (int32_t k = 0; k < 256; ++k) {
    const double c = sim::Cos(2.0 * 3.14159265358979323846 * k / 256.0);
    // One cosine wave from 0 at k = 0 through 32 at 64 to its peak of 64 at 128, which fits a
    // signed byte.
    bumps.table[k] = static_cast<int8_t>(RoundToInt(static_cast<float>((1.0 - c) * 32.0)));
  }
}

void TrackWorld::CountCheckpoints() {
  checkpointCount = 0;
  // Clamped so that the shift stays within the mask even when no configuration is selected.
  const int32_t c = std::clamp(currentConfig, 0, 15);
  const uint32_t bit = 1u << c;
  for (const auto& o : objects) {
    if (o->TypeId() != 9) continue;
    const auto& curve = static_cast<const CurveObject&>(*o);
    // The result is the highest checkpoint number among the configuration's curves, not how many
    // there are; several curves may share a number.
    if (curve.checkpointMask & bit) checkpointCount = std::max<int32_t>(checkpointCount, curve.checkpoint);
  }
}
