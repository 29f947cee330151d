// The animation reader over arbitrary bytes (a whole file image) for a few
// body counts: every key it keeps holds exactly that many placements.
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "gfx/humanfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int32_t bodies : {0, 3, 25, 40}) {
    DataFile r;
    int32_t version = 0;
    r.OpenMemory(data, size, version);
    if (!r.IsOpen()) return 0;
    Animation a;
    if (!a.Read(r, bodies, version)) {
      if (!a.keys.empty()) std::abort();
      continue;
    }
    if (a.keys.size() != a.keyCount) std::abort();
    for (const AnimTrack& k : a.keys)
      if (k.placements.size() != static_cast<size_t>(bodies)) std::abort();
  }
  return 0;
}
