// Type 11: a procedural tree, a trunk splitting level by level into
// branches that end in leaf clusters; regenerated from its seed when drawn.
#pragma once

#include <cstdint>

#include "world/worldobject.h"

class TreeObject : public WorldObject {
 public:
  // The defaults; the seed takes the next gRandom value (0..63).
  TreeObject(int32_t x = 0, int32_t y = 0);
  // Body (60 bytes): leaf texture, leaf row (u32), trunk length, trunk width,
  // branch factor (f32), spread, seed, leaf count (u32), leaf length, leaf
  // width, base height (f32), an ignored word, flags (u32), trunk and leaf
  // colour (r, g, b, a bytes).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 11; }

  uint32_t leafTexture = 0;  // 0..3, "LEAF%dATEST"
  uint32_t leafRow = 0;
  float trunkLength = 2.5f, trunkWidth = 0.5f, branchFactor = 0.8f;
  uint32_t spread = 3;
  uint32_t seed = 0;
  uint32_t levelCount = 0;  // the largest L with 2^L <= leaf count
  uint32_t leafCount = 32;
  float leafLength = 2.5f, leafWidth = 2.5f;
  float baseHeight = 0.0f;
  uint32_t flags = 0;  // bit 0 leaves use the leaf row; bit 1 lengths vary
  uint8_t trunkColour[4] = {150, 80, 40, 255};
  uint8_t leafColour[4] = {20, 110, 20, 255};
};
