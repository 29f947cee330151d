// The octagon tables, and the disc and triangle drawn on a headless device.
#include "gfx/primitives.h"

#include "gfx_device_fixture.h"

namespace {

TEST(Octagon, TablesHoldTheEightAnglesAndTheEllipseNormals) {
  InitOctagonTables();
  // (i + 1) pi / 4: a quarter turn at 1, a half turn at 3, a full turn at 7.
  EXPECT_EQ(gOctagon.sine[1], 65536);
  EXPECT_EQ(gOctagon.cosine[3], -65536);
  EXPECT_EQ(gOctagon.cosine[7], 65536);
  EXPECT_NEAR(gOctagon.sine[0], 46341, 1);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const double n = std::hypot(static_cast<double>(gOctagon.ellipseFirst[i]), gOctagon.ellipseSecond[i]);
    EXPECT_NEAR(n, 65536.0, 2.0);  // unit normals
  }
  EXPECT_EQ(gOctagon.ellipseFirst[1], 65536);  // at a quarter turn the normal is the first axis
  EXPECT_EQ(gOctagon.ellipseSecond[3], -65536);
}

using PrimitivesTest = GfxDeviceTest;

TEST_F(PrimitivesTest, DiscFacesTheEyeEvenStraightAhead) {
  InitOctagonTables();
  GfxSetProjection(2.0f, 1.0f, 100.0f);
  GfxSetViewMatrix(nullptr);
  GfxSetWorldIdentity();
  // Straight ahead and to the side: both are eight triangles that cover
  // their centre.
  for (const FixedVec3 centre : {FixedVec3{0, 0, 5 * 65536}, FixedVec3{2 * 65536, 0, 5 * 65536}}) {
    SCOPED_TRACE(centre.x);
    GfxClear(0, 3);
    GfxBegin3D(nullptr);
    const int32_t before = gBatch3D.triangleCount;
    DrawDisc(centre, 65536, 0xFF00FF00u);
    EXPECT_EQ(gBatch3D.triangleCount - before, 8);
    GfxFlush3D();
    auto px = Frame();
    const int cx = static_cast<int>(kW / 2 + (centre.x / 65536.0f) / 5.0f * (kW / 2));
    ExpectNear(At(px, cx, kH / 2), {0, 255, 0}, "disc centre");
    ExpectNear(At(px, 1, 1), {0, 0, 0}, "corner");
  }
}

TEST_F(PrimitivesTest, TriangleIsAddedInReverseOrder) {
  GfxSetProjection(2.0f, 1.0f, 100.0f);
  GfxSetViewMatrix(nullptr);
  GfxSetWorldIdentity();
  GfxClear(0, 3);
  GfxBegin3D(nullptr);
  // Clockwise as seen: drawn only because it is added as c, b, a.
  DrawTriangle3({-3 * 65536, -3 * 65536, 5 * 65536}, {0, 3 * 65536, 5 * 65536}, {3 * 65536, -3 * 65536, 5 * 65536},
                0xFFFF0000u);
  GfxFlush3D();
  auto px = Frame();
  ExpectNear(At(px, kW / 2, kH / 2), {255, 0, 0}, "triangle");
}

}  // namespace
