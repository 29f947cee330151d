// The track world as the layers below see it through the world seam.
#pragma once

#include "services/world.h"

class TrackWorldProvider : public NullWorld {
 public:
  void TrackCode(char* out, size_t size) override;
  int32_t ObjectCount() override;
  bool IsCameraPoint(int32_t index) override;
};

TrackWorldProvider& ProgramWorld();
