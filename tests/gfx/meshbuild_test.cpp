#include "gfx/meshbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/fixedmath.h"
#include "gfx/material.h"
#include "base/qmeobject.h"
#include "gfx/rendermesh.h"
#include "gfx/texture.h"
#include "kit/meshes.h"

namespace {

int32_t Fx(float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); }

struct Tables {
  Tables() {
    InitTrigTables();
    InitFixedConstants();
  }
};
const Tables gTables;

Material gMatA, gMatB;

// A node of the given points (x, y, z, flags) and triangles; one colour row of
// `entries` entries, entry e using mapping e; mappings of projection 5 over
// 0..1 m naming surface e on both sides.
struct NodeBuilder {
  QmeObject n;
  explicit NodeBuilder(int entries = 1) {
    n.groupCount = 1;
    n.colourCodes.rows = 1;
    n.colourCodes.width = static_cast<uint16_t>(entries);
    n.colourCodes.entries.resize(static_cast<size_t>(entries));
    for (int e = 0; e < entries; ++e) {
      n.colourCodes.entries[static_cast<size_t>(e)].mapping = static_cast<uint16_t>(e);
      n.colourCodes.entries[static_cast<size_t>(e)].red = static_cast<uint8_t>(100 + e);
      QmeMaterial m;
      std::snprintf(m.name, sizeof m.name, "mat%d", e);
      n.materials.push_back(m);
      QmeSurface s;
      s.material = static_cast<uint8_t>(e);
      s.found = e % 2 ? &gMatB : &gMatA;
      n.surfaces.push_back(s);
      QmeMapping map;
      map.projection = 5;
      map.uMax = map.vMax = Fx(1);
      map.surface[0] = map.surface[1] = static_cast<uint32_t>(e);
      n.mappings.push_back(map);
    }
  }
  NodeBuilder& P(float x, float y, float z, uint8_t flags = 0) {
    QmePoint p;
    p.flags = flags;
    p.position = {Fx(x), Fx(y), Fx(z)};
    n.points.push_back(p);
    return *this;
  }
  NodeBuilder& T(uint16_t a, uint16_t b, uint16_t c, uint8_t flags = 0, uint8_t colour = 0, uint8_t weight = 1) {
    QmeTriangle t;
    t.flags = flags;
    t.colour = colour;
    t.weight = weight;
    t.corners[0] = a;
    t.corners[1] = b;
    t.corners[2] = c;
    n.triangles.push_back(t);
    return *this;
  }
};

void Build(QmeObject& n, RenderMesh& m, const MeshBuildParams& p = {}) {
  m.DestroyTree();
  m.Reset();
  BuildRenderMesh(n, m, p);
}

TEST(MeshBuild, MirrorPlanePointsAreSharedWithTheMirrorImage) {
  struct Case {
    uint8_t planeFlags;
    size_t vertices;
  } cases[] = {{2, 4}, {1, 6}};
  for (const Case& c : cases) {
    NodeBuilder b;
    b.P(0, 0, 0, c.planeFlags).P(0, 1, 0, c.planeFlags).P(1, 0, 0, 1).T(0, 2, 1, 1);
    RenderMesh m;
    Build(b.n, m);
    EXPECT_EQ(m.vertices.size(), c.vertices);
    ASSERT_EQ(m.triangles.size(), 2u);
    // The image's face normal is the first's mirrored.
    EXPECT_EQ(m.triangles[1].normal.z, m.triangles[0].normal.z);
    EXPECT_EQ(m.partCount, 1);
  }
}

TEST(MeshBuild, WeldingSplitsPointsByColourEntry) {
  NodeBuilder b(2);
  b.n.surfaces[1].found = &gMatA;  // same material: one merged part
  b.P(0, 0, 0).P(1, 0, 0).P(0, 1, 0).P(1, 1, 0).T(0, 1, 2, 0, 0).T(1, 3, 2, 0, 1);
  RenderMesh m;
    Build(b.n, m);
  EXPECT_EQ(m.vertices.size(), 6u);  // 1 and 2 once per entry
  EXPECT_EQ(m.partCount, 1);
  EXPECT_EQ(m.parts[0].vertexCount, 6);
  EXPECT_EQ(m.parts[0].triangleCount, 2);
  // The split vertices still share the point's smoothed normal.
  for (const RenderVertex& v : m.vertices) EXPECT_EQ(v.normal.z, 65536);

  b.n.surfaces[1].found = &gMatB;  // another material: two parts
  Build(b.n, m);
  ASSERT_EQ(m.partCount, 2);
  EXPECT_EQ(m.parts[1].material, &gMatB);
  // Stored corners run in reverse order of the file's.
  EXPECT_EQ(m.vertices[m.triangles[0].v[2]].position.x, 0);
  EXPECT_EQ(m.vertices[m.triangles[0].v[1]].position.x, Fx(1));
}

TEST(MeshBuild, TriangleAcrossTwoSurfacesMovesItsMappingAndRestarts) {
  NodeBuilder b;
  b.n.surfaces.push_back(b.n.surfaces[0]);
  b.n.surfaces[1].found = &gMatB;
  b.n.mappings[0].surface[1] = 1;  // the mirror copies belong to surface 1
  b.P(1, 0, 0, 1).P(2, 0, 0, 1).P(1, 1, 0, 1).T(0, static_cast<uint16_t>(1 | kQmeCornerMirror), 2);
  RenderMesh m;
    Build(b.n, m);
  EXPECT_EQ(b.n.mappings[0].surface[1], 0u);
  ASSERT_EQ(m.partCount, 1);
  EXPECT_EQ(m.parts[0].material, &gMatA);
  EXPECT_EQ(m.triangles.size(), 1u);
  EXPECT_EQ(b.n.mappings[0].work, 0);  // cleared after the build
}

TEST(MeshBuild, NormalWeightsCountTwiceOrYieldToWeightedTriangles) {
  // Two right triangles meet at the origin: A faces +z, B faces +x.
  struct Case {
    uint8_t weightA, weightB;
    float nx, nz;
  } cases[] = {{1, 1, 0.7071f, 0.7071f}, {2, 1, 0.4472f, 0.8944f}, {1, 0, 0, 1}, {0, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.weightA) << " " << int(c.weightB));
    NodeBuilder b;
    b.P(0, 0, 0).P(1, 0, 0).P(0, 1, 0).P(0, 0, 1);
    b.T(0, 1, 2, 0, 0, c.weightB == 0 ? c.weightA : c.weightA);
    b.T(0, 2, 3, 0, 0, c.weightB);
    if (c.weightB == 0) std::swap(b.n.triangles[0], b.n.triangles[1]);  // the unweighted one first
    RenderMesh m;
    Build(b.n, m);
    const RenderVertex* origin = nullptr;
    for (const RenderVertex& v : m.vertices)
      if (v.position.x == 0 && v.position.y == 0 && v.position.z == 0) origin = &v;
    ASSERT_NE(origin, nullptr);
    EXPECT_NEAR(origin->normal.x / 65536.0, c.nx, 2e-3);
    EXPECT_NEAR(origin->normal.z / 65536.0, c.nz, 2e-3);
  }
}

TEST(MeshBuild, TextureCoordinatesFollowRangeScaleRotationAndOrientation) {
  struct Case {
    uint8_t orientation;
    int8_t rotation;
    uint8_t uScale;
    float u, v;
  } cases[] = {
      {0, 0, 64, 0.25f, 0.5f},  // U = 0.25, V = 1 - 0.5
      {0, 0, 128, 0.5f, 0.5f},  // twice the u scale
      {2, 0, 64, 0.75f, 0.5f},  // u = 1 - U, v = 1 - V
      {5, 0, 64, 0.5f, 0.25f},  // u = V, v = U
      {0, 90, 64, 0.5f, 0.25f}, // (0.25, 0.5) turned by -90 degrees about (0.5, 0.5)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.orientation) << " " << int(c.rotation));
    NodeBuilder b;
    b.n.surfaces[0].orientation = c.orientation;
    b.n.surfaces[0].uScale = c.uScale;
    b.n.mappings[0].rotation = c.rotation;
    b.P(0.25f, 0.5f, 0).P(0.75f, 0.5f, 0).P(0.25f, 0.9f, 0).T(0, 1, 2);
    RenderMesh m;
    Build(b.n, m);
    ASSERT_FALSE(m.vertices.empty());
    const RenderVertex& v = m.vertices[0];
    EXPECT_NEAR(v.u, c.u, 1e-3);
    EXPECT_NEAR(v.v, c.v, 1e-3);
  }
}

TEST(MeshBuild, ScratchLimitsDropFurtherTrianglesSilently) {
  NodeBuilder b;
  for (int i = 0; i < 3000; ++i) b.P(static_cast<float>(i % 50), static_cast<float>(i / 50), static_cast<float>(i % 7));
  for (int k = 0; k < 9000; ++k)
    b.T(static_cast<uint16_t>(k % 3000), static_cast<uint16_t>((k + 1) % 3000), static_cast<uint16_t>((k + 7) % 3000));
  RenderMesh m;
    Build(b.n, m);
  EXPECT_EQ(m.triangles.size(), 8191u);
  EXPECT_LE(m.vertices.size(), static_cast<size_t>(kBuildMaxVertices));
}

TEST(MeshBuild, MirroredChildrenAreBuiltTwiceAndMeshesKeepTheirFlags) {
  NodeBuilder b, child, twin;
  b.P(0, 0, 0).P(1, 0, 0).P(0, 1, 0).T(0, 1, 2);
  child.P(0, 0, 0).P(1, 0, 0).P(0, 1, 0).T(0, 1, 2);
  twin = child;
  twin.n.flags = 35;
  twin.n.position = {Fx(2), 0, 0};
  b.n.children = {twin.n, child.n};
  // Children load their own materials: give them ones that need no device.
  MeshBuildParams p;
  RenderMesh m;
    Build(b.n, m, p);
  ASSERT_EQ(m.childCount, 3);
  EXPECT_EQ(m.Child(0)->localFrame.t.x, -Fx(2));  // the mirrored build
  EXPECT_EQ(m.Child(1)->localFrame.t.x, Fx(2));
  EXPECT_EQ(b.n.children[0].position.x, Fx(2));  // mirrored back
  EXPECT_GE(m.radius, Fx(2));
  m.DestroyTree();
  GfxReleaseMaterials(0);  // the children's materials
}

// A sphere that 32 bits cannot hold takes the largest radius (never culled)
// in place of a value that does not fit.
TEST(RenderMeshOps, BoundsTooLargeForThirtyTwoBitsTakeTheLargestRadius) {
  RenderMesh m;
  m.vertices.resize(2);
  m.vertices[0].position = {Fx(3), Fx(4), 0};
  m.ComputeBounds();
  EXPECT_EQ(m.radius, Fx(5));
  m.vertices[1].position = {INT32_MAX, INT32_MAX, INT32_MAX};
  m.ComputeBounds();
  EXPECT_EQ(m.radius, INT32_MAX);

  m.vertices.resize(1);
  auto* child = new RenderMesh;
  m.childCount = 1;
  m.children = new DrawNode*[1]{child};
  struct Case {
    FixedVec3 at;
    int32_t radius;
    int32_t want;
  } cases[] = {
      {{Fx(10), 0, 0}, Fx(1), Fx(11)},                       // the child reaches farther
      {{Fx(20000), 0, 0}, Fx(20000), INT32_MAX},             // the sum does not fit
      {{INT32_MAX, INT32_MAX, 0}, 0, INT32_MAX},             // the distance does not fit
      {{0, 0, 0}, Fx(1), Fx(5)},                             // the mesh's own points reach farther
  };
  for (const Case& c : cases) {
    child->localFrame.t = c.at;
    child->radius = c.radius;
    m.ComputeBounds();
    EXPECT_EQ(m.radius, c.want) << c.at.x;
  }
  m.DestroyTree();
}

TEST(RenderMeshOps, PickMaskColourOverrideFlatBiasAndRotatedCopies) {
  NamedTexture tex;
  Material textured;
  textured.texture = &tex;
  NodeBuilder b;
  b.n.surfaces[0].found = &textured;
  b.P(0, 0, 0).P(1, 0, 0).P(0, 1, 0).P(0, 1, 1).T(0, 1, 2).T(1, 3, 2);
  b.n.triangles[1].selection = 3;
  MeshBuildParams p;
  p.pickMask = ~(1u << 3);
  RenderMesh m;
    Build(b.n, m, p);
  const FixedVec3* corners[3];
  EXPECT_TRUE(m.GetTriangle(0, corners));
  EXPECT_FALSE(m.GetTriangle(1, corners));
  EXPECT_FALSE(m.GetTriangle(2, corners));
  EXPECT_EQ(tex.lodBias, 0.0f);  // z spans a metre

  // A flat mesh sets the mip bias of its textures.
  b.n.triangles.pop_back();
  Build(b.n, m);
  EXPECT_EQ(tex.lodBias, -2.0f);

  auto* child = new RenderMesh;
  child->vertices.resize(2);
  m.childCount = 1;
  m.children = new DrawNode*[1]{child};
  m.SetColourOverride(true);
  EXPECT_EQ(m.vertices[0].colour->green, 160);  // orange
  EXPECT_EQ(child->vertices[0].colour->red, 255);
  EXPECT_EQ(child->vertices[0].colour->green, 0);  // red
  m.DestroyTree();

  // Four copies about the x axis: counts times four, the fourth turned by
  // three quarters of a turn.
  NodeBuilder spoke;
  spoke.P(0, 0, 0).P(0, 1, 0).P(1, 0, 0).T(0, 2, 1);
  RenderMesh s;
    Build(spoke.n, s);
  const size_t vc = s.vertices.size(), tc = s.triangles.size();
  s.MakeRotatedCopies(4);
  EXPECT_EQ(s.vertices.size(), 4 * vc);
  EXPECT_EQ(s.triangles.size(), 4 * tc);
  EXPECT_EQ(s.parts[0].vertexCount, static_cast<int32_t>(4 * vc));
  for (size_t i = 0; i < vc; ++i) {
    const FixedVec3& a = s.vertices[i].position;
    const FixedVec3& r = s.vertices[3 * vc + i].position;
    EXPECT_NEAR(r.y, a.z, 64);  // (y, z) -> (z, -y)
    EXPECT_NEAR(r.z, -a.y, 64);
  }
  EXPECT_EQ(s.triangles[3 * tc].v[0], s.triangles[0].v[0] + 3 * vc);
}

TEST(MeshBuild, KitBodyBuildsItsPartsAtEveryLevel) {
  QmeObject body = kit::MakeBodyModel(0);
  std::strcpy(gMeshCarCode, "UF1");
  LoadMeshMaterials(body, false, true, 0, 0xFFFFFFFFu);
  gMeshCarCode[0] = 0;
  EXPECT_EQ(body.surfaces[kit::kSurfSkin].flags & 0x80, 0x80);  // the skin surface
  // Without a device every material is the same untextured one: give each
  // surface its own, as textures would.
  Material own[kit::kSurfCount];
  for (int i = 0; i < kit::kSurfCount; ++i) {
    // The plate surface has no material until the plate textures are made.
    if (i != kit::kSurfPlate) {
      ASSERT_NE(body.surfaces[static_cast<size_t>(i)].found, nullptr);
    }
    body.surfaces[static_cast<size_t>(i)].found = &own[i];
  }
  int previous = 1 << 30;
  for (int lod = 0; lod < body.lodCount; ++lod) {
    SCOPED_TRACE(lod);
    MeshBuildParams p;
    p.lod = lod;
    p.variant = 1;
    RenderMesh m;
    BuildRenderMesh(body, m, p);
    EXPECT_LT(m.TriangleCount(), previous);
    previous = m.TriangleCount();
    if (lod == 0) {
      EXPECT_GE(m.TriangleCount(), 2000);
      EXPECT_GE(m.partCount, 5);
      EXPECT_NE(m.firstAlphaPart, 255);
      EXPECT_EQ(m.parts[m.firstAlphaPart].flags & (kPartAlpha | kPartReflective), kPartAlpha | kPartReflective);
    }
    int partTriangles = 0;
    for (int i = 0; i < m.partCount; ++i) partTriangles += m.parts[static_cast<size_t>(i)].triangleCount;
    EXPECT_EQ(partTriangles, m.TriangleCount());
    EXPECT_EQ(m.childCount, static_cast<int32_t>(body.children.size()));
    m.DestroyTree();
  }
  GfxReleaseMaterials(0);
}

}  // namespace
