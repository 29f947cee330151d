// Type 6: a track-side human figure standing at a heading and height,
// playing a pose drawn from the figure's pose sets.
#pragma once

#include <cstdint>
#include <memory>

#include "scene/humans.h"
#include "world/worldobject.h"

class FigureObject : public WorldObject {
 public:
  explicit FigureObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body: reserved (u32), heading (f32, radians), height (f32, metres).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 6; }
  void GetPlacement(int32_t position[3], uint32_t* word) const override {
    GetPlacementWithHeading(*this, heading, position, word);
  }
  void SetPlacement(const int32_t position[3], uint32_t word) override {
    SetPlacementWithHeading(*this, &heading, position, word);
  }
  void Destroy() override { instance.reset(); }

  uint32_t reserved = 0;
  float heading = 0.0f;
  float height = 0.0f;
  std::unique_ptr<PoseTrack> instance;
};
