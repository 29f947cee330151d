#include "gfx/litmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/fixedmath.h"
#include "gfx/material.h"
#include "base/qmeobject.h"
#include "gfx/texture.h"

namespace {

int32_t Fx(float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); }

// A triangle node whose one surface is already given its material (children
// load theirs in world mode; without a device those are all one untextured
// material, so they merge with each other but not with `own`).
QmeObject Tri(float x, float z, Material* own, uint8_t entryFlags = 0) {
  QmeObject n;
  n.groupCount = 1;
  n.colourCodes.rows = n.colourCodes.width = 1;
  n.colourCodes.entries.resize(1);
  n.colourCodes.entries[0].red = 200;
  n.colourCodes.entries[0].flags = entryFlags;
  const float p[3][3] = {{x, 0, z}, {x + 1, 0, z}, {x, 1, z + 1}};
  for (const auto& q : p) {
    QmePoint pt;
    pt.position = {Fx(q[0]), Fx(q[1]), Fx(q[2])};
    n.points.push_back(pt);
  }
  QmeTriangle t;
  t.corners[1] = 1;
  t.corners[2] = 2;
  n.triangles.push_back(t);
  QmeMaterial m;
  std::strcpy(m.name, "wall");
  n.materials.push_back(m);
  QmeSurface s;
  s.found = own;
  n.surfaces.push_back(s);
  n.mappings.push_back(QmeMapping{});
  return n;
}

struct Tables {
  Tables() {
    InitTrigTables();
    InitFixedConstants();
  }
};
const Tables gTables;

FixedFrame At(float x) {
  FixedFrame f;
  FixedMat3::SetDiagonal(f.m, {65536, 65536, 65536});
  f.t = {Fx(x), 0, 0};
  return f;
}

TEST(LitMesh, ChildrenMergeByMaterialAndMirroredChildrenGiveBothHalves) {
  Material own;
  QmeObject root = Tri(0, 0, &own);
  QmeObject a = Tri(2, 0, nullptr), b = Tri(4, 0, nullptr);
  a.flags = 35;  // mirrored child
  root.children = {a, b};
  LitMeshObject lit;
  FixedMat3 identity;
  FixedMat3::SetDiagonal(identity, {65536, 65536, 65536});
  BuildLitMesh(root, lit, At(10), identity, 0, 0);
  ASSERT_EQ(lit.parts.size(), 2u);
  EXPECT_EQ(lit.parts[0].material, &own);
  EXPECT_EQ(lit.parts[0].triangleCount, 1);
  // The children's part: the mirrored child twice and the plain one.
  EXPECT_EQ(lit.parts[1].triangleCount, 3);
  EXPECT_EQ(lit.parts[1].vertexCount, 9);
  EXPECT_EQ(lit.triangles.size(), 4u);
  bool mirrored = false, plain = false;
  for (int i = 3; i < 12; ++i) {
    mirrored |= lit.vertices[static_cast<size_t>(i)].position.x == Fx(10 - 2);
    plain |= lit.vertices[static_cast<size_t>(i)].position.x == Fx(10 + 4);
  }
  EXPECT_TRUE(mirrored);
  EXPECT_TRUE(plain);
  for (const auto& t : lit.triangles)
    for (uint32_t v : t) EXPECT_LT(v, lit.vertices.size());
  // Triangles of the second part index its own vertices.
  for (uint32_t v : lit.triangles[1]) EXPECT_GE(v, 3u);
  EXPECT_EQ(root.children[0].points[0].position.x, Fx(2));  // mirrored back
  EXPECT_EQ(lit.TypeId(), 2);
  lit.tag = 5;
  lit.Reset();
  EXPECT_EQ(lit.tag, 0u);
  EXPECT_EQ(lit.index, -1);
  EXPECT_TRUE(lit.vertices.empty());
  GfxReleaseMaterials(0);  // the children's materials
}

TEST(LitMesh, FlatObjectsBiasTheirTexturesAndUpFacingEntriesLightAsUp) {
  NamedTexture tex;
  Material textured;
  textured.texture = &tex;
  QmeObject flat = Tri(0, 0, &textured, 4);
  for (QmePoint& p : flat.points) p.position.z = 0;
  // Tilt the triangle's face: its normal is not up, yet the entry's bit 2
  // lights it as up.
  flat.points[2].position.y = Fx(1);
  LitMeshObject lit;
  FixedMat3 identity;
  FixedMat3::SetDiagonal(identity, {65536, 65536, 65536});
  BuildLitMesh(flat, lit, At(0), identity, 0, 0);
  EXPECT_EQ(tex.lodBias, -2.0f);
  ASSERT_FALSE(lit.vertices.empty());
  EXPECT_EQ(lit.vertices[0].normal[2], 1.0f);

  QmeObject tilted = Tri(0, 0, &textured, 0);
  tex.lodBias = 0;
  BuildLitMesh(tilted, lit, At(0), identity, 0, 0);
  EXPECT_EQ(tex.lodBias, 0.0f);  // z spans a metre
  EXPECT_LT(lit.vertices[0].normal[2], 0.99f);
  // A level past the node's count builds nothing.
  BuildLitMesh(tilted, lit, At(0), identity, 1, 0);
  EXPECT_TRUE(lit.parts.empty());
}

}  // namespace
