#include "world/worldprovider.h"

#include "world/trackworld.h"

void TrackWorldProvider::TrackCode(char* out, size_t size) {
  if (!out || !size) return;
  if (!gTrackWorld) {
    out[0] = 0;
    return;
  }
  gTrackWorld->TrackCode(out, size);
}

int32_t TrackWorldProvider::ObjectCount() {
  return gTrackWorld ? static_cast<int32_t>(gTrackWorld->objects.size()) : 0;
}

bool TrackWorldProvider::IsCameraPoint(int32_t index) {
  if (!gTrackWorld || index < 0 || index >= ObjectCount()) return false;
  return gTrackWorld->objects[static_cast<size_t>(index)]->TypeId() == 10;
}

TrackWorldProvider& ProgramWorld() {
  static TrackWorldProvider world;
  return world;
}
