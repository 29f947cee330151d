#include "world/worldprovider.h"

#include "gfx/view.h"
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
  if (!gTrackWorld || !gCurrentView) return;
  // The path views draw what the viewer's follower sees from its node.
  int32_t array = -1;
  switch (r.visibility) {
    case TrackVisibility::kPathCamera: array = 0; break;
    case TrackVisibility::kPathOutside: array = 1; break;
    case TrackVisibility::kPathInside: array = 2; break;
    default: break;
  }
  int32_t slot = 0;
  const uint8_t* cells = array >= 0 ? gTrackWorld->ViewerCells(array, r.node, &slot) : nullptr;
  gTrackWorld->Draw(cells, slot, r.shadowCount, r.firstNode, r.lastNode, r.knowledge);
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

void TrackWorldProvider::CreatePlainEnvironmentTexture() { CreatePlainEnvironmentPicture(); }
void TrackWorldProvider::ReleaseEnvironmentTexture() { ReleaseEnvironmentPicture(); }

bool TrackWorldProvider::GetWorldSky(WorldSky* out) {
  if (!gTrackWorld) return false;
  if (out) {
    *out = WorldSky{};
    out->horizontalRadius = gTrackWorld->skyRadii[0];
    out->height = gTrackWorld->skyRadii[1];
  }
  return true;
}

void TrackWorldProvider::WindVector(float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = gTrackWorld ? gTrackWorld->wind[k] : 0.0f;
}

bool TrackWorldProvider::GetStartPosition(FixedVec3* out) {
  if (!gTrackWorld) return false;
  int32_t p[3];
  float heading = 0;
  gTrackWorld->GetStartPosition(p, &heading, 0, false, nullptr);
  if (out) *out = {p[0], p[1], p[2]};
  return true;
}

int32_t TrackWorldProvider::CheckpointCount() { return gTrackWorld ? gTrackWorld->checkpointCount : 0; }
void TrackWorldProvider::LoadPathInfo() {
  if (gTrackWorld) gTrackWorld->LoadPathInfo();
}
void TrackWorldProvider::LampsOff() {
  if (gTrackWorld) gTrackWorld->LampsOff();
}
void TrackWorldProvider::ForgetLampMaterials() {
  if (gTrackWorld) gTrackWorld->ForgetLampMaterials();
}
void TrackWorldProvider::RefreshLampObjects() {
  if (gTrackWorld) gTrackWorld->RefreshLampObjects();
}
void TrackWorldProvider::ResetStartSequence() {
  if (gTrackWorld) gTrackWorld->ResetStartSequence(nullptr);
}
void TrackWorldProvider::LoadSkyTextures() {
  if (gTrackWorld) gTrackWorld->LoadSkyTextures();
}
void TrackWorldProvider::FindCheckpointNodes() {
  if (gTrackWorld) gTrackWorld->FindCheckpointNodes();
}

int32_t TrackWorldProvider::PathNodeCount() {
  const TrackPath* path = gTrackWorld ? gTrackWorld->currentPath : nullptr;
  return path ? static_cast<int32_t>(path->nodes.size()) : 0;
}

bool TrackWorldProvider::PathNodeDirection(int32_t node, float dir[3]) {
  if (node < 0 || node >= PathNodeCount()) return false;
  const PathNode& n = gTrackWorld->currentPath->nodes[static_cast<size_t>(node)];
  for (int k = 0; k < 3; ++k) dir[k] = n.dir[k];
  return true;
}

TrackWorldProvider& ProgramWorld() {
  static TrackWorldProvider world;
  return world;
}
