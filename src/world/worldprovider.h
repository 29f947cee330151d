// The track world as the layers below see it through the world seam.
#pragma once

#include "services/world.h"

class TrackWorldProvider : public NullWorld {
 public:
  void TrackCode(char* out, size_t size) override;
  int32_t ObjectCount() override;
  bool IsCameraPoint(int32_t index) override;

  // World drawing: the per-view track draw, the moved bodies, and the
  // rebuilds after graphics changes.
  void DrawTrackWorld(const TrackDrawRequest& request) override;
  void DrawMovableObjects() override;
  bool StartRebuild(int32_t environmentTextures) override;
  void TrackWorldStartPreload() override;
  void RebuildWorldModels() override;
};

TrackWorldProvider& ProgramWorld();
