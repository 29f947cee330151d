// Type 5: a shared model of the track that turns to face the base wind and
// spins its first child part at a rate that grows with the wind.
#pragma once

#include <cstdint>
#include <memory>

#include "base/fixedmath.h"
#include "gfx/rendermesh.h"
#include "world/worldobject.h"

class SharedModelObject : public WorldObject {
 public:
  explicit SharedModelObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body: height (f32), reserved (u32), model index (u32, 0xFFFFFFFF none).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 5; }
  void Destroy() override { renderMesh.reset(); }

  uint32_t modelIndex = 0xFFFFFFFFu;
  std::unique_ptr<RenderMesh> renderMesh;  // built on the first draw
  float height = 0.0f;
  uint32_t reserved = 0;
  uint16_t spinAngle = 0;  // 65536 a turn
  uint8_t stepStamp = 0;   // race frame low byte at the last spin update
  FixedFrame frame{};
};
