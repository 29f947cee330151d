// The world surface table over arbitrary bytes (a file image), then the
// averages in both colour modes, every cell's colours, the object marks and
// the material choice without a device.
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "gfx/worldsurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  WorldSurfaceSet set;
  if (!set.Read(r, version)) {
    if (!set.surfaces.empty()) std::abort();
    return 0;
  }
  set.ComputeAverages(false);
  set.ComputeAverages(true);
  uint32_t sink = 0;
  for (const WorldSurface& s : set.surfaces)
    for (uint32_t row = 0; row <= s.rowCount && row < 64; ++row)
      for (uint32_t cut = 0; cut <= s.cuts.size() && cut < 64; ++cut)
        for (int k = 0; k < 4; ++k) sink += s.CellColour(row, cut, k, true) + s.CellColour(row, cut, k, false);
  set.MarkObjectSurfaces({0, 1, sink});
  return 0;
}
