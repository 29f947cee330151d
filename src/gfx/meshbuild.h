// Building render meshes from object-mesh nodes: the materials a level needs,
// welding points into vertices per colour entry, mirroring, angle-weighted
// normals, planar texture coordinates and parts grouped by material.
//
// The build scratch is shared: one build at a time, main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/fixedmath.h"

struct Material;
struct QmeObject;
struct RenderMesh;

// One bone of a driver-figure skeleton, as the builder reads it.
struct SkeletonBone {
  uint32_t flags = 0;       // value 1: a mirrored pair (a left and a right body)
  uint32_t firstBody = 0;   // first body (bone frame) index, set at build
  float halfSize[3] = {0, 0, 0};
  FixedVec3 position{};
  float angles[3] = {0, 0, 0};
  uint8_t colour[4] = {0, 0, 0, 0};
};

struct BuildSkeleton {
  const SkeletonBone* bones = nullptr;
  int32_t boneCount = 0;
};

// Scratch limits of one geometry pass.
inline constexpr int32_t kBuildMaxVertices = 8192;
inline constexpr int32_t kBuildMaxTriangles = 8192;

// The material of a mesh surface (gfx/skins.cpp). Modes: 0 lit meshes of
// placed objects, 1 plain, 2 car and helmet bodies; "s_sky" and "s_env" in
// mode 0 set *reflective (the layer flag). None without graphics.
Material* GetMeshMaterial(const char* name, int32_t mode, bool environment, int32_t plateIndex,
                          uint8_t* reflective);

// The materials of the surfaces the level's triangles use.
void LoadMeshMaterials(QmeObject& node, bool worldMode, bool carMode, int32_t plateIndex, uint32_t groupMask);

struct MeshBuildParams {
  std::vector<int32_t>* placements = nullptr;  // {x, y, z, angle 1, 2, 3} per node
  int32_t lod = 0;
  bool withChildren = true;
  int32_t variant = 0;
  const BuildSkeleton* skeleton = nullptr;
  const FixedFrame* boneFrames = nullptr;
  int32_t xScale = 65536, yzScale = 65536;  // 16.16
  uint32_t groupMask = 0xFFFFFFFFu, pickMask = 0xFFFFFFFFu;
};

void BuildRenderMesh(QmeObject& node, RenderMesh& mesh, const MeshBuildParams& params);

// --- The geometry pass, for the other builders of the same scratch ---------

struct BuiltVertex {
  uint8_t bone, normalLocked, mapping, flags;  // flags bit 0: mirror copy
  FixedVec3 position;                          // scaled (or in its bone's space)
  FixedVec3 unscaled;                          // x-negated for the mirror copy
  FixedVec3 normal;
  int64_t acc[3];
  uint16_t next;   // next vertex of the same point and copy; 65535 end
  uint16_t point;
  const void* colour;  // ColourCodeEntry
};

struct BuiltTriangle {
  uint16_t v[3];  // welded vertices, reverse order of processing
  uint16_t flags;
  const void* colour;
  FixedVec3 normal;
};

struct BuildScratch {
  std::vector<BuiltVertex> vertices;
  std::vector<BuiltTriangle> triangles;
};
extern BuildScratch gBuildScratch;

// Fills gBuildScratch from the node's level (returns false when it is empty).
bool RunGeometryPass(QmeObject& node, const MeshBuildParams& params);
// The surface pass over gBuildScratch into the mesh's vertices, triangles
// and parts (the node's mapping work bytes set for the pass, then cleared).
void BuildMeshSurfaces(QmeObject& node, RenderMesh& mesh);
// u = aU + bV + e, v = cU + dV + f by the orientation 0..7 of a surface.
void ApplyTextureOrientation(uint32_t orientation, float U, float V, float& u, float& v);
// Texture coordinates of a built vertex for its surface (the orientation
// and scales of the surface, the projection of the vertex's mapping).
void MeshTexCoords(const QmeObject& node, const BuiltVertex& v, uint32_t surface, float& u, float& vOut);
