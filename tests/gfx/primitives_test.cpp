// The octagon tables, and the disc and triangle drawn on a headless device.
#include "gfx/primitives.h"

#include <cmath>

#include "gfx/view.h"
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

namespace {

// Tubes through the batch: quads of 4 or 8 sides; a flattened tube whose
// wide axis cannot be laid along y draws nothing.
TEST_F(PrimitivesTest, LitTubesHaveTheirSidesAndFlattenedOnesNeedAWideAxis) {
  InitOctagonTables();
  GfxSetProjection(2.0f, 1.0f, 100.0f);
  GfxSetViewMatrix(nullptr);
  GfxSetWorldIdentity();
  FixedFrame frame{};
  FixedMat3::SetDiagonal(frame.m, {65536, 65536, 65536});
  frame.t = {0, 0, 5 * 65536};
  const FixedVec3 left{-65536, 0, 0}, right{65536, 0, 0}, ahead{0, 65536, 0};
  const struct {
    FixedVec3 to;
    int flattened, eight;
    int32_t vertices, triangles;
  } cases[] = {
      {right, 0, 1, 16, 16},
      {right, 0, 0, 8, 8},
      {right, 1, 1, 16, 16},
      {ahead, 1, 1, 0, 0},  // along y the wide axis has no y extent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to.y + c.flattened * 2 + c.eight * 4);
    GfxBegin3D(nullptr);
    const int32_t v0 = gBatch3D.vertexCount, t0 = gBatch3D.triangleCount;
    DrawLitCylinder(frame, c.to.y ? FixedVec3{0, 0, 0} : left, c.to, 0.1f, c.flattened, c.eight);
    EXPECT_EQ(gBatch3D.vertexCount - v0, c.vertices);
    EXPECT_EQ(gBatch3D.triangleCount - t0, c.triangles);
    GfxFlush3D();
  }
  // The tube lit by the view's highlight shows where it stands.
  gCurrentView->specular = 1;
  gCurrentView->sunHalfVec = {0, 0, -65536};
  gCurrentView->upHalfVec = {0, 0, -65536};
  for (int i = 0; i < 3; ++i) gCurrentView->sunLight[i] = 255;
  GfxClear(0, 3);
  GfxBegin3D(nullptr);
  DrawLitCylinder(frame, left, right, 0.3f, 0, 1);
  GfxFlush3D();
  gCurrentView->specular = 0;
  auto px = Frame();
  EXPECT_GT(At(px, kW / 2, kH / 2).r, 20);
  EXPECT_EQ(At(px, kW / 2, 2).r, 0);
}

// The force arrow: x in front of the eye to the right, and mirrored to the
// left for a negative force, both facing the eye with culling on.
TEST_F(PrimitivesTest, ForceArrowPointsAlongEachSignOfItsComponents) {
  GfxSetProjection(2.0f, 0.25f, 100.0f);
  GfxSetWorldIdentity();
  gCurrentView = &gMainView;
  gMainView.position = {0, 0, 0};
  FixedMat3::SetDiagonal(gCameraFrame.m, {65536, 65536, 65536});
  gCameraFrame.t = {0, 0, 0};
  gViewMatrix = Mat4::Identity();
  FixedFrame frame{};
  FixedMat3::SetDiagonal(frame.m, {65536, 65536, 65536});
  // Both signs keep one winding: one cull mode shows both.
  GfxSetRenderState(plat::RS_CULLMODE, plat::kCullCw);
  for (const float f : {500.0f, -500.0f}) {
    SCOPED_TRACE(f);
    GfxClear(0, 3);
    // 500 N over a divisor of 1000: 0.5 m along x, from 1 m ahead (32
    // pixels a metre there).
    DrawForceVector(frame, {0, 0, 65536}, {f, 0, 0}, 1000.0f, 0x0000FF00u, 0x00FF0000u);
    auto px = Frame();
    const int side = f > 0 ? kW / 2 + 14 : kW / 2 - 15;
    ExpectNear(At(px, side, kH / 2), {0, 255, 0}, "arrow");
    ExpectNear(At(px, kW - 1 - side, kH / 2), {0, 0, 0}, "other side");
  }
  GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
  // A zero divisor draws nothing.
  GfxClear(0, 3);
  DrawForceVector(frame, {0, 0, 65536}, {500, 0, 0}, 0.0f, 0x0000FF00u, 0x00FF0000u);
  ExpectNear(At(Frame(), kW / 2 + 14, kH / 2), {0, 0, 0}, "zero divisor");
}

}  // namespace
