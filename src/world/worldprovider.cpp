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

// --- World drawing ----------------------------------------------------------

void TrackWorldProvider::DrawTrackWorld(const TrackDrawRequest& r) {
  if (!gTrackWorld) return;
  gTrackWorld->Draw(nullptr, 0, r.shadowCount, r.firstNode, r.lastNode, r.knowledge);
}

void TrackWorldProvider::DrawMovableObjects() {
  if (gTrackWorld) gTrackWorld->DrawMovableObjects();
}

bool TrackWorldProvider::StartRebuild(int32_t environmentTextures) {
  if (!gTrackWorld || gTrackWorld->IsLoading()) return false;
  gTrackWorld->StartRebuild(environmentTextures);
  return true;
}

void TrackWorldProvider::TrackWorldStartPreload() {
  if (gTrackWorld) gTrackWorld->StartPreload();
}

void TrackWorldProvider::RebuildWorldModels() {
  // The graphics were released: the buffers and every own render object
  // are made again in stages.
  if (!gTrackWorld || gTrackWorld->IsLoading() || !gTrackWorld->buildMeshes) return;
  gTrackWorld->ReleaseVertexBuffers();
  gTrackWorld->ReleaseObjectMeshes();
  gTrackWorld->StartRebuild(gTrackWorld->environmentTextures);
}

TrackWorldProvider& ProgramWorld() {
  static TrackWorldProvider world;
  return world;
}
