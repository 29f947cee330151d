// Type 5: a shared model of the track that turns to face the base wind and
// spins its first child part at a rate that grows with the wind.
#pragma once

#include <cstdint>
#include <memory>

#include "base/fixedmath.h"
#include "gfx/rendermesh.h"
#include "world/worldobject.h"

struct SharedModelRecord;

class SharedModelObject : public WorldObject {
 public:
  explicit SharedModelObject(int32_t x = 0, int32_t y = 0) : WorldObject(x, y) {}
  // Body: height (f32), reserved (u32), model index (u32, 0xFFFFFFFF none).
  bool Read(DataFile& file, int32_t version, std::string* error) override;
  int32_t TypeId() const override { return 5; }
  void Destroy() override { ReleaseMesh(); }
  // Bounds from the named mesh at the placement, and the spin's start: the
  // next value of gRandom. Without graphics too, so that every copy of a
  // session steps gRandom alike; a model that is no mesh (a shape, or an
  // index beyond the world's models) gets radius 0 and no draw of gRandom.
  void Prepare() override;
  // In view: the render mesh built on the first such draw, the model turned
  // to the base wind, its first child spun for the race frames since the
  // last draw (at most 4), and drawn.
  void Draw() override;
  void ReleaseMesh() { renderMesh.reset(); }

  // The world's shared model the object names when it is a mesh, or null.
  const SharedModelRecord* MeshModel() const;
  // The orientation for the base wind direction (radians) and the spin of
  // the first child for the race frames up to `frameByte` at the square
  // root of the base wind speed; the stamp := frameByte. Nothing without a
  // render mesh; the spin only when the mesh has a child.
  void Turn(uint8_t frameByte, float windDirection, float windSpeedRoot);

  uint32_t modelIndex = 0xFFFFFFFFu;
  std::unique_ptr<RenderMesh> renderMesh;  // built on the first draw
  float height = 0.0f;
  uint32_t reserved = 0;
  uint16_t spinAngle = 0;  // 65536 a turn
  uint8_t stepStamp = 0;   // race frame low byte at the last spin update
  FixedFrame frame{};
};
