/*
 * Answers the program's requests about the loaded track by passing them to the global gTrackWorld.
 * Without a world, queries generally give a neutral result such as 0, false, null or -1, and
 * environment texture creation falls back to the plain one. Drawing and camera aiming also depend
 * on the view globals, and the sway sphere is stepped even with no world, using zero wind. The one
 * long calculation done here is CarLightGridAt, which places a point in the light scheme's grid.
 */
#include "world/worldprovider.h"

#include "world/layoutdata.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "gfx/skins.h"
#include "gfx/view.h"
#include "world/editorview.h"
#include "world/sway.h"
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
  // The array stays -1 for the other modes, so ViewerCells is not called and Draw gets null cells
  // with slot 0, unless the free view below supplies its own from gEditorView.
  switch (r.visibility) {
    case TrackVisibility::kPathCamera: array = 0; break;
    case TrackVisibility::kPathOutside: array = 1; break;
    case TrackVisibility::kPathInside: array = 2; break;
    default: break;
  }
  int32_t slot = 0;
  const uint8_t* cells = array >= 0 ? gTrackWorld->ViewerCells(array, r.node, &slot) : nullptr;
  if (r.visibility == TrackVisibility::kFreeView) {
    cells = gEditorView.visibleCells;
    slot = gEditorView.lightSlot;
  }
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
  if (!gTrackWorld) return;
  // The sky, environment and surface materials went with the graphics, also
  // while the world is still loading.
  gTrackWorld->ReloadLighting();
  // The lighting has been reloaded either way; the staged rebuild is skipped while a load is
  // running or when buildMeshes is off. Past this point the old buffers and meshes are released
  // first, so that StartRebuild begins without them.
  if (gTrackWorld->IsLoading() || !gTrackWorld->buildMeshes) return;
  gTrackWorld->ReleaseVertexBuffers();
  gTrackWorld->ReleaseObjectMeshes();
  gTrackWorld->StartRebuild(gTrackWorld->environmentTextures);
}

// The leading :: picks the free function; without it the name would find this method again and
// recurse without end.
void TrackWorldProvider::CreatePlainEnvironmentTexture() { ::CreatePlainEnvironmentTexture(); }
void TrackWorldProvider::ReleaseEnvironmentTexture() { ::ReleaseEnvironmentTexture(); }
void TrackWorldProvider::CreateEnvironmentTexture() {
  if (gTrackWorld)
    gTrackWorld->CreateEnvironmentTexture();
  else
    ::CreatePlainEnvironmentTexture();
}

bool TrackWorldProvider::GetWorldSky(WorldSky* out) {
  if (!gTrackWorld) return false;
  if (out) {
    *out = WorldSky{};
    out->material = gTrackWorld->skyMaterial;
    const EnvironmentRecord* e = gTrackWorld->CurrentEnvironmentRecord();
    out->angle = e ? e->sunHeading : 0.0f;
    out->horizontalRadius = gTrackWorld->skyRadii[0];
    out->height = gTrackWorld->skyRadii[1];
  }
  return true;
}

Material* TrackWorldProvider::EnvironmentMaterial() { return gTrackWorld ? gTrackWorld->environmentMaterial : nullptr; }

bool TrackWorldProvider::HasShadowLights() { return gTrackWorld && gTrackWorld->HasShadowLights(); }

bool TrackWorldProvider::ViewDistance(float* metres) {
  if (!gTrackWorld) return false;
  if (metres) *metres = gTrackWorld->ViewDistance();
  return true;
}

int32_t TrackWorldProvider::EnvironmentFog(uint32_t* colour, float* start, float* end) {
  return gTrackWorld ? gTrackWorld->EnvironmentFog(colour, start, end) : -1;
}

void TrackWorldProvider::InitSwaySphere() { ::InitSwaySphere(gSwaySphere); }

void TrackWorldProvider::StepSwaySphere(int32_t gameMs) {
  float wind[3];
  WindVector(wind);
  ::StepSwaySphere(gameMs, wind, gSwaySphere);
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

int32_t TrackWorldProvider::CheckpointCount() {
  // A non-zero layout count wins over the loaded world's.
  if (gLayoutCheckpointCount != 0) return gLayoutCheckpointCount;
  return gTrackWorld ? gTrackWorld->checkpointCount : 0;
}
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
  // With no path the count is 0 and every index fails here, so currentPath is not null below.
  if (node < 0 || node >= PathNodeCount()) return false;
  const PathNode& n = gTrackWorld->currentPath->nodes[static_cast<size_t>(node)];
  for (int k = 0; k < 3; ++k) dir[k] = n.dir[k];
  return true;
}

// Finds where a point lies on the current light scheme's grid, with u across the track and v along
// the lap, both from 0 to 1. Returns false and leaves grid and place untouched when the scheme,
// its sizes or the node do not fit; otherwise both must point to real storage.
bool TrackWorldProvider::CarLightGridAt(const FixedVec3& p, int32_t pathNode, CarLightGrid* grid,
                                        CarGridPlace* place) {
  // The cells are the light scheme's 8-byte entries in their file order.
  static_assert(std::endian::native == std::endian::little);
  const TrackWorld* w = gTrackWorld;
  const PathLightScheme* scheme = w ? w->CurrentLightScheme() : nullptr;
  if (!scheme || scheme->width < 2 || scheme->height < 1) return false;
  const size_t cells = static_cast<size_t>(scheme->width) * scheme->height;
  // The grid is handed out as raw pointers with just a width and a height, so both arrays must
  // hold exactly width times height entries.
  if (scheme->pixels.size() != cells || scheme->second.size() != cells) return false;
  const std::vector<PathNode>& nodes = w->pathWithNodes->nodes;
  const int32_t count = static_cast<int32_t>(nodes.size());
  if (pathNode < 0 || pathNode >= count) return false;
  const PathNode& a = nodes[static_cast<size_t>(pathNode)];
  // The path is treated as a loop: with 100 nodes, node 99 is followed by node 0.
  const PathNode& b = nodes[static_cast<size_t>((pathNode + 1) % count)];
  auto metres = [](int32_t v, int32_t from) { return static_cast<float>(int64_t{v} - from) / 65536.0f; };
  const float p0 = metres(p.x, a.x) * a.dir[0] + metres(p.y, a.y) * a.dir[1];
  const float p1 = metres(p.x, b.x) * b.dir[0] + metres(p.y, b.y) * b.dir[1];
  // p0 is the distance past node a and p1 the distance past node b, negative until b is reached.
  // With p0 = 3 and p1 = -1, f is 3 / 4 = 0.75. Equal values give 0 instead of a division by zero.
  float f = p0 - p1 != 0.0f ? p0 / (p0 - p1) : 0.0f;
  f = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
  PathNode mid;
  mid.Interpolate(a, b, f);
  const float lateral = metres(p.x, mid.x) * mid.dir[1] - metres(p.y, mid.y) * mid.dir[0];
  const float width = mid.rightLimit - mid.leftLimit;
  // With limits of -4 and 6 and a lateral offset of 1, u is 5 / 10 = 0.5. A zero width makes u
  // non-finite, which is replaced by the middle, 0.5, below.
  const float u = (lateral - mid.leftLimit) / width;
  // Node 25 of 100 with f = 0.5 gives 0.255.
  const float v = (static_cast<float>(pathNode) + f) / static_cast<float>(count);
  grid->width = static_cast<int32_t>(scheme->width);
  grid->height = static_cast<int32_t>(scheme->height);
  // Both pointers borrow the storage of the scheme's vectors, so they hold only as long as those
  // are not resized or freed.
  grid->cells = reinterpret_cast<const uint8_t*>(scheme->second.data());
  grid->colours = reinterpret_cast<const uint8_t*>(scheme->pixels.data());
  place->u = std::isfinite(u) ? std::clamp(u, 0.0f, 1.0f) : 0.5f;
  place->v = std::clamp(v, 0.0f, 1.0f);
  place->metresAcross = width / static_cast<float>(grid->width);
  const float segment = FixedVec3::DistanceMetres({a.x, a.y, a.z}, {b.x, b.y, b.z});
  // Estimates the lap as this segment's length times the node count: 100 nodes at 6 m over 50 rows
  // make 12 m a row.
  place->metresAlong = static_cast<float>(count) * segment / static_cast<float>(grid->height);
  for (int k = 0; k < 3; ++k) place->direction[k] = mid.dir[k];
  return true;
}

int32_t TrackWorldProvider::FindCameraForPoint(const FixedVec3& point) {
  if (!gTrackWorld) return -1;
  const int32_t p[3] = {point.x, point.y, point.z};
  return gTrackWorld->FindCameraZone(p);
}

void TrackWorldProvider::UpdateCameraView(const FixedVec3& target, int32_t index, float* zoom, int32_t* state) {
  if (!gTrackWorld) return;
  View& view = gCurrentView ? *gCurrentView : gMainView;
  const int32_t t[3] = {target.x, target.y, target.z};
  int32_t position[3], direction[3], distance = 0;
  // When aiming fails, the view keeps its previous position, direction and distance.
  if (!gTrackWorld->AimTrackCamera(t, index, zoom, state, position, direction, &distance)) return;
  view.position = {position[0], position[1], position[2]};
  view.backDir = {direction[0], direction[1], direction[2]};
  view.distance = distance;
}

TrackWorldProvider& ProgramWorld() {
  static TrackWorldProvider world;
  return world;
}

uint32_t TrackWorldProvider::WorldRandom() { return gWorldRandom; }

void TrackWorldProvider::RecreateObjectInstances(uint32_t seed) {
  if (!gTrackWorld) return;
  // Swapping in the seed makes draws from gWorldRandom during the re-creation start from a known
  // state, and restoring the saved value lets the running sequence go on as though nothing had
  // been drawn.
  const uint32_t saved = gWorldRandom;
  gWorldRandom = seed;
  gTrackWorld->ReleaseObjectInstances();
  gTrackWorld->CreateObjectInstances(gHumanSystem);
  gWorldRandom = saved;
}
