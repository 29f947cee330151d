// Render objects: drawable data an owner holds behind one pointer. The lit
// mesh object is a placed mesh's whole node tree flattened once into world
// space, grouped into parts by material, its vertex colours lit once by the
// track's light.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/fixedmath.h"
#include "gfx/rendermesh.h"

struct QmeObject;

struct RenderObject {
  uint32_t tag = 0;
  int32_t index = -1;

  virtual ~RenderObject() = default;
  virtual int32_t TypeId() const { return 0; }
  virtual void Reset() {
    tag = 0;
    index = -1;
  }
  virtual void Draw(int32_t) {}
};

struct LitVertex {
  FixedVec3 position{};  // world space
  float normal[3] = {0, 0, 1};
  uint32_t colour = 0;  // lit, ARGB
  float u = 0, v = 0;
};

struct LitMeshObject : RenderObject {
  std::vector<LitVertex> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<MeshPart> parts;  // the vertices and triangles of part k follow those of parts before it
  uint8_t firstAlphaPart = 255;
  uint8_t alphaTest = 0;

  int32_t TypeId() const override { return 2; }
  void Reset() override { Clear(); }
  void Clear();
  // World-space vertices under the current view; reflective parts get
  // sphere-mapped coordinates each frame. Stored (a, b, c) is drawn (a, c, b).
  void Draw(int32_t) override;
};

// Flattens the node (and its children, mirrored ones twice) at a level and
// colour variant into `out`: positions through `frame`, normals through
// `normals`. Materials must be loaded in world mode first.
void BuildLitMesh(QmeObject& node, LitMeshObject& out, const FixedFrame& frame, const FixedMat3& normals,
                  int32_t lod, int32_t variant);
