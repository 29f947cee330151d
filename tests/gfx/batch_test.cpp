// The draw batches on a headless device: frames read back against what the
// drawing must give (within 2 per channel), and the batch bookkeeping.
#include <cmath>
#include <cstring>

#include "gfx_device_fixture.h"

namespace {

// Pixels to 2-D batch units (x and y from -1 to 1 over the target).
float Ux(float px) { return -1.0f + 2.0f * px / GfxDeviceTest::kW; }
float Uy(float py) { return -1.0f + 2.0f * py / GfxDeviceTest::kH; }

void Rect2D(float x0, float y0, float x1, float y1, uint32_t colour) {
  const uint16_t a = GfxVertex2D(Ux(x0), Uy(y0), 0, 0, colour);
  const uint16_t b = GfxVertex2D(Ux(x1), Uy(y0), 1, 0, colour);
  const uint16_t c = GfxVertex2D(Ux(x1), Uy(y1), 1, 1, colour);
  const uint16_t d = GfxVertex2D(Ux(x0), Uy(y1), 0, 1, colour);
  GfxQuad(a, b, c, d);
}

using BatchTest = GfxDeviceTest;

TEST_F(BatchTest, QuadsOpaqueBlendedAndAdditive) {
  GfxClear(0xFF0000FFu, 3);  // blue
  GfxSetBlendMode(0, 1, 1, 0);
  GfxBegin2D(nullptr);
  Rect2D(0, 0, 16, 16, 0x40FF0000u);  // blending off: opaque red whatever its alpha
  GfxFlush2D();
  GfxSetBlendMode(1, 1, 1, 0);
  GfxBegin2D(nullptr);
  Rect2D(16, 0, 32, 16, 0x40FFFFFFu);  // white at 64 / 255 over blue
  Rect2D(0, 8, 8, 16, 0x80008000u);    // dark green at half over the red quad
  GfxFlush2D();
  GfxSetBlendMode(2, 1, 1, 0);
  GfxBegin2D(nullptr);
  Rect2D(32, 0, 48, 16, 0x80FF0000u);  // additive: red at half onto blue
  GfxFlush2D();
  GfxSetBlendMode(0, 1, 1, 1);
  auto px = Frame();
  ExpectNear(At(px, 4, 4), {255, 0, 0}, "opaque");
  ExpectNear(At(px, 20, 4), {64, 64, 255}, "alpha blended over blue");
  ExpectNear(At(px, 4, 12), {127, 64, 0}, "alpha blended over red");
  ExpectNear(At(px, 40, 4), {128, 0, 255}, "additive");
  ExpectNear(At(px, 4, 20), {0, 0, 255}, "untouched");
  // Edges fall on whole pixels: the quad covers 0..15 and nothing beyond.
  ExpectNear(At(px, 7, 15), {127, 64, 0}, "last pixel inside");
  ExpectNear(At(px, 8, 15), {255, 0, 0}, "first pixel right of it");
  ExpectNear(At(px, 7, 16), {0, 0, 255}, "first pixel below");
}

TEST_F(BatchTest, TriangleThroughWorldViewProjectionWithFog) {
  gHazeEnabled = 1;
  GfxSetFogEnabled(1);
  GfxSetFog(0xFFFF0000u, 0.0f, 20.0f);
  GfxSetProjection(2.0f, 1.0f, 100.0f);
  plat::Matrix view = plat::Matrix::Identity();
  view.m[3][2] = 5.0f;  // the camera 5 m behind the origin
  GfxSetViewMatrix(&view);
  GfxSetWorldIdentity();
  GfxBegin3D(nullptr);  // with haze: fog in the fog colour
  const uint16_t a = GfxVertex3D(-5, 5, 5, 0, 0, 0xFF00FF00u);
  const uint16_t b = GfxVertex3D(5, 5, 5, 0, 0, 0xFF00FF00u);
  const uint16_t c = GfxVertex3D(0, -5, 5, 0, 0, 0xFF00FF00u);
  GfxTriangle(a, b, c);
  GfxFlush3D();
  auto px = Frame();
  // Eye depth 10 of 0..20: half fog, half green.
  ExpectNear(At(px, 32, 24), {128, 128, 0}, "fogged triangle");
  ExpectNear(At(px, 32, 4), {0, 0, 0}, "above the triangle");
  ExpectNear(At(px, 2, 24), {0, 0, 0}, "left of it");
  GfxSetViewMatrix(nullptr);
  GfxSetFogEnabled(0);
  gHazeEnabled = 0;
}

TEST_F(BatchTest, TwoQuadsAreOneDrawOfEightVerticesAndFourTriangles) {
  GfxBegin2D(nullptr);
  const uint64_t draws = gD3DDevice->stats().draws;
  Rect2D(0, 0, 4, 4, 0xFFFFFFFFu);
  Rect2D(4, 4, 8, 8, 0xFFFFFFFFu);
  EXPECT_EQ(gBatch2D.vertexCount, 8);
  EXPECT_EQ(gBatch2D.triangleCount, 4);
  uint8_t* idx = nullptr;
  ASSERT_EQ(gBatch2D.indexBuffer->buffer->Lock(0, 24, &idx, plat::kLockReadOnly), plat::kOk);
  const uint16_t want[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
  EXPECT_EQ(std::memcmp(idx, want, sizeof want), 0);
  gBatch2D.indexBuffer->buffer->Unlock();
  GfxFlush2D();
  EXPECT_EQ(gD3DDevice->stats().draws, draws + 1);
  EXPECT_EQ(gCurrentBatch, nullptr);
  // After a flush a triangle has no batch to go to.
  GfxTriangle(0, 1, 2);
  EXPECT_EQ(gBatch2D.triangleCount, 0);
  EXPECT_EQ(gBatch3D.triangleCount, 0);
}

TEST_F(BatchTest, SelectingTheOtherBatchDrawsItButAnotherMaterialDoesNot) {
  GfxBegin2D(nullptr);
  Rect2D(0, 0, 4, 4, 0xFFFFFFFFu);
  const uint64_t draws = gD3DDevice->stats().draws;
  Material other;
  other.brighten = 1;
  GfxBegin2D(&other);  // same batch, new material: drawn later with it
  EXPECT_EQ(gD3DDevice->stats().draws, draws);
  EXPECT_EQ(gBatch2D.triangleCount, 2);
  GfxBegin3D(nullptr);  // the 2-D triangles go first
  EXPECT_EQ(gD3DDevice->stats().draws, draws + 1);
  EXPECT_EQ(gBatch2D.triangleCount, 0);
  EXPECT_EQ(gCurrentBatch, &gBatch3D);
  GfxFlushBatches();
}

TEST_F(BatchTest, TheVertexAtIndex8192ComesFromTheSecondLock) {
  GfxBegin2D(nullptr);
  for (int i = 0; i < 8192; ++i) ASSERT_EQ(GfxVertex2DPixels(0, 0, 0, 0, 0), i);
  EXPECT_EQ(gBatch2D.vertexLimit, 16384);
  EXPECT_EQ(GfxVertex2DPixels(7.0f, 9.0f, 0, 0, 0x12345678u), 8192);
  // The relocked range starts at vertex 8192: the vertex lies there.
  GfxFlush2D();
  uint8_t* p = nullptr;
  ASSERT_EQ(gBatch2D.vertexBuffer->buffer->Lock(8192 * 28, 28, &p, plat::kLockReadOnly), plat::kOk);
  float xy[2];
  uint32_t colour;
  std::memcpy(xy, p, 8);
  std::memcpy(&colour, p + 16, 4);
  EXPECT_EQ(xy[0], 7.0f);
  EXPECT_EQ(xy[1], 9.0f);
  EXPECT_EQ(colour, 0x12345678u);
  gBatch2D.vertexBuffer->buffer->Unlock();
}

// More vertices and indices than the buffers hold, with a quad across the
// point where the vertex buffer runs full: every quad is drawn, nothing is
// written past a buffer (the sanitizers watch).
TEST_F(BatchTest, AFullBatchIsDrawnAndGoesOnWithoutLosingQuads) {
  constexpr int kQuads = 4100;
  auto colourOf = [](int i) {
    return 0xFF000000u | static_cast<uint32_t>(i & 0xFF) << 16 | static_cast<uint32_t>((i >> 8) * 16) << 8 | 200u;
  };
  GfxBegin2D(nullptr);
  GfxVertex2DPixels(0, 0, 0, 0, 0);  // one stray vertex shifts the quads across the boundary
  const uint64_t draws = gD3DDevice->stats().draws;
  for (int i = 0; i < kQuads; ++i) {
    const float x = static_cast<float>(i % kW), y = static_cast<float>((i / kW) % kH);
    const uint32_t c = colourOf(i);
    const uint16_t a = GfxVertex2DPixels(x, y, 0, 0, c);
    const uint16_t b = GfxVertex2DPixels(x + 1, y, 0, 0, c);
    const uint16_t cc = GfxVertex2DPixels(x + 1, y + 1, 0, 0, c);
    const uint16_t d = GfxVertex2DPixels(x, y + 1, 0, 0, c);
    GfxQuad(a, b, cc, d);
  }
  GfxFlush2D();
  EXPECT_GE(gD3DDevice->stats().draws, draws + 3);
  auto px = Frame();
  for (int p = 0; p < kW * kH; ++p) {
    const int last = p + kW * kH < kQuads ? p + kW * kH : p;
    const uint32_t c = colourOf(last);
    const Rgb want{static_cast<int>((c >> 16) & 255), static_cast<int>((c >> 8) & 255), 200};
    const Rgb got = At(px, p % kW, p / kW);
    ASSERT_TRUE(std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2)
        << "pixel " << p << " (quad " << last << ")";
  }
}

TEST_F(BatchTest, TheTwoDTransformSpansTheTarget) {
  const int w = gScreenWidth, h = gScreenHeight;
  gScreenWidth = 800;
  gScreenHeight = 600;
  GfxSet2DTransform(0, 0, 0, 1, 1);
  const Transform2D t = g2DTransform;
  EXPECT_FLOAT_EQ((-1 + t.offsetX) * t.scaleX, 0.0f);
  EXPECT_FLOAT_EQ((-1 + t.offsetY) * t.scaleY, 0.0f);
  EXPECT_FLOAT_EQ((1 + t.offsetX) * t.scaleX, 800.0f);
  EXPECT_FLOAT_EQ((1 + t.offsetY) * t.scaleY, 600.0f);
  GfxSet2DTransform(1, 0, 0, 1, 1);  // triple screen: -3..3 across, -1..1 the middle third
  EXPECT_FLOAT_EQ((-3 + g2DTransform.offsetX) * g2DTransform.scaleX, 0.0f);
  EXPECT_FLOAT_EQ((3 + g2DTransform.offsetX) * g2DTransform.scaleX, 800.0f);
  EXPECT_NEAR((-1 + g2DTransform.offsetX) * g2DTransform.scaleX, 800.0f / 3, 1e-3);
  gScreenWidth = w;
  gScreenHeight = h;
  GfxSet2DTransform(0, 0, 0, 1, 1);
}

TEST(VertexFormats, CodesAndStrides) {
  EXPECT_EQ(GfxFormatFvf(12), 0x144u);
  EXPECT_EQ(GfxFormatStride(12), 28u);
  EXPECT_EQ(GfxFormatFvf(9), 0x142u);
  EXPECT_EQ(GfxFormatStride(9), 24u);
  EXPECT_EQ(GfxFormatStride(10), 28u);
  for (int id = 0; id < 14; ++id) EXPECT_EQ(GfxFormatStride(id), plat::FvfStride(GfxFormatFvf(id))) << id;
  EXPECT_EQ(GfxFormatFvf(14), 0u);
  EXPECT_EQ(GfxFormatStride(-1), 0u);
}

}  // namespace
