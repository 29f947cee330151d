// Layout files over arbitrary bytes (a file image whose version picks the
// record form), read into a world without graphics that has three models
// layouts may place: a refused body leaves the layout as it was; an
// accepted one never holds more than 512 objects or 96 circles.
#include <cstdint>
#include <cstdlib>

#include "base/datafile.h"
#include "base/runstate.h"
#include "world/layoutdata.h"
#include "world/layoutfile.h"
#include "world/layouts.h"
#include "world/trackworld.h"

namespace {

TrackWorld& FuzzWorld() {
  static TrackWorld* world = [] {
    gRunMode = RunMode::kNoGraphics;
    auto* w = new TrackWorld;
    for (int i = 0; i < 3; ++i) w->sharedModels.emplace_back().flags[2] = 1;
    gTrackWorld = w;
    return w;
  }();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrackWorld& world = FuzzWorld();
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen() || version > kLayoutFileVersion) return 0;
  // A layout in place beforehand: a refusal must keep it.
  LayoutObjectRecord kept;
  kept.index = 1;
  kept.flags = 0;
  world.ClearLayout();
  if (AddLayoutObject(kept, false, false, nullptr, nullptr, 0) != 1) std::abort();
  if (!ReadLayoutObjects(r, version, false, true, "fuzz")) {
    if (world.layoutObjectCount != 1 || world.objects.size() != 1 || gLayoutCircleCount != 0) std::abort();
    return 0;
  }
  if (world.layoutObjectCount > kLayoutObjectsMax || gLayoutCircleCount > kLayoutCirclesMax) std::abort();
  if (static_cast<size_t>(world.layoutObjectCount) != world.objects.size()) std::abort();
  if (CountRouteCheckers() > gLayoutCircleCount) std::abort();
  return 0;
}
