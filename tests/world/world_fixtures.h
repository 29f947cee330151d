// Small track worlds built in memory for the surface and grid tests: a
// driving surface between two straight strips along x, edge 0 on y = 0 and
// edge 1 on y = width, its cross-sections at the strips' points.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "world/sites.h"
#include "world/trackworld.h"

namespace worldfix {

// Opens the first sample site (the working folder holds the kit's data) and
// runs its staged loader to the end; false when the open or a stage failed
// (the world's error line says why).
inline bool OpenSampleWorld(TrackWorld& world) {
  bool ok = world.Open(gTrackSites[0].name, gTrackSites[0].shortCode, 0, 0, 1, 0, 0);
  for (int calls = 0; ok && !world.LoadStep() && calls < 200; ++calls) {
  }
  return ok && !world.loadFailed;
}

constexpr int32_t kOne = 65536;
inline int32_t Fx(float metres) { return FloatToFixed(metres); }

struct SurfaceSpec {
  std::vector<float> along = {0, 10};       // both edges, metres
  std::vector<float> height0 = {0, 0};      // edge 0
  std::vector<float> height1 = {0, 0};      // edge 1
  std::vector<uint8_t> kinds = {2, 2};      // per cross-section
  std::vector<uint16_t> solid = {1};        // per band
  float width = 8.0f;
  float planAngle = 0.0f;                   // of every point of edge 0
  uint8_t checkpoint = 0;
  uint32_t checkpointMask = 0xFFFFFFFFu;
  uint32_t surfaceSpare = 0;                // bump bytes and surface kind
};

// Appends two strips and the curve between them; returns the curve.
inline CurveObject& AddSurface(TrackWorld& world, const SurfaceSpec& spec, float x0 = 0, float y0 = 0) {
  if (world.surfaces.surfaces.empty()) {
    WorldSurface s;
    s.spare = spec.surfaceSpare;
    world.surfaces.surfaces.push_back(s);
  }
  const uint16_t first = static_cast<uint16_t>(world.objects.size());
  for (int e = 0; e < 2; ++e) {
    auto strip = std::make_unique<StripObject>(Fx(x0), Fx(y0 + (e ? spec.width : 0.0f)));
    strip->heading = 0.0f;
    for (size_t i = 0; i < spec.along.size(); ++i) {
      StripPointRecord p;
      p.along = Fx(spec.along[i]);
      p.height = Fx(e ? spec.height1[i] : spec.height0[i]);
      p.planAngle = e ? 0.0f : spec.planAngle;
      strip->points.push_back(p);
    }
    world.objects.push_back(std::move(strip));
  }
  auto curve = std::make_unique<CurveObject>();
  curve->flags = 1;
  curve->edgeDirection[0] = 1;
  curve->edgeDirection[1] = 0;  // edge 1 from its far end: the surface lies on the left of edge 0
  curve->edgeObject[0] = first;
  curve->edgeObject[1] = static_cast<uint16_t>(first + 1);
  curve->checkpoint = spec.checkpoint;
  curve->checkpointMask = spec.checkpointMask;
  const size_t n = spec.along.size();
  for (size_t i = 0; i < n; ++i) {
    CurveRecord c;
    c.kind = spec.kinds[i];
    c.point0 = static_cast<uint8_t>(i);
    c.point1 = static_cast<uint8_t>(n - 1 - i);
    curve->curves.push_back(c);
    if (i + 1 < n) curve->bands.push_back({0, spec.solid[i], 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1)});
  }
  curve->segmentLength = 2.0f;
  CurveObject& out = *curve;
  world.objects.push_back(std::move(curve));
  return out;
}

// What the loader's later stages do for objects built in memory: links,
// bump map, every object prepared (strips first), the grid over the
// surfaces' bounds and the origin.
inline void PlaceObjects(TrackWorld& world) {
  world.LinkCurveObjects();
  world.MakeBumpMap();
  world.CountCheckpoints();
  for (auto& o : world.objects)
    if (o->TypeId() == 8) o->Prepare();
  for (auto& o : world.objects)
    if (o->TypeId() != 8) o->Prepare();
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (auto& o : world.objects) {
    if (!o->HasSurface()) continue;
    x0 = std::min(x0, o->minX);
    y0 = std::min(y0, o->minY);
    x1 = std::max(x1, o->maxX);
    y1 = std::max(y1, o->maxY);
  }
  world.grid.SetExtent(x0, y0, x1, y1);
  world.BuildObjectGrid();
  world.BuildMovableGrid();
}

// A vertical probe from 2 m above to `below` m below (x, y): the hit record
// after the surface's Intersect.
inline ContactHit Probe(CurveObject& curve, float x, float y, float z, int32_t* hitResult = nullptr) {
  ContactHit hit;
  hit.Clear();
  const int32_t r = curve.Intersect({Fx(x), Fx(y), Fx(z)}, {0, 0, Fx(-3.0f)}, hit, nullptr, nullptr, nullptr);
  if (hitResult) *hitResult = r;
  return hit;
}

// Fills an id list (a path's visibility base or node deltas) with the
// entries given as (object index, flag byte).
inline void SetIdList(IdList& list, std::initializer_list<std::pair<uint16_t, uint8_t>> entries) {
  list.Clear();
  if (entries.size() == 0) return;
  list.entries = new IdEntry[entries.size()];
  list.count = static_cast<uint32_t>(entries.size());
  uint32_t i = 0;
  for (auto [id, flags] : entries) {
    list.entries[i].Init(id);
    list.entries[i++].flags = flags;
  }
}

}  // namespace worldfix
