// Render meshes: the drawable form of one object-mesh node at one level of
// detail, with welded vertices, smoothed normals, texture coordinates and
// parts that group the triangles by material. Drawn directly through the 3-D
// batch (view-space culling, software vertex lighting) or copied into a Model.
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers.h"
#include "base/fixedmath.h"
#include "base/colourcode.h"

struct Material;
struct Model;

struct RenderVertex {
  uint8_t bone = 0;
  uint8_t normalLocked = 0;
  uint8_t mapping = 0;
  uint8_t flags = 0;  // bits 6-7 shade; bit 0 built from the mirror copy
  FixedVec3 position{};
  FixedVec3 normal{};
  float u = 0, v = 0;
  const ColourCodeEntry* colour = nullptr;
};

inline constexpr uint16_t kTrianglePickable = 0x2000;

struct RenderTriangle {
  uint16_t v[3] = {0, 0, 0};
  uint16_t flags = 0;
  const ColourCodeEntry* colour = nullptr;
  FixedVec3 normal{};
};

inline constexpr uint8_t kPartSkin = 0x80;
inline constexpr uint8_t kPartPlain = 0x40;
inline constexpr uint8_t kPartAlpha = 0x20;
inline constexpr uint8_t kPartReflective = 0x01;

struct MeshPart {
  uint8_t flags = 0;
  Material* material = nullptr;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
};

// The garage's flat-view distance; non-zero draws meshes flat.
extern int32_t gFlatViewDistance;

struct RenderMesh : DrawNode {
  std::vector<RenderVertex> vertices;
  std::vector<RenderTriangle> triangles;
  std::vector<MeshPart> parts;  // one entry per surface; partCount are used
  int32_t partCount = 0;
  // Colours the mesh owns itself (meshes made by the profile mesh builder);
  // its vertices and triangles point into it.
  std::vector<ColourCodeEntry> ownColours;

  RenderMesh() = default;
  ~RenderMesh() override { DestroyTree(); }

  void Reset();
  int32_t IsRenderable() const { return 1; }
  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t TriangleCount() const override { return static_cast<int32_t>(triangles.size()); }
  // The three positions of a pickable triangle; false otherwise.
  bool GetTriangle(int32_t index, const FixedVec3* out[3]) const;
  void Free() override;
  void ComputeBounds();
  void SetColourOverride(bool on);
  void Draw(bool withChildren, const FixedFrame& parent, int32_t tag);
  void DrawSkinned(const FixedFrame& parent, const FixedFrame* bones, int32_t boneCount);
  void DrawFlat(bool withChildren, const FixedFrame& parent, const FixedFrame* bones, int32_t boneCount,
                bool plainSkins);
  void GetXRange(float& minX, float& maxX) const;

  void FillModel(Model& model, bool alphaPass) const;
  void MakeRotatedCopies(int32_t n);

  RenderMesh* Child(int32_t i) const { return static_cast<RenderMesh*>(children[i]); }
};
