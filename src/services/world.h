// The track world as the rest of the program sees it before and around a
// loaded track: the environment texture, the cloth of flags, the sky of the
// 3-D views, rebuilding the world's graphics after a change of the device,
// and the current track code. The null object has no track world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fixedmath.h"

#include "base/provider.h"

struct Material;

// The loaded track world's sky dome.
struct WorldSky {
  Material* material = nullptr;
  float angle = 0, horizontalRadius = 0, height = 0;
};

// What the track draw of one view is handed: which visibility list (the
// world holds them), the number of shadow records in force (32: none this
// pass), the visible node range and the knowledge display's holder.
enum class TrackVisibility : int32_t {
  kNone = 0,
  kTrackCamera,   // the current track camera's own list (trackCamera)
  kPathCamera,    // the path-follower camera list of node `node`
  kPathOutside,   // the path-follower list of `node` for outside views
  kPathInside,    // the same for inside views
  kFreeView,      // the free view's own list
};
struct TrackDrawRequest {
  int32_t freeCamera = 0;
  TrackVisibility visibility = TrackVisibility::kNone;
  const void* trackCamera = nullptr;
  int32_t node = -1;
  int32_t shadowCount = 32;
  int32_t firstNode = 0, lastNode = 0;  // both 0: no range
  const void* knowledge = nullptr;
};

// The light grid of the current environment for a path: w x h cells of 8
// bytes (direction bytes 0..2, shade 3, light colour 4..6) and a w x h map
// of colours (red, green, blue, spare).
struct CarLightGrid {
  int32_t width = 0, height = 0;
  const uint8_t* cells = nullptr;
  const uint8_t* colours = nullptr;
};

// Where a car stands on its path, as the light grid needs it: the new grid
// place u (across, 0..1) and v (along, 0..1), the metres per cell across
// and along, and the interpolated node's direction.
struct CarGridPlace {
  float u = 0.5f, v = 0.5f;
  float metresAcross = 1.0f, metresAlong = 1.0f;
  float direction[3] = {0.0f, 1.0f, 0.0f};
};

class WorldProvider {
 public:
  virtual ~WorldProvider() = default;
  // The fallback 8 x 8 reflection texture, and its release.
  virtual void CreatePlainEnvironmentTexture() = 0;
  virtual void ReleaseEnvironmentTexture() = 0;
  // The reflection texture from the loaded world's light scheme of the
  // current environment, else the fallback.
  virtual void CreateEnvironmentTexture() = 0;
  // The trees' wind-sway sphere: back to rest (at start-up and each race
  // start), and one frame's steps in the world's wind (game milliseconds of
  // the frame).
  virtual void InitSwaySphere() = 0;
  virtual void StepSwaySphere(int32_t gameMs) = 0;
  // The world's random word (a race's seed is taken from it); 0 without a
  // world.
  virtual uint32_t WorldRandom() = 0;
  // The crowds, track-side figures and marshals released and made again
  // with the world's random word set to `seed` for the call and restored
  // afterwards.
  virtual void RecreateObjectInstances(uint32_t seed) = 0;
  // False while no track world is loaded.
  virtual bool GetWorldSky(WorldSky* out) = 0;
  // The loaded world's environment material; none without a world.
  virtual Material* EnvironmentMaterial() = 0;
  // Read by the car drawing. The light grid of the current environment for
  // the car's path and the car's place on it; false without a grid (no
  // track, the car off its path, an environment without a grid for it).
  virtual bool CarLightGridAt(const FixedVec3& position, int32_t pathNode, CarLightGrid* grid,
                              CarGridPlace* place) = 0;
  // Whether the track has shadow lights.
  virtual bool HasShadowLights() = 0;
  // After the device changed: the world's textures and models are made again
  // in stages from the frame loop, or at once.
  virtual void TrackWorldStartPreload() = 0;
  virtual void RebuildWorldModels() = 0;
  // The current track code ("%s%d%c": site letters, configuration, 'R');
  // empty without a track.
  virtual void TrackCode(char* out, size_t size) = 0;

  // Read by the views, cameras and effects (scene core).
  // The loaded world's view distance in metres; false without a world.
  virtual bool ViewDistance(float* metres) = 0;
  // The wind in m/s; zero without a world.
  virtual void WindVector(float out[3]) = 0;
  // The layout editor's view kind (1 pitch kept at 0 or above, 2 plan
  // view, 0 otherwise), its projection factor 2 tan(fov / 2) and its pick
  // height (16.16).
  virtual int32_t EditorViewKind() = 0;
  virtual float EditorProjectionFactor() = 0;
  virtual int32_t EditorPickHeight() = 0;
  // The in-game camera's questions; the null world has no start position,
  // cameras or checkpoints.
  // Start place 0 (16.16); false without a world.
  virtual bool GetStartPosition(FixedVec3* out) = 0;
  // Height (16.16) of the object surface below a point, 0 when none.
  virtual int32_t ProbeObjectsBelow(int32_t x, int32_t y, int32_t z, int32_t mode) = 0;
  // The camera index of the camera region under a point, -1 when none.
  virtual int32_t FindCameraForPoint(const FixedVec3& point) = 0;
  // The position of the first camera zone holding the point; false when
  // none (zone: an opaque handle for the session).
  virtual bool FindCameraZone(int32_t x, int32_t y, FixedVec3* camera, const void** zone) = 0;
  // The number of placed objects and whether object i is a track camera
  // point (type 10).
  virtual int32_t ObjectCount() = 0;
  virtual bool IsCameraPoint(int32_t index) = 0;
  // Whether the driving path has camera assignments, and the camera of a
  // node (-1 none).
  virtual bool PathHasCameras() = 0;
  virtual int32_t PathNodeCamera(int32_t node) = 0;
  // Places the current view at camera point index looking at the target;
  // writes the camera zoom and state.
  virtual void UpdateCameraView(const FixedVec3& target, int32_t index, float* zoom, int32_t* state) = 0;
  virtual int32_t CheckpointCount() = 0;
  // Both lap words of the loaded layout are set.
  virtual bool LayoutLapWordsSet() = 0;

  // The loaded world's steps that come with the path information, the start
  // lights, the environments and the world's drawing (called by the loader
  // and by configuration changes; the null object does nothing).
  // Loads the path information of the AI path.
  virtual void LoadPathInfo() = 0;
  // The start lamps off, and their materials forgotten.
  virtual void LampsOff() = 0;
  virtual void ForgetLampMaterials() = 0;
  // The lamp objects take their groups' colours again.
  virtual void RefreshLampObjects() = 0;
  // The start lights to the idle state and the wind cleared, without a race.
  virtual void ResetStartSequence() = 0;
  virtual void LoadSkyTextures() = 0;
  // The path nodes that carry the checkpoints of the current path.
  virtual void FindCheckpointNodes() = 0;
  // Starts the staged rebuild of the world's meshes; false when nothing is
  // built (the loader then finishes at once).
  virtual bool StartRebuild(int32_t environmentTextures) = 0;
  // --- Read by the per-view drawing (race/scenedraw.cpp) -----------------
  // The current environment's fog: -1 without a world, 0 its fog flag is
  // clear, 1 set (colour 0xFFRRGGBB, start and end in metres).
  virtual int32_t EnvironmentFog(uint32_t* colour, float* start, float* end) = 0;
  // The driving path's node count (0: no path) and the unit direction of a
  // node (false outside 0..count-1).
  virtual int32_t PathNodeCount() = 0;
  virtual bool PathNodeDirection(int32_t node, float dir[3]) = 0;
  // Draws the track for the current view, ending with its alpha pass (the
  // depth-sorted list and the skid marks of the node range).
  virtual void DrawTrackWorld(const TrackDrawRequest& request) = 0;
  // Draws every movable object that is active, awake and has a body.
  virtual void DrawMovableObjects() = 0;
};

// The null object, for providers and test fakes that build on it.
class NullWorld : public WorldProvider {
 public:
  void CreatePlainEnvironmentTexture() override {}
  void ReleaseEnvironmentTexture() override {}
  void CreateEnvironmentTexture() override {}
  void InitSwaySphere() override {}
  void StepSwaySphere(int32_t) override {}
  uint32_t WorldRandom() override { return 0; }
  void RecreateObjectInstances(uint32_t) override {}
  bool GetWorldSky(WorldSky*) override { return false; }
  Material* EnvironmentMaterial() override { return nullptr; }
  bool CarLightGridAt(const FixedVec3&, int32_t, CarLightGrid*, CarGridPlace*) override { return false; }
  bool HasShadowLights() override { return false; }
  void TrackWorldStartPreload() override {}
  void RebuildWorldModels() override {}
  void TrackCode(char* out, size_t size) override {
    if (out && size) out[0] = 0;
  }
  bool ViewDistance(float*) override { return false; }
  void WindVector(float out[3]) override { out[0] = out[1] = out[2] = 0.0f; }
  int32_t EditorViewKind() override { return 0; }
  float EditorProjectionFactor() override { return 1.0f; }
  int32_t EditorPickHeight() override { return 0; }
  bool GetStartPosition(FixedVec3*) override { return false; }
  int32_t ProbeObjectsBelow(int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t FindCameraForPoint(const FixedVec3&) override { return -1; }
  bool FindCameraZone(int32_t, int32_t, FixedVec3*, const void**) override { return false; }
  int32_t ObjectCount() override { return 0; }
  bool IsCameraPoint(int32_t) override { return false; }
  bool PathHasCameras() override { return false; }
  int32_t PathNodeCamera(int32_t) override { return -1; }
  void UpdateCameraView(const FixedVec3&, int32_t, float*, int32_t*) override {}
  int32_t CheckpointCount() override { return 0; }
  bool LayoutLapWordsSet() override { return false; }
  void LoadPathInfo() override {}
  void LampsOff() override {}
  void ForgetLampMaterials() override {}
  void RefreshLampObjects() override {}
  void ResetStartSequence() override {}
  void LoadSkyTextures() override {}
  void FindCheckpointNodes() override {}
  bool StartRebuild(int32_t) override { return false; }
  int32_t EnvironmentFog(uint32_t*, float*, float*) override { return -1; }
  int32_t PathNodeCount() override { return 0; }
  bool PathNodeDirection(int32_t, float*) override { return false; }
  void DrawTrackWorld(const TrackDrawRequest&) override {}
  void DrawMovableObjects() override {}
};

template <>
WorldProvider& Provider<WorldProvider>::Null();
inline WorldProvider& World() { return Provider<WorldProvider>::Get(); }
