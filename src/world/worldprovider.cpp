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
