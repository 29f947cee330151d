// World object records over arbitrary bytes (a file image whose version picks
// the header form): records are read until one is refused or the bytes run
// out; a refused record leaves no object behind and names its fault. The
// same bytes are then read as a driving path, which is reversed and back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/datafile.h"
#include "world/trackpath.h"
#include "world/trackworld.h"
#include "world/worldobject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile r;
  int32_t version = 0;
  r.OpenMemory(data, size, version);
  if (!r.IsOpen()) return 0;
  version = version >= 251 ? 251 : 250;
  {
    DataFile p;
    int32_t pathVersion = 0;
    p.OpenMemory(data, size, pathVersion);
    TrackPath path;
    if (path.Read(p, pathVersion)) {
      ReversePathNodes(path.nodes);
      ReversePathNodes(path.nodes);
    } else if (!path.nodes.empty() || !path.schemes.empty()) {
      std::abort();
    }
  }
  TrackWorld world;
  world.fileVersion = version;
  const int32_t count = r.ReadU8();
  std::string error;
  if (!world.ReadObjects(r, count < 0 ? 0 : count, &error)) {
    if (!world.objects.empty() || error.empty()) std::abort();
    return 0;
  }
  uint32_t sink = 0;
  for (const auto& o : world.objects) sink += static_cast<uint32_t>(o->TypeId()) + o->configMask;
  return sink == 1 ? 1 : 0;
}
