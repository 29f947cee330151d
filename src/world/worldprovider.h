// The track world as the layers below see it through the world seam.
#pragma once

#include "services/world.h"

class TrackWorldProvider : public NullWorld {
 public:
  void TrackCode(char* out, size_t size) override;
  // The trees' sway sphere (the program's one).
  void InitSwaySphere() override;
  void StepSwaySphere(int32_t gameMs) override;
  int32_t ObjectCount() override;
  bool IsCameraPoint(int32_t index) override;

  // World drawing: the per-view track draw, the moved bodies, and the
  // rebuilds after graphics changes.
  void DrawTrackWorld(const TrackDrawRequest& request) override;
  void DrawMovableObjects() override;
  bool StartRebuild(int32_t environmentTextures) override;
  void TrackWorldStartPreload() override;
  void RebuildWorldModels() override;
  // The object instances and the random word they are drawn with.
  uint32_t WorldRandom() override;
  void RecreateObjectInstances(uint32_t seed) override;
  // The path, start lights, wind and environments of the loaded world.
  void CreatePlainEnvironmentTexture() override;
  void ReleaseEnvironmentTexture() override;
  void CreateEnvironmentTexture() override;
  bool GetWorldSky(WorldSky* out) override;
  Material* EnvironmentMaterial() override;
  void WindVector(float out[3]) override;
  bool HasShadowLights() override;
  bool ViewDistance(float* metres) override;
  int32_t EnvironmentFog(uint32_t* colour, float* start, float* end) override;
  bool GetStartPosition(FixedVec3* out) override;
  int32_t CheckpointCount() override;
  void LoadPathInfo() override;
  void LampsOff() override;
  void ForgetLampMaterials() override;
  void RefreshLampObjects() override;
  void ResetStartSequence() override;
  void LoadSkyTextures() override;
  void FindCheckpointNodes() override;
  int32_t PathNodeCount() override;
  bool PathNodeDirection(int32_t node, float dir[3]) override;
  int32_t FindCameraForPoint(const FixedVec3& point) override;
  void UpdateCameraView(const FixedVec3& target, int32_t index, float* zoom, int32_t* state) override;
  bool CarLightGridAt(const FixedVec3& position, int32_t pathNode, CarLightGrid* grid,
                      CarGridPlace* place) override;
  // The layout editor's free view (world/editorview.h).
  int32_t EditorViewKind() override;
  float EditorProjectionFactor() override;
  int32_t EditorPickHeight() override;
};

TrackWorldProvider& ProgramWorld();
