// Type 13: a row of spectators along a straight line, a grandstand row or a
// crowd line by the fence.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/humans.h"
#include "world/worldobject.h"

class CrowdObject : public WorldObject {
 public:
  explicit CrowdObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body (32 bytes): reserved (u32), pose class (u32, 0..31), heading,
  // length, start and end height, start and end seat height (f32 each).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 13; }
  void GetPlacement(int32_t position[3], uint32_t* word) const override {
    GetPlacementWithHeading(*this, heading, position, word);
  }
  void SetPlacement(const int32_t position[3], uint32_t word) override {
    SetPlacementWithHeading(*this, &heading, position, word);
  }
  void Destroy() override { spectators.clear(), spectatorCount = 0; }

  uint32_t reserved = 0;
  uint32_t poseClass = 0;  // a bit number of the pose sets' class masks
  float heading = 0.0f;
  float length = 5.0f;
  float startHeight = 0.0f, endHeight = 0.0f;
  float startSeatHeight = 0.5f, endSeatHeight = 0.5f;
  uint32_t spectatorCount = 0;
  std::vector<PoseTrack> spectators;
};
