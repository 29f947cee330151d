// Type 14: a cloth banner hung on a pole; its pole edge is fixed and the
// rest swings under gravity and the wind while it is in view.
#pragma once

#include <cstdint>

#include "world/worldobject.h"

struct ClothPoint {
  uint8_t free = 1;  // 0 for column 0, which never moves
  int32_t position[3] = {0, 0, 0};  // 16.16 metres
  float normal[3] = {0.0f, -1.0f, 0.0f};
  float velocity[3] = {0.0f, 0.0f, 0.0f};
  float force[3] = {0.0f, 0.0f, 0.0f};
};

class BannerObject : public WorldObject {
 public:
  explicit BannerObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body (20 bytes): flags (u32), top height, width, height (f32), surface
  // index (u16), two ignored bytes. The width is held to 1.2..6 (a wider
  // banner keeps its proportions) and the height to at least 0.6.
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 14; }

  uint32_t flags = 0;  // bit 0: the back shows the texture the same way round
  float topHeight = 2.0f, width = 2.0f, height = 1.5f;
  uint16_t surfaceIndex = 0;
  uint8_t stepStamp = 0, stampSpare = 0;
  ClothPoint grid[20];     // row by row from the top, column 0 at the pole
  ClothPoint centres[12];  // one per cell, row by row
};
