// Map outline files over arbitrary bytes (a file image; versions above 0
// are refused as the reader's open refuses them): a refused body leaves no
// outline and the bounds as they were; an accepted one has points, a finite
// length within the bounds' reach, and every point's band and projection
// are computed without undefined arithmetic.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "world/trackselection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen() || version > kMapOutlineVersion) return 0;
  MapOutline outline;
  MapOutlineBounds bounds;
  bounds.Add(5, -5);
  if (!ReadMapOutlineBody(r, outline, &bounds)) {
    if (!outline.Empty() || bounds.minX != 0 || bounds.maxX != 5 || bounds.minY != -5 || bounds.maxY != 0) std::abort();
    return 0;
  }
  if (outline.Empty() || !std::isfinite(outline.length) || outline.length < 0) std::abort();
  const MapProjection m = MakeMapProjection(bounds, 16.0f / 9.0f);
  for (const MapOutlinePoint& p : outline.points) {
    if (p.x < bounds.minX || p.x > bounds.maxX || p.y < bounds.minY || p.y > bounds.maxY) std::abort();
    const MapBandPoint b = MakeMapBandPoint(p);
    float x, y;
    m.Project(b.first[0], b.first[1], &x, &y);
    m.Project(b.second[0], b.second[1], &x, &y);
    if (!std::isfinite(MapStartArrowAngle(p, true))) std::abort();
  }
  return 0;
}
