// Start places, pit boxes, speed-limit and path zones, and the track
// cameras' regions and aiming.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/fixedmath.h"
#include "base/simmath.h"
#include "services/session.h"
#include "world/follower.h"
#include "world/trackworld.h"

namespace {

using sim::kPi;
float Metres(int64_t fixed) { return static_cast<float>(fixed) * (1.0f / 65536.0f); }


}  // namespace

// The lists hold bare pointers to objects owned elsewhere, so clearing them frees nothing.
void TrackWorld::ResetStartObjects() {
  startLightModel = -1;
  startLightCount = 0;
  std::fill(std::begin(startLights), std::end(startLights), nullptr);
  speedZoneCount = pathZoneCount = 0;
  std::fill(std::begin(speedZones), std::end(speedZones), nullptr);
  std::fill(std::begin(pathZones), std::end(pathZones), nullptr);
  startGrid = nullptr;
  startPlaceCount = pitBoxCount = zoneMeshCount = 0;
  std::fill(std::begin(startPlaces), std::end(startPlaces), nullptr);
  std::fill(std::begin(pitBoxes), std::end(pitBoxes), nullptr);
  std::fill(std::begin(zoneMeshes), std::end(zoneMeshes), nullptr);
}

namespace {

// Drops every entry equal to `object` from a packed list.
template <class T>
void DropFrom(T** list, int32_t& count, const WorldObject* object) {
  // Closes the gaps while keeping the order, which the speed zones rely on: A, B, C without B
  // becomes A, C, null with a count of 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i)
    if (list[i] != object) list[kept++] = list[i];
  for (int32_t i = kept; i < count; ++i) list[i] = nullptr;
  count = kept;
}

}  // namespace

// Removes every pointer these lists hold to the object, so none is left dangling once it is
// destroyed.
void TrackWorld::ForgetStartObject(const WorldObject* object) {
  if (startGrid == object) startGrid = nullptr;
  for (int32_t n = 0; n < 32; ++n) {
    // The index is the place number, so a removed entry leaves a hole here instead of moving the
    // later ones down.
    if (startPlaces[n] == object) startPlaces[n] = nullptr, --startPlaceCount;
    if (pitBoxes[n] == object) pitBoxes[n] = nullptr, --pitBoxCount;
  }
  DropFrom(zoneMeshes, zoneMeshCount, object);
  DropFrom(speedZones, speedZoneCount, object);
  DropFrom(pathZones, pathZoneCount, object);
  DropFrom(startLights, startLightCount, object);
}

void TrackWorld::RegisterStartObject(MeshObject* object) {
  // A start light with a model is not considered as a numbered place, even if flag 0x40 is set
  // too.
  if ((object->flags & 0x20) && object->Model()) {
    RegisterStartLight(object);
    return;
  }
  if (!(object->flags & 0x40)) return;
  const int32_t n = object->placeNumber;
  // Place numbers 1 to 32 use slots 0 to 31; other numbers are ignored.
  if (n < 1 || n > 32) return;
  MeshObject*& slot = (object->flags & 0x80) ? pitBoxes[n - 1] : startPlaces[n - 1];
  if (slot) return;  // the first of a number wins
  slot = object;
  ++((object->flags & 0x80) ? pitBoxCount : startPlaceCount);
}

// A zone can join the speed list, the path list, both or neither. The two tests are independent,
// so a full speed list does not keep a zone from becoming a path zone.
void TrackWorld::RegisterZone(SpeedLimitZone* zone) {
  // Flag 2 marks a registered path zone. It is cleared first so that a failure further down does
  // not leave an old mark.
  zone->flags &= ~2u;
  if (zone->speedLimit != 0 && speedZoneCount < 8) {
    // Keeps the list sorted with the longest zone first, so FindSpeedLimitZone prefers it where
    // zones overlap. A half length of 30 goes between 50 and 20; among equal lengths the newcomer
    // goes in front.
    int32_t at = 0;
    while (at < speedZoneCount && speedZones[at]->halfLength > zone->halfLength) ++at;
    for (int32_t k = speedZoneCount; k > at; --k) speedZones[k] = speedZones[k - 1];
    speedZones[at] = zone;
    ++speedZoneCount;
  }
  if (!(zone->flags & 1) || pathZoneCount >= 16) return;
  auto follower = std::make_unique<PathFollower>();
  const int32_t node = follower->Locate(zone->pathPoint[0], zone->pathPoint[1], 1);
  // Without a node on the path, the zone keeps any place in the speed list but does not become a
  // path zone.
  if (node < 0 || !follower->path) return;
  pathZones[pathZoneCount++] = zone;
  zone->flags |= 2;
  zone->visibility = std::make_unique<uint8_t[]>(kFollowerCells);
  // The follower is destroyed on return, so the zone keeps its own copy of the cells.
  std::memcpy(zone->visibility.get(), follower->cells[1], kFollowerCells);
  const PathNode& n = follower->path->nodes[static_cast<size_t>(node)];
  // The node was found from pathPoint, but the slot is measured for the zone's own position.
  zone->lateralSlot = n.LateralSlot(zone->x, zone->y);
}

// Runs after all registrations. The circle around the speed zones must be ready before the meshes
// are tested, because FindSpeedLimitZone uses it.
void TrackWorld::FinishStartObjects() {
  int32_t place[3];
  float h = 0;
  GetStartPosition(place, &h, 0, false, nullptr);
  const float c = sim::Cos(h), s = sim::Sin(h);
  const float m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  std::copy(std::begin(m), std::end(m), startOrientation);

  zoneCentre[0] = zoneCentre[1] = 0;
  zoneReachSq = 0;
  if (speedZoneCount > 0) {
    int64_t cx = 0, cy = 0;
    for (int32_t i = 0; i < speedZoneCount; ++i) {
      // Each share is truncated before it is added, so the centre can be a few units off. That
      // does no harm, because the reach below is measured from this same centre.
      cx += speedZones[i]->x / speedZoneCount;
      cy += speedZones[i]->y / speedZoneCount;
    }
    zoneCentre[0] = static_cast<int32_t>(cx);
    zoneCentre[1] = static_cast<int32_t>(cy);
    for (int32_t i = 0; i < speedZoneCount; ++i) {
      const SpeedLimitZone& z = *speedZones[i];
      const float d = std::hypot(Metres(int64_t{z.x} - zoneCentre[0]), Metres(int64_t{z.y} - zoneCentre[1]));
      // Adding the half diagonal covers the rectangle at any heading: half sizes of 3 and 4 m, 10
      // m from the centre, reach 15 m, or 225 squared.
      const float reach = d + std::sqrt(z.halfWidth * z.halfWidth + z.halfLength * z.halfLength);
      zoneReachSq = std::max(zoneReachSq, reach * reach);
    }
  }
  for (const auto& object : objects) {
    if (zoneMeshCount >= 32) break;
    if (object->TypeId() != 4) continue;
    auto* mesh = static_cast<MeshObject*>(object.get());
    const SharedModelRecord* model = mesh->Model();
    if (model && model->flags[3] != 0 && FindSpeedLimitZone(mesh->x, mesh->y)) zoneMeshes[zoneMeshCount++] = mesh;
  }
}

// A grid of 8 rows and 2 columns gives 16. Without a grid the filled slots are counted, and the
// result is at least 1 even when there are none.
int32_t TrackWorld::StartPositionCount() const {
  if (startGrid) return std::min(int32_t{startGrid->rows} * startGrid->columns, 32);
  return std::clamp(startPlaceCount, 1, 32);
}

// Tries the layout's start, then the grid, then the numbered places, with n counted from 0. If
// none supplies place n, the result is the origin with heading 0. `second` is written only when
// the layout has a start.
void TrackWorld::GetStartPosition(int32_t out[3], float* heading, int32_t n, bool ignoreLayoutStart, int32_t second[3]) {
  int32_t layout[3];
  float layoutHeading = 0;
  if (!ignoreLayoutStart && Session().LayoutStartPlace(layout, &layoutHeading)) {
    // Places after the first go to the pit boxes here. GetPitPosition may call back for a missing
    // box, but it ignores the layout's start then, so the calls cannot go round in a circle.
    if (n > 0 && !Session().StartPlacing()) {
      GetPitPosition(out, heading, n, nullptr, nullptr);
      if (second) std::copy(out, out + 3, second);
      return;
    }
    std::copy(layout, layout + 3, out);
    *heading = layoutHeading;
    // The second result is the place that would apply without the layout's start.
    if (second) {
      float dropped = 0;
      GetStartPosition(second, &dropped, n, true, nullptr);
    }
    return;
  }
  out[0] = out[1] = out[2] = 0;
  *heading = 0;
  if (startGrid) {
    // A grid hides the numbered places even when n lies outside it.
    if (n >= 0 && n < int32_t{startGrid->rows} * startGrid->columns) startGrid->GetPlace(n, out, heading);
    return;
  }
  if (n >= 0 && n < 32 && startPlaces[n]) {
    out[0] = startPlaces[n]->x;
    out[1] = startPlaces[n]->y;
    *heading = startPlaces[n]->heading;
  }
}

// Falls back to start place n when there is no box n. The caller's `located` flag makes the
// follower search for its node once, and later calls reuse that node.
void TrackWorld::GetPitPosition(int32_t out[3], float* heading, int32_t n, PathFollower* follower, int32_t* located) {
  const MeshObject* box = n >= 0 && n < 32 ? pitBoxes[n] : nullptr;
  if (!box) {
    GetStartPosition(out, heading, n, true, nullptr);
    if (follower && located && racePath && !*located) {
      follower->EnsureLocated(out[0], out[1]);
      *located = 1;
    }
    return;
  }
  out[0] = box->x;
  out[1] = box->y;
  out[2] = 0;
  *heading = box->heading;
  if (!follower || !located || !racePath) return;
  if (!*located) {
    follower->EnsureLocated(out[0], out[1]);
    *located = 1;
  }
  // Flag 0x200 keeps the box's own heading, as does a follower that has no node.
  if (follower->node < 0 || !follower->path || (box->flags & 0x200)) return;
  if (follower->node >= static_cast<int32_t>(follower->path->nodes.size())) return;
  const PathNode& node = follower->path->nodes[static_cast<size_t>(follower->node)];
  // The heading of the path's direction, turned by 30 degrees according to the side of the box: a
  // path heading of 90 degrees gives 120 for a positive offset, otherwise 60.
  const float h = sim::Atan2(-node.dir[0], node.dir[1]);
  *heading = node.LateralOffset(box->x, box->y) > 0.0f ? h + kPi / 6 : h - kPi / 6;
}

// Returns 255 when there are no zones; a registered limit is not 0.
uint8_t TrackWorld::SpeedLimit() const {
  uint8_t lowest = 255;
  for (int32_t i = 0; i < speedZoneCount; ++i) lowest = std::min(lowest, speedZones[i]->speedLimit);
  return lowest;
}

SpeedLimitZone* TrackWorld::FindSpeedLimitZone(int32_t x, int32_t y) const {
  if (speedZoneCount == 0) return nullptr;
  const float dx = Metres(int64_t{x} - zoneCentre[0]), dy = Metres(int64_t{y} - zoneCentre[1]);
  // One circle around all zones rejects distant points before any rectangle is tested.
  if (dx * dx + dy * dy > zoneReachSq) return nullptr;
  for (int32_t i = 0; i < speedZoneCount; ++i)
    if (speedZones[i]->Holds(x, y)) return speedZones[i];
  return nullptr;
}

SpeedLimitZone* TrackWorld::FindPathZone(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < pathZoneCount; ++i)
    if (pathZones[i]->Holds(x, y)) return pathZones[i];
  return nullptr;
}

// Picks the triangle with the highest floor that is not above the point, so stacked zones resolve
// to the level the point is on. Equal floors keep the earlier triangle, and -1 means none.
int32_t TrackWorld::FindCameraZone(const int32_t point[3]) const {
  int32_t best = -1;
  float bestFloor = 0;
  const float height = Metres(point[2]);
  const size_t count = cameraPoints.size();
  for (const CameraZoneTriangle& t : cameraTriangles) {
    if (!(t.floorHeight <= height) || t.a >= count || t.b >= count || t.c >= count) continue;
    if (best >= 0 && !(t.floorHeight > bestFloor)) continue;
    const std::array<int32_t, 2>* v[3] = {&cameraPoints[t.a], &cameraPoints[t.b], &cameraPoints[t.c]};
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const auto& a = *v[(k + 2) % 3];
      const auto& b = *v[k];
      const int64_t cross = (int64_t{point[0]} - a[0]) * (int64_t{b[1]} - a[1]) -
                            (int64_t{point[1]} - a[1]) * (int64_t{b[0]} - a[0]);
      // Expects corners in counter-clockwise order, seen with x to the right and y up. A point on
      // an edge gives 0 and counts as inside.
      inside = cross <= 0;
    }
    if (!inside) continue;
    best = static_cast<int32_t>(t.camera);
    bestFloor = t.floorHeight;
  }
  return best;
}

// A false return for a bad index writes nothing, but the later refusal of a target has already
// written the zoom.
bool TrackWorld::AimTrackCamera(const int32_t target[3], int32_t index, float* zoom, int32_t* flag,
                                int32_t position[3], int32_t direction[3], int32_t* viewDistance) const {
  if (index < 0 || index >= static_cast<int32_t>(objects.size()) || objects[static_cast<size_t>(index)]->TypeId() != 10)
    return false;
  const auto& camera = static_cast<const TrackCameraObject&>(*objects[static_cast<size_t>(index)]);
  *zoom = std::max(camera.zoom, 0.05f);
  const int32_t z = FloatToFixed(camera.height);
  if (camera.IsFixed()) {
    const float sh = sim::Sin(camera.heading), ch = sim::Cos(camera.heading);
    const float sp = sim::Sin(camera.pitch), cp = sim::Cos(camera.pitch);
    // The direction points backwards, from the view to the camera, as it does for aimed cameras:
    // heading and pitch 0 give (0, -65536, 0).
    direction[0] = RoundToInt(sh * cp * 65536.0f);
    direction[1] = RoundToInt(-ch * cp * 65536.0f);
    direction[2] = RoundToInt(-sp * 65536.0f);
    position[0] = camera.x;
    position[1] = camera.y;
    position[2] = z;
    *viewDistance = 0x10000;
    *flag = 1;
    return true;
  }
  const int64_t d[3] = {int64_t{camera.x} - target[0], int64_t{camera.y} - target[1], int64_t{z} - target[2]};
  const double horizontal = std::sqrt(static_cast<double>(d[0] * d[0] + d[1] * d[1]));
  const double length = std::sqrt(horizontal * horizontal + static_cast<double>(d[2] * d[2]));
  const bool zooming = camera.HasConstantZoom() || camera.ZoomsByDistance();
  if (camera.ZoomsByDistance() && !camera.HasConstantZoom()) {
    const float D = static_cast<float>(length / 65536.0);
    float value;
    // Zoom 1 at 50 m and 3 at 150 m gives 2 at 100 m. Equal near and far distances can divide 0 by
    // 0, which the finite check below turns into 0.05.
    if (D > camera.farDistance)
      value = camera.zoom;
    else if (D < camera.nearDistance)
      value = camera.nearZoom;
    else
      value = camera.nearZoom + (camera.zoom - camera.nearZoom) * (D - camera.nearDistance) /
                                    (camera.farDistance - camera.nearDistance);
    *zoom = std::isfinite(value) ? std::max(value, 0.05f) : 0.05f;
  }
  // Refuses a target almost straight above or below, or within about 4 mm: 16 m of height needs
  // more than 1 m of horizontal distance.
  if (!(std::fabs(static_cast<double>(d[2])) / 16.0 < horizontal && length > 256.0)) return false;
  position[0] = camera.x;
  position[1] = camera.y;
  position[2] = z;
  for (int i = 0; i < 3; ++i) direction[i] = static_cast<int32_t>(static_cast<double>(d[i]) * 65536.0 / length);
  *viewDistance = zooming ? 0x10000 : static_cast<int32_t>(std::min(std::round(length), 2147483647.0));
  *flag = zooming ? 1 : 0;
  return true;
}
