// After the objects are read and after every configuration change: colours,
// the objects' preparation, the bounds of the driving surfaces, the world's
// centre and the object grid's extent.
#include <algorithm>
#include <cstdlib>

#include "base/fixedmath.h"
#include "services/world.h"
#include "world/trackworld.h"

namespace {

int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Half(int64_t sum) { return static_cast<int32_t>(sum >> 1); }
// The absolute value of INT32_MIN does not fit in 32 bits, so it becomes the largest value.
int32_t Magnitude(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

}  // namespace

void TrackWorld::InitialiseColours() {
  LampsOff();
  ForgetLampMaterials();
  for (int32_t g = 0; g < 4; ++g) lampGroups[g].onColour = LampOnColour(g);
  surfaces.ComputeAverages(flagsRepaired != 0);
}

// With `all` false the solid objects keep what an earlier preparation gave them.
void TrackWorld::PrepareObjects(bool all) {
  for (auto& object : objects)
    if (all || !object->IsSolid()) object->Prepare();
}

// The objects must be prepared first, because their bounds are read here. Paths are selected and
// the old lists emptied before the loop, since registering a zone looks up the current path.
void TrackWorld::SetUpStartObjects() {
  const bool configured = currentConfig >= 1 && currentConfig <= static_cast<int32_t>(configs.size());
  const uint32_t bit = ActiveConfigBit();
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;  // the origin is always inside
  if (configured) SelectPaths();
  ResetStartObjects();
  for (const auto& object : objects) {
    // Surfaces of every configuration count towards the bounds; the configuration test comes after
    // this.
    if (object->HasSurface()) {
      minX = std::min(minX, object->minX);
      maxX = std::max(maxX, object->maxX);
      minY = std::min(minY, object->minY);
      maxY = std::max(maxY, object->maxY);
    }
    if (!configured || !object->ActiveFor(bit)) continue;
    switch (object->TypeId()) {
      case 4:
        RegisterStartObject(static_cast<MeshObject*>(object.get()));
        break;
      case 7:
        if (currentPath && !currentPath->nodes.empty()) RegisterZone(static_cast<SpeedLimitZone*>(object.get()));
        break;
      case 15:
        // The first active grid in object order wins.
        if (!startGrid) startGrid = static_cast<StartGridObject*>(object.get());
        break;
      default:
        break;
    }
  }
  // Needs the complete lists: it takes the first start place and the reach of all speed zones from
  // them.
  FinishStartObjects();
  worldCentre[0] = Half(int64_t{minX} + maxX);
  worldCentre[1] = Half(int64_t{minY} + maxY);
  worldCentre[2] = 0;
  // Measured from the origin and not from worldCentre: x from -100 to 300 gives a centre of 100
  // but a half size of at least 300.
  worldHalfSize = std::max({Magnitude(minX), Magnitude(maxX), Magnitude(minY), Magnitude(maxY)});

  int32_t gridMinX = minX, gridMaxX = maxX, gridMinY = minY, gridMaxY = maxY;
  if (configured && currentPath && !currentPath->nodes.empty()) {
    // The path's box: every node's two points 20 m beyond its limits.
    const PathNode& first = currentPath->nodes.front();
    int32_t pMinX = first.x, pMaxX = first.x, pMinY = first.y, pMaxY = first.y;
    for (const PathNode& n : currentPath->nodes) {
      const int32_t dx = RoundToInt(n.dir[0] * 65536.0f), dy = RoundToInt(n.dir[1] * 65536.0f);
      // (dy, -dx) points to the right of the node's direction, so a negative offset lies to the
      // left.
      for (float offset : {n.leftLimit - 20.0f, n.rightLimit + 20.0f}) {
        const int32_t px = Add(n.x, RoundToInt(static_cast<float>(dy) * offset));
        const int32_t py = Add(n.y, RoundToInt(static_cast<float>(-dx) * offset));
        pMinX = std::min(pMinX, px);
        pMaxX = std::max(pMaxX, px);
        pMinY = std::min(pMinY, py);
        pMaxY = std::max(pMaxY, py);
      }
    }
    // Keeps the part common to both boxes: surfaces from -500 to 800 and a path from -300 to 900
    // give -300 to 800.
    gridMinX = std::max(minX, pMinX);
    gridMaxX = std::min(maxX, pMaxX);
    gridMinY = std::max(minY, pMinY);
    gridMaxY = std::min(maxY, pMaxY);
  } else if (!configured) {
    currentPath = pathWithNodes = aiPath = racePath = nullptr;
  }
  // A box that the intersection left empty gets the smallest cells.
  grid.SetExtent(gridMinX, gridMinY, gridMaxX, gridMaxY);
  RefreshLampObjects();
}

// The order matters: preparation gives the bounds that SetUpStartObjects reads, and that call sets
// the grid's extent before the grid is built.
void TrackWorld::RefreshConfigObjects() {
  InitialiseColours();
  CountCheckpoints();
  PrepareObjects(false);
  SetUpStartObjects();
  BuildObjectGrid();
}
