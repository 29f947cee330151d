// Driving surfaces from arbitrary object records: up to eight records (a
// file image of version 251) that pass the loader's reference checks are
// linked, prepared and filed in the object grid, then probed by segments,
// wheel bump states and side queries whose values come from the bytes left.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/datafile.h"
#include "vehicle/rigidbody.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  TrackWorld world;
  world.fileVersion = version >= 251 ? 251 : 250;
  for (int k = 0; k < 2; ++k) {
    WorldSurface s;
    s.spare = r.ReadU32();
    world.surfaces.surfaces.push_back(s);
  }
  std::string error;
  for (int i = 0; i < 8 && r.HasBytes(4); ++i) {
    std::unique_ptr<WorldObject> o = CreateWorldObject(r, world.fileVersion, &error);
    if (!o) break;
    world.objects.push_back(std::move(o));
  }
  if (!world.CheckObjectReferences(&error)) return 0;
  world.LinkCurveObjects();
  for (auto& o : world.objects)
    if (o->TypeId() == 8) o->Prepare();
  for (auto& o : world.objects)
    if (o->TypeId() == 9) o->Prepare();
  world.grid.SetExtent(static_cast<int32_t>(r.ReadU32()), static_cast<int32_t>(r.ReadU32()),
                       static_cast<int32_t>(r.ReadU32()), static_cast<int32_t>(r.ReadU32()));
  world.BuildObjectGrid();
  uint32_t sink = 0;
  for (int probe = 0; probe < 16 && r.HasBytes(24); ++probe) {
    FixedVec3 p, v;
    FixedVec3::Read(p, r);
    FixedVec3::Read(v, r);
    ContactHit hit;
    hit.Clear();
    sink += world.CollideObjectsAt(p, v, hit) ? 1u : 0u;
    uint32_t word = r.ReadU32();
    int32_t weight = static_cast<int32_t>(r.ReadU32()), bump = static_cast<int32_t>(r.ReadU32());
    for (auto& o : world.objects) {
      hit.Clear();
      if (o->Intersect(p, v, hit, &word, &weight, &bump)) {
        // A crossing lies on the segment and has a unit normal.
        const float n2 = hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y + hit.normal.z * hit.normal.z;
        if (hit.t < 1 || hit.t > 65536 || !(std::fabs(n2 - 1.0f) < 0.01f)) std::abort();
        ++sink;
      }
      sink += static_cast<uint32_t>(o->Query(p.x, p.y, v.x));
    }
  }
  return sink == 0xFFFFFFFFu;
}
