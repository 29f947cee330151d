#include "gfx/meshbuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gfx/litmesh.h"
#include "gfx/material.h"
#include "gfx/rendermesh.h"
#include "gfx/texture.h"
#include "gfx/worldsurface.h"

namespace {

int32_t Fx(float m) { return static_cast<int32_t>(std::lround(m * 65536.0f)); }

uint32_t Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t flag = 0) {
  return r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(flag) << 24);
}

// A wall profile of two points (bottom, top) swept along +y, one metre a ring.
struct Wall {
  WorldSurfaceSet set;
  std::vector<ProfileSegment> segments;
  Material untextured;
  explicit Wall(int segmentCount = 1) {
    WorldSurface s;
    s.rowCount = 2;
    s.repeatRings = 4;
    s.palette = {Colour(200, 0, 0), Colour(0, 200, 0)};
    s.cuts = {32768, 65536};
    s.cells = {0, 1, 1, 0};
    s.material = &untextured;
    set.surfaces.push_back(s);
    for (int i = 0; i < segmentCount; ++i) {
      ProfileSegment seg;
      seg.first = static_cast<uint8_t>(i);
      seg.last = static_cast<uint8_t>(i + 1);
      segments.push_back(seg);
    }
  }
  std::vector<FixedVec3> Ring(int i) const {
    std::vector<FixedVec3> r;
    for (size_t k = 0; k <= segments.size(); ++k) r.push_back({Fx(static_cast<float>(k) * 0.01f), Fx(static_cast<float>(i)), Fx(static_cast<float>(k))});
    return r;
  }
  bool Run(int rings, uint32_t pattern = 1, bool fourColour = false) {
    MeshBuildRun run;
    run.segmentCount = static_cast<int32_t>(segments.size());
    run.segments = segments.data();
    run.surfaces = &set;
    run.fourColour = fourColour;
    run.pointCount = static_cast<int32_t>(segments.size()) + 1;
    const std::vector<FixedVec3> first = Ring(0);
    run.firstRing = first.data();
    run.ringTotal = rings;
    run.patternMode = pattern;
    if (!gMeshBuilder.Run(run)) return false;
    for (int i = 1; i <= rings; ++i) {
      const std::vector<FixedVec3> r = Ring(i);
      gMeshBuilder.ConnectRing(r.data(), nullptr);
    }
    return true;
  }
};

TEST(MeshBuilder, PatternCellsColourTheQuadsAndHolesStayOpen) {
  Wall w;
  ASSERT_TRUE(w.Run(2));
  // Two cuts, three vertices a ring, two triangles a cell.
  EXPECT_EQ(gMeshBuilder.VertexCount(), 9);
  EXPECT_EQ(gMeshBuilder.TriangleCount(), 8);
  EXPECT_EQ(gMeshBuilder.Triangles()[0].colour[0], 200);  // row 0, cut 0: red
  EXPECT_EQ(gMeshBuilder.Triangles()[2].colour[1], 200);  // row 0, cut 1: green
  EXPECT_EQ(gMeshBuilder.Triangles()[4].colour[1], 200);  // row 1, cut 0: green
  w.set.surfaces[0].cells = {255, 1, 1, 300};  // a hole, and an index beyond the palette
  ASSERT_TRUE(w.Run(2));
  EXPECT_EQ(gMeshBuilder.TriangleCount(), 4);

  // The plain mode: two vertices a segment, triangles only on a surface that
  // has a pattern.
  ASSERT_TRUE(w.Run(3, 0));
  EXPECT_EQ(gMeshBuilder.VertexCount(), 8);
  EXPECT_EQ(gMeshBuilder.TriangleCount(), 0);
  w.set.surfaces[0].flags |= kSurfaceHasPattern;
  w.set.surfaces[0].lit[0] = 77;
  ASSERT_TRUE(w.Run(3, 0));
  EXPECT_EQ(gMeshBuilder.TriangleCount(), 6);
  EXPECT_EQ(gMeshBuilder.Triangles()[0].colour[0], 77);
}

TEST(MeshBuilder, FourColourBytesFillAcrossEitherDiagonal) {
  struct Case {
    uint32_t cell;
    int triangles;
    bool diagonalPC;  // the shared edge runs from P_j to C_j+1
  } cases[] = {{0xFF00FF00u, 2, true}, {0x00FF00FFu, 2, false}, {0xFFFFFF00u, 1, true}};
  for (const Case& c : cases) {
    Wall w;
    w.set.surfaces[0].rowCount = 1;
    w.set.surfaces[0].cuts = {65536};
    w.set.surfaces[0].cells = {c.cell};
    ASSERT_TRUE(w.Run(1, 1, true));
    ASSERT_EQ(gMeshBuilder.TriangleCount(), c.triangles);
    // Ring 0 holds vertices 0 (P0) and 1 (P1), ring 1 vertices 2 (C0) and 3 (C1).
    const auto& t = gMeshBuilder.Triangles()[0];
    const bool hasP0 = t.v[0] == 0 || t.v[1] == 0 || t.v[2] == 0;
    const bool hasC1 = t.v[0] == 3 || t.v[1] == 3 || t.v[2] == 3;
    EXPECT_EQ(hasP0 && hasC1, c.diagonalPC);
  }
}

TEST(MeshBuilder, TextureSeamsEmitTheRingTwiceWithEndAndStartV) {
  Wall w;
  NamedTexture tex;
  tex.width = 64;
  Material textured;
  textured.texture = &tex;
  w.set.surfaces[0].material = &textured;
  ASSERT_TRUE(w.Run(8));
  // Rings 0..8 of three vertices, rings 4 emitted twice (8 is the last).
  EXPECT_EQ(gMeshBuilder.VertexCount(), 3 * 10);
  const auto& v = gMeshBuilder.Vertices();
  const float h = 0.5f / 64;
  EXPECT_NEAR(v[0].v, 1 - h, 1e-6);              // the first ring: start only
  EXPECT_NEAR(v[3 * 4].v, h, 1e-6);              // ring 4, ending the repeat
  EXPECT_NEAR(v[3 * 5].v, 1 - h, 1e-6);          // ring 4 again, starting the next
  EXPECT_EQ(v[3 * 4].position.y, v[3 * 5].position.y);
  EXPECT_NEAR(v[3 * 9].v, h, 1e-6);              // the last ring: end only
  // Ring 5 connects to the second emission of ring 4.
  bool seamBridged = false;
  for (const auto& t : gMeshBuilder.Triangles())
    for (int k = 0; k < 3; ++k) seamBridged |= t.v[k] == 3 * 4 && (t.v[(k + 1) % 3] >= 18 || t.v[(k + 2) % 3] >= 18);
  EXPECT_FALSE(seamBridged);
}

TEST(MeshBuilder, LimitsShortEdgesAndSharedBatches) {
  Wall big(65);
  big.set.surfaces[0].rowCount = 0;
  EXPECT_FALSE(big.Run(1));  // more than 64 segments

  // A 4,000-ring wall ends early inside the stores.
  Wall w;
  ASSERT_TRUE(w.Run(4000));
  EXPECT_LE(gMeshBuilder.VertexCount(), MeshBuilder::kMaxVertices);
  EXPECT_LE(gMeshBuilder.TriangleCount(), MeshBuilder::kMaxTriangles);
  EXPECT_LT(gMeshBuilder.RingIndex(), 4000);

  // An edge of 1/512 m on every axis is rejected.
  ASSERT_TRUE(w.Run(0));
  const int32_t a = gMeshBuilder.AddVertex({0, 0, 0}, {}, 0, 0, 0);
  const int32_t b = gMeshBuilder.AddVertex({128, 128, 128}, {}, 0, 0, 0);
  const int32_t c = gMeshBuilder.AddVertex({0, Fx(1), 0}, {}, 0, 0, 0);
  const uint8_t red[4] = {255, 0, 0, 0};
  EXPECT_FALSE(gMeshBuilder.AddTriangle(a, b, c, red, 0));
  const int32_t d = gMeshBuilder.AddVertex({Fx(1), 0, 0}, {}, 0, 0, 0);
  EXPECT_TRUE(gMeshBuilder.AddTriangle(a, d, c, red, 0));
  EXPECT_FALSE(gMeshBuilder.AddTriangle(a, d, 99999, red, 0));

  // Two segments of one material share a batch, with the first's flags.
  Wall two(2);
  two.set.surfaces.push_back(two.set.surfaces[0]);
  two.set.surfaces[0].skyOrEnv = 0;
  two.set.surfaces[1].skyOrEnv = 1;
  two.set.surfaces[1].flags = 8;
  two.segments[1].surface = 1;
  ASSERT_TRUE(two.Run(1));
  ASSERT_EQ(gMeshBuilder.BatchCount(), 1);
  EXPECT_EQ(gMeshBuilder.Batches()[0].skyOrEnv, 0);
  EXPECT_EQ(gMeshBuilder.Batches()[0].flag3, 0);

  // A segment naming a point beyond the ring is skipped.
  Wall skip(2);
  skip.segments[1].last = 9;
  ASSERT_TRUE(skip.Run(1));
  EXPECT_EQ(gMeshBuilder.VertexCount(), 6);
}

TEST(MeshBuilder, LitAndRenderMeshOutputsWithRefinement) {
  Wall w;
  ASSERT_TRUE(w.Run(2));
  const int32_t triangles = gMeshBuilder.TriangleCount();
  LitMeshObject lit;
  const SplitEntry splits[] = {{0, 1}, {0, 7}, {9999, 2}, {1, 2}};
  gMeshBuilder.BuildLitObject(lit, splits, 4, 100);
  ASSERT_EQ(lit.parts.size(), 1u);
  EXPECT_EQ(lit.parts[0].material, &w.untextured);
  // Two valid splits: each triangle becomes three.
  EXPECT_EQ(static_cast<int32_t>(lit.triangles.size()), triangles + 4);
  EXPECT_EQ(lit.parts[0].triangleCount, triangles + 4);
  EXPECT_EQ(static_cast<int32_t>(lit.vertices.size()), gMeshBuilder.VariantCount() + 3);  // one edge shared
  for (const auto& t : lit.triangles)
    for (uint32_t v : t) EXPECT_LT(v, lit.vertices.size());

  // No room for new vertices: the splits are skipped.
  gMeshBuilder.BuildLitObject(lit, splits, 4, 0);
  EXPECT_EQ(static_cast<int32_t>(lit.triangles.size()), triangles);

  RenderMesh mesh;
  gMeshBuilder.FillRenderMesh(mesh);
  EXPECT_EQ(mesh.TriangleCount(), triangles);
  EXPECT_EQ(mesh.VertexCount(), gMeshBuilder.VariantCount());
  EXPECT_EQ(mesh.partCount, 1);
  EXPECT_EQ(mesh.vertices[0].colour->red, 200);
}

}  // namespace
