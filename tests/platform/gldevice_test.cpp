// The graphics device on GL, headless (SDL_VIDEODRIVER=offscreen): frames
// are read back and compared with what the device's conventions say they
// must hold, within 2 per channel.
#include "platform/gldevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace {

using namespace plat;

// The 4:3 shape matches the aspect ratio used for the projection below, and the pixel positions
// sampled in the tests are worked out for this size.
constexpr uint32_t kW = 64, kH = 48;

// Signed ints, so expected values can be computed as sums and differences before they are clamped.
struct Rgb {
  int r, g, b;
};

// Field order and sizes must match the vertex format flags in DrawRect, because the device reads
// these 28 bytes as raw memory.
struct TlVertex {  // pre-transformed, diffuse, one texture set
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// 16 bytes with the colour at offset 12; the vertex program test declares the same layout by hand.
struct LVertex {  // position, diffuse
  float x, y, z;
  uint32_t colour;
};

// One device and one hidden window serve the whole suite, since creating them is slow work that
// needs no repeating. Isolation between tests comes from SetUp, which resets the device; a test
// must still unbind and release what it creates.
class GlDeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The final 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string err;
    d3d_ = Direct3D::Create(&err);
    ASSERT_NE(d3d_, nullptr) << err;
    window_ = OpenWindow("gldevice test", 0, 0, kW, kH, kWindowOpenGl | kWindowHidden, &err);
    ASSERT_NE(window_, nullptr) << err;
    PresentParams pp = Params();
    ASSERT_EQ(d3d_->CreateDevice(0, SdlWindow(window_), kCreateMixedVertexProcessing, &pp, &device_), kOk);
  }
  static void TearDownTestSuite() {
    // The device goes before the Direct3D object that created it.
    if (device_) device_->Release();
    device_ = nullptr;
    // The window stays to the end of the process: closing the last GL window
    // unloads the GL driver, whose own memory would then read as leaked.
    if (d3d_) d3d_->Release();
    d3d_ = nullptr;
  }
  static PresentParams Params(uint32_t w = kW, uint32_t h = kH) {
    PresentParams pp;
    pp.backBufferWidth = w;
    pp.backBufferHeight = h;
    pp.backBufferFormat = kFmtX8R8G8B8;
    pp.windowed = 1;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = kFmtD24X8;
    return pp;
  }
  void SetUp() override {
    // The pointer stays null if the suite's setup stopped early; failing here keeps the test body
    // from running on it.
    ASSERT_NE(device_, nullptr);
    PresentParams pp = Params();
    // This also brings back the 64 x 48 back buffer after a test that leaves the device at another
    // size.
    ASSERT_EQ(device_->Reset(&pp), kOk);  // every state back to its default
    // Direct3D starts with lighting on, which would replace the vertex colours of these vertices
    // without normals. Culling is turned off so that winding matters only where a test asks for
    // it.
    dev().SetRenderState(RS_LIGHTING, 0);
    dev().SetRenderState(RS_CULLMODE, kCullNone);
  }
  Device& dev() { return *device_; }

  // Copies the back buffer as tightly packed RGBA rows, top row first, without presenting.
  // GetBackBuffer hands out a reference, which is given back before returning.
  std::vector<uint8_t> Frame() {
    DeviceSurface* bb = nullptr;
    EXPECT_EQ(dev().GetBackBuffer(0, &bb), kOk);
    std::vector<uint8_t> px;
    EXPECT_EQ(bb->ReadPixelsRgba(&px), kOk);
    bb->Release();
    return px;
  }
  // Picks one pixel out of a Frame() copy: at width 64, (10, 5) starts at byte (5 * 64 + 10) * 4 =
  // 1320. There is no range check, so w must be the width the frame was read at and the point must
  // lie inside it.
  static Rgb At(const std::vector<uint8_t>& px, int x, int y, int w = kW) {
    const uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2]};
  }
  static void ExpectNear(Rgb got, Rgb want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
  }
  // A filled rectangle of pre-transformed vertices (pixels).
  void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0, float v0 = 0, float u1 = 1,
                float v1 = 1) {
    // Two triangles sharing a diagonal, at depth 0.5 and with rhw 1, so the coordinates are used
    // as pixels with no perspective. Since the depth is the same on each call, a later rectangle
    // replaces an earlier one under the default less-or-equal depth test.
    TlVertex v[6] = {{x0, y0, 0.5f, 1, colour, u0, v0}, {x1, y0, 0.5f, 1, colour, u1, v0},
                     {x1, y1, 0.5f, 1, colour, u1, v1}, {x1, y1, 0.5f, 1, colour, u1, v1},
                     {x0, y1, 0.5f, 1, colour, u0, v1}, {x0, y0, 0.5f, 1, colour, u0, v0}};
    // The same call takes either a vertex format code, as here, or the handle of a vertex program.
    ASSERT_EQ(dev().SetVertexShader(kFvfXyzRhw | kFvfDiffuse | kFvfTex1), kOk);
    ASSERT_EQ(dev().DrawPrimitiveUP(kPtTriangleList, 2, v, sizeof(TlVertex)), kOk);
  }
  // A texture of one colour (ARGB).
  DeviceTexture* SolidTexture(uint32_t argb, uint32_t size = 4) {
    // The caller owns the returned texture, and should unbind it from its stage before releasing
    // it.
    DeviceTexture* t = nullptr;
    EXPECT_EQ(dev().CreateTexture(size, size, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kOk);
    LockedRect lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
    // Rows are stepped by the pitch the lock reports, which need not equal size * 4. Copying the
    // ARGB word on a little-endian machine puts the bytes down as B, G, R, A.
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &argb, 4);
    EXPECT_EQ(t->UnlockRect(0), kOk);
    return t;
  }

  // Static, because gtest builds a new fixture object for each test while the device has to
  // outlast them.
  static Direct3D* d3d_;
  static Window* window_;
  static Device* device_;
};

Direct3D* GlDeviceTest::d3d_ = nullptr;
Window* GlDeviceTest::window_ = nullptr;
Device* GlDeviceTest::device_ = nullptr;

// Left-handed projection for row vectors: w takes the view z, and depth runs from 0 at zn to 1 at
// zf. With zn = 1 and zf = 100, a point at z = 10 gets (10 - 1) * 100 / 99 / 10, about 0.91.
Matrix PerspectiveLH(float fovY, float aspect, float zn, float zf) {
  Matrix m{};
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

// Render states are 32-bit words, so a float state is passed as its bit pattern, not converted to
// an integer: 20.0f goes in as 0x41A00000. memcpy does this without breaking the aliasing rules.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

TEST_F(GlDeviceTest, ClearFillsTheTargetAndOnlyTheViewport) {
  ASSERT_EQ(dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF336699u, 1.0f, 0), kOk);
  auto px = Frame();
  for (int y = 0; y < static_cast<int>(kH); y += 7)
    for (int x = 0; x < static_cast<int>(kW); x += 5) ExpectNear(At(px, x, y), {0x33, 0x66, 0x99}, "clear");

  // Covers columns 8 to 23 and rows 4 to 15, so the samples below sit on the corner pixels and
  // just outside them. A clear without rectangles still stops at the viewport.
  Viewport vp{8, 4, 16, 12, 0, 1};
  ASSERT_EQ(dev().SetViewport(vp), kOk);
  ASSERT_EQ(dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFFFF0000u, 1.0f, 0), kOk);
  px = Frame();
  ExpectNear(At(px, 8, 4), {255, 0, 0}, "viewport corner");
  ExpectNear(At(px, 23, 15), {255, 0, 0}, "viewport far corner");
  ExpectNear(At(px, 7, 4), {0x33, 0x66, 0x99}, "left of viewport");
  ExpectNear(At(px, 24, 15), {0x33, 0x66, 0x99}, "right of viewport");
  ExpectNear(At(px, 8, 16), {0x33, 0x66, 0x99}, "below viewport");
  // 60 + 16 = 76 passes the width of 64, and 40 + 16 = 56 the height of 48; such a viewport is
  // refused, not clipped.
  Viewport bad{60, 40, 16, 16, 0, 1};
  EXPECT_EQ(dev().SetViewport(bad), kErrInvalidCall);
}

TEST_F(GlDeviceTest, PretransformedVerticesUsePixelCentresOnWholeCoordinates) {
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  DrawRect(10, 5, 30, 20, 0xFF00FF00u);
  auto px = Frame();
  for (int y = 0; y < static_cast<int>(kH); ++y)
    for (int x = 0; x < static_cast<int>(kW); ++x) {
      // The left and top edges belong to the rectangle, the right and bottom ones do not: 10 to 30
      // fills pixels 10 to 29. Neighbouring rectangles therefore meet without a gap or a doubled
      // column.
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
      ASSERT_EQ(At(px, x, y).g, inside ? 255 : 0) << x << "," << y;
    }

  // Texels map onto pixels exactly when the quad starts half a pixel up and
  // left, even with bilinear filtering.
  DeviceTexture* t = nullptr;
  ASSERT_EQ(dev().CreateTexture(4, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), kOk);
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Red follows the column and green the row, so each of the 16 texels differs and a shift or
      // flip on either axis would show.
      const uint32_t c = 0xFF000000u | static_cast<uint32_t>(x * 80) << 16 | static_cast<uint32_t>(y * 80) << 8;
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  ASSERT_EQ(t->UnlockRect(0), kOk);
  dev().SetTexture(0, t);
  // Linear filtering makes a wrong offset visible: half a texel off, the sample between columns 0
  // and 1 would read 40 instead of 0 or 80.
  dev().SetTextureStageState(0, TSS_MINFILTER, kTexfLinear);
  dev().SetTextureStageState(0, TSS_MAGFILTER, kTexfLinear);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg1);
  // Pixel 0 has its centre at 0, which is 0.5 of the 4 pixels into the quad, so u = 0.125, the
  // middle of texel 0.
  DrawRect(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFFFFFFu);
  px = Frame();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ExpectNear(At(px, x, y), {x * 80, y * 80, 0}, "texel");
  dev().SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GlDeviceTest, TransformedTriangleWithLinearVertexFogAndDepth) {
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  // A 90 degree field of view scales y by 1 and x by 0.75. The corner (5, 5, 10) lands at (0.375,
  // 0.5), which is pixel (44, 12), and the apex at row 36. The samples at rows 14, 24 and 44 are
  // chosen from that.
  dev().SetTransform(kTsProjection, PerspectiveLH(1.5707964f, 64.0f / 48.0f, 1.0f, 100.0f));
  dev().SetRenderState(RS_FOGENABLE, 1);
  dev().SetRenderState(RS_FOGVERTEXMODE, kFogLinear);
  dev().SetRenderState(RS_FOGCOLOR, 0x00FF0000u);
  dev().SetRenderState(RS_FOGSTART, Bits(0.0f));
  dev().SetRenderState(RS_FOGEND, Bits(20.0f));
  // These vertices carry no texture coordinates, so stage 0 passes the diffuse colour through.
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  dev().SetTextureStageState(0, TSS_COLORARG2, kTaDiffuse);
  dev().SetRenderState(RS_CULLMODE, kCullCcw);
  dev().SetVertexShader(kFvfXyz | kFvfDiffuse);
  // Clockwise on screen (left-handed, y up): kept with counter-clockwise culling.
  LVertex tri[3] = {{-5, 5, 10, 0xFF00FF00u}, {5, 5, 10, 0xFF00FF00u}, {0, -5, 10, 0xFF00FF00u}};
  ASSERT_EQ(dev().DrawPrimitiveUP(kPtTriangleList, 1, tri, sizeof(LVertex)), kOk);
  auto px = Frame();
  // Fog factor (20 - 10) / 20 = 0.5 between green and the red fog.
  ExpectNear(At(px, 32, 24), {128, 128, 0}, "fogged centre");
  ExpectNear(At(px, 2, 45), {0, 0, 0}, "outside");
  // Top of the picture is +y: the wide edge is at the top.
  ExpectNear(At(px, 32, 14), {128, 128, 0}, "upper part");
  ExpectNear(At(px, 32, 44), {0, 0, 0}, "below the apex");

  // The same triangle wound the other way is culled; one behind fails the depth test.
  dev().SetRenderState(RS_FOGENABLE, 0);
  // Lies at the same depth as the first triangle and so would pass the depth test; if culling
  // failed, the centre would turn blue.
  LVertex back[3] = {{-5, 5, 10, 0xFF0000FFu}, {0, -5, 10, 0xFF0000FFu}, {5, 5, 10, 0xFF0000FFu}};
  ASSERT_EQ(dev().DrawPrimitiveUP(kPtTriangleList, 1, back, sizeof(LVertex)), kOk);
  // At z = 15 this one spans rows 8 to 40, wider than the front triangle's 12 to 36. Row 10
  // therefore shows it alone, while at the centre the nearer triangle must win.
  LVertex behind[3] = {{-10, 10, 15, 0xFFFFFFFFu}, {10, 10, 15, 0xFFFFFFFFu}, {0, -10, 15, 0xFFFFFFFFu}};
  ASSERT_EQ(dev().DrawPrimitiveUP(kPtTriangleList, 1, behind, sizeof(LVertex)), kOk);
  px = Frame();
  ExpectNear(At(px, 32, 24), {128, 128, 0}, "still the fogged front triangle");
  EXPECT_GT(At(px, 32, 10).r, 200);  // the bigger one behind shows above it
}

TEST_F(GlDeviceTest, TwoTextureStagesCombineAsTheirOperationsSay) {
  // The green of 128 makes stage 0 change its texture colour: 100 * 128 / 255 is about 50, while
  // red and blue pass unchanged.
  const uint32_t diffuse = 0xFFFF80FFu;            // (255, 128, 255)
  DeviceTexture* a = SolidTexture(0xFFC86432u);    // (200, 100, 50), alpha 255
  DeviceTexture* b = SolidTexture(0x8040FF40u);    // (64, 255, 64), alpha 128
  // Stage results saturate, so the expected values are clamped the same way: 50 + 255 gives 255
  // and 50 - 255 gives 0.
  auto c = [](int v) { return std::min(255, std::max(0, v)); };
  // Stage 0 is texture a x diffuse = (200, 50, 50); stage 1 varies.
  const Rgb s0{200, 50, 50};
  // For stage 1, "current" is stage 0's result (200, 50, 50) and "texture" is b. In the alpha
  // blend, b's alpha of 128 weighs the texture and 127 the current colour: red is (64 * 128 + 200
  // * 127) / 255 = 131. Add signed subtracts 128 from the sum, so red is 200 + 64 - 128 = 136.
  struct Case {
    uint32_t op, arg1, arg2;
    Rgb want;
  } cases[] = {
      {kTopModulate, kTaTexture, kTaCurrent, {c(200 * 64 / 255), c(50 * 255 / 255), c(50 * 64 / 255)}},
      {kTopAdd, kTaTexture, kTaCurrent, {c(200 + 64), c(50 + 255), c(50 + 64)}},
      {kTopSubtract, kTaCurrent, kTaTexture, {c(200 - 64), c(50 - 255), c(50 - 64)}},
      {kTopModulate2x, kTaTexture, kTaCurrent, {c(2 * 200 * 64 / 255), 100, c(2 * 50 * 64 / 255)}},
      {kTopBlendTextureAlpha, kTaTexture, kTaCurrent,
       {(64 * 128 + 200 * 127) / 255, (255 * 128 + 50 * 127) / 255, (64 * 128 + 50 * 127) / 255}},
      {kTopSelectArg1, kTaTexture | kTaComplement, kTaCurrent, {255 - 64, 0, 255 - 64}},
      {kTopSelectArg1, kTaTexture | kTaAlphaReplicate, kTaCurrent, {128, 128, 128}},
      {kTopAddSigned, kTaTexture, kTaCurrent, {c(200 + 64 - 128), c(50 + 255 - 128), c(50 + 64 - 128)}},
  };
  dev().SetTexture(0, a);
  dev().SetTexture(1, b);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopModulate);
  dev().SetTextureStageState(0, TSS_COLORARG1, kTaTexture);
  dev().SetTextureStageState(0, TSS_COLORARG2, kTaDiffuse);
  // Alpha passes through stage 1 unchanged, which leaves the colour operation as the one thing
  // that varies.
  dev().SetTextureStageState(1, TSS_ALPHAOP, kTopSelectArg1);
  dev().SetTextureStageState(1, TSS_ALPHAARG1, kTaCurrent);
  for (const Case& k : cases) {
    dev().SetTextureStageState(1, TSS_COLOROP, k.op);
    dev().SetTextureStageState(1, TSS_COLORARG1, k.arg1);
    dev().SetTextureStageState(1, TSS_COLORARG2, k.arg2);
    dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
    DrawRect(0, 0, 16, 16, diffuse);
    ExpectNear(At(Frame(), 8, 8), k.want, ("stage 1 operation " + std::to_string(k.op)).c_str());
  }
  // Stage 1 switched off: stage 0's result alone.
  dev().SetTextureStageState(1, TSS_COLOROP, kTopDisable);
  // Nothing is cleared since the last case; the new rectangle wins because equal depth passes.
  DrawRect(0, 0, 16, 16, diffuse);
  ExpectNear(At(Frame(), 8, 8), s0, "stage 0 only");
  // A stage without a texture reads white.
  dev().SetTexture(0, nullptr);
  // White times the diffuse colour leaves the diffuse colour itself.
  DrawRect(0, 0, 16, 16, diffuse);
  ExpectNear(At(Frame(), 8, 8), {255, 128, 255}, "no texture");
  dev().SetTexture(1, nullptr);
  a->Release();
  b->Release();
}

TEST_F(GlDeviceTest, AlphaTestAndBlending) {
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF0000FFu, 1.0f, 0);  // blue
  // Argument 2 defaults to the current colour, which at stage 0 means the vertex's diffuse. With
  // the alpha taken from there too, the top byte of each rectangle's colour is the alpha that is
  // tested and blended.
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  dev().SetTextureStageState(0, TSS_ALPHAOP, kTopSelectArg2);
  dev().SetTextureStageState(0, TSS_ALPHAARG2, kTaDiffuse);
  dev().SetRenderState(RS_ALPHABLENDENABLE, 1);
  dev().SetRenderState(RS_SRCBLEND, kBlendSrcAlpha);
  dev().SetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
  // Red becomes 255 * 64 / 255 = 64 and the blue below keeps 255 * 191 / 255 = 191.
  DrawRect(0, 0, 8, 8, 0x40FF0000u);  // red at 64 / 255 over blue
  dev().SetRenderState(RS_ALPHATESTENABLE, 1);
  dev().SetRenderState(RS_ALPHAREF, 0x80);
  dev().SetRenderState(RS_ALPHAFUNC, kCmpGreaterEqual);
  // Alpha 0x7F is 127, one short of the reference 128, so the blue background must survive
  // untouched.
  DrawRect(8, 0, 16, 8, 0x7FFF0000u);  // below the reference: nothing
  DrawRect(16, 0, 24, 8, 0x80FF0000u);  // at the reference: drawn
  auto px = Frame();
  ExpectNear(At(px, 4, 4), {64, 0, 191}, "blended");
  ExpectNear(At(px, 12, 4), {0, 0, 255}, "alpha-tested away");
  ExpectNear(At(px, 20, 4), {128, 0, 127}, "alpha-tested and blended");
}

// OpenGL counts rows from the bottom and Direct3D from the top. The flip has to hold both when the
// target is locked and when it is sampled as a texture, so the test takes both paths.
TEST_F(GlDeviceTest, RenderToTextureKeepsRowZeroAtTheTop) {
  DeviceTexture* rt = nullptr;
  ASSERT_EQ(dev().CreateTexture(32, 32, 1, kUsageRenderTarget, kFmtX8R8G8B8, kPoolDefault, &rt), kOk);
  DeviceSurface* level = nullptr;
  ASSERT_EQ(rt->GetSurfaceLevel(0, &level), kOk);
  DeviceSurface* bb = nullptr;
  DeviceSurface* depth = nullptr;
  // Both getters return references that are kept to restore the original target, and are released
  // at the end.
  ASSERT_EQ(dev().GetRenderTarget(&bb), kOk);
  ASSERT_EQ(dev().GetDepthStencilSurface(&depth), kOk);
  ASSERT_EQ(dev().SetRenderTarget(level, nullptr), kOk);
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF0000FFu, 1.0f, 0);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  DrawRect(0, 0, 32, 16, 0xFFFF0000u);  // top half red
  // Reading the level back: row 0 is red.
  LockedRect lr;
  ASSERT_EQ(level->LockRect(&lr, nullptr, kLockReadOnly), kOk);
  const uint8_t* top = static_cast<const uint8_t*>(lr.bits);
  // Row 31 is the last of the 32 and was left in the blue of the clear.
  const uint8_t* bottom = top + 31 * lr.pitch;
  EXPECT_EQ(top[2], 255);     // B G R X in memory
  EXPECT_EQ(bottom[0], 255);
  ASSERT_EQ(level->UnlockRect(), kOk);

  // The texture has to stop being the render target before it is sampled, as reading from what is
  // being drawn to is undefined in GL.
  ASSERT_EQ(dev().SetRenderTarget(bb, depth), kOk);
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  dev().SetTexture(0, rt);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg1);
  // The half-pixel offset puts one texel on each pixel, so rows 2 and 29 of the picture are rows 2
  // and 29 of the texture.
  DrawRect(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFFu);
  dev().SetTexture(0, nullptr);
  auto px = Frame();
  ExpectNear(At(px, 16, 2), {255, 0, 0}, "top of the sampled texture");
  ExpectNear(At(px, 16, 29), {0, 0, 255}, "bottom of the sampled texture");
  level->Release();
  bb->Release();
  depth->Release();
  rt->Release();
}

TEST_F(GlDeviceTest, VertexProgramTakesThePlaceOfTheTransform) {
  VertexProgramDesc d;
  // Each entry gives an input register, a type and a byte offset: v0 reads the position at 0 and
  // v5 the colour at 12. This must agree with LVertex and its stride of 16.
  d.declaration = {{0, kDeclFloat3, 0}, {5, kDeclColour, 12}};
  d.stride = 16;
  // The position is written straight to the output with w = 1, so neither a world nor a projection
  // matrix takes part.
  d.body = "oPos = vec4(v0.xy * c[4].x, 0.5, 1.0);\noD0 = v5;\n";
  uint32_t h = 0;
  ASSERT_EQ(dev().CreateVertexShader(d, &h), kOk);
  // This bit tells a program handle from a vertex format code, since SetVertexShader accepts both.
  EXPECT_NE(h & kVertexShaderHandleBit, 0u);
  const float scale[4] = {0.5f, 0, 0, 0};
  // Sets one four-float register, c[4]. Its x of 0.5 shrinks the quad from the full screen to
  // columns 16 to 47 and rows 12 to 35, which holds (32, 24) but not (4, 4).
  dev().SetVertexShaderConstant(4, scale, 1);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  ASSERT_EQ(dev().SetVertexShader(h), kOk);
  LVertex quad[6] = {{-1, 1, 0, 0xFFFFFF00u}, {1, 1, 0, 0xFFFFFF00u}, {1, -1, 0, 0xFFFFFF00u},
                     {1, -1, 0, 0xFFFFFF00u}, {-1, -1, 0, 0xFFFFFF00u}, {-1, 1, 0, 0xFFFFFF00u}};
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(dev().DrawPrimitiveUP(kPtTriangleList, 2, quad, sizeof(LVertex)), kOk);
  auto px = Frame();
  ExpectNear(At(px, 32, 24), {255, 255, 0}, "inside the half-size quad");
  ExpectNear(At(px, 4, 4), {0, 0, 0}, "outside it");
  EXPECT_EQ(dev().DeleteVertexShader(h), kOk);
  // A deleted handle must be refused, not fall back to being read as a vertex format.
  EXPECT_EQ(dev().SetVertexShader(h), kErrInvalidCall);
}

TEST_F(GlDeviceTest, ProgramsAreCachedByTheirState) {
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  DrawRect(0, 0, 4, 4, 0xFFFFFFFFu);
  // Read after a first draw, so the program for this state already exists and the next draws can
  // be held to building nothing.
  const uint64_t built = dev().stats().programsBuilt;
  DrawRect(4, 4, 8, 8, 0xFF00FFFFu);
  dev().SetRenderState(RS_ALPHAREF, 7);  // a value, not a shape: no new program
  DrawRect(4, 4, 8, 8, 0xFF00FFFFu);
  EXPECT_EQ(dev().stats().programsBuilt, built);
  // A different stage operation changes the shader's code, so one more program is due.
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg1);
  DrawRect(4, 4, 8, 8, 0xFF00FFFFu);
  EXPECT_EQ(dev().stats().programsBuilt, built + 1);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  DrawRect(4, 4, 8, 8, 0xFF00FFFFu);
  // Going back finds the first program again; a cache holding only the latest one would build a
  // third time here.
  EXPECT_EQ(dev().stats().programsBuilt, built + 1);
}

TEST_F(GlDeviceTest, BuffersRefuseRangesOutsideThemAndKeepLockedBytes) {
  DeviceVertexBuffer* vb = nullptr;
  ASSERT_EQ(dev().CreateVertexBuffer(64, kUsageDynamic | kUsageWriteOnly, 0, kPoolDefault, &vb), kOk);
  uint8_t* p = nullptr;
  // 60 + 8 = 68 runs past the 64 bytes. The pointer must stay null so that a caller cannot write
  // through it.
  EXPECT_EQ(vb->Lock(60, 8, &p, 0), kErrInvalidCall);
  EXPECT_EQ(p, nullptr);
  // An offset past the end is refused even though no bytes are asked for.
  EXPECT_EQ(vb->Lock(65, 0, &p, 0), kErrInvalidCall);
  // Size 0 stands for the rest of the buffer, here bytes 16 to 63.
  ASSERT_EQ(vb->Lock(16, 0, &p, kLockDiscard), kOk);
  p[0] = 42;
  uint8_t* q = nullptr;
  ASSERT_EQ(vb->Lock(0, 16, &q, kLockNoOverwrite), kOk);  // a second lock before the unlock
  EXPECT_EQ(vb->Unlock(), kOk);
  EXPECT_EQ(vb->Unlock(), kOk);
  // Locks are counted: two were taken, so two unlocks succeed and the third has nothing to close.
  EXPECT_EQ(vb->Unlock(), kErrInvalidCall);
  vb->Release();

  DeviceTexture* t = nullptr;
  // Zero levels asks for the full mipmap chain: 8, 4, 2 and 1 texels wide make four.
  ASSERT_EQ(dev().CreateTexture(8, 8, 0, 0, kFmtR5G6B5, kPoolManaged, &t), kOk);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  LockedRect lr;
  // The right edge of 9 is one beyond the 8 texels.
  Rect outside{4, 4, 9, 8};
  EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), kErrInvalidCall);
  // Levels are numbered 0 to 3, so 4 is the first that does not exist.
  EXPECT_EQ(t->LockRect(4, &lr, nullptr, 0), kErrInvalidCall);
  Rect inner{2, 2, 4, 4};
  ASSERT_EQ(t->LockRect(0, &lr, &inner, 0), kOk);
  // The pitch is that of the whole row, 8 texels of 2 bytes, and not of the locked rectangle,
  // whose rows are only 4 bytes long.
  EXPECT_EQ(lr.pitch, 16);
  static_cast<uint16_t*>(lr.bits)[0] = 0xF800;  // red at (2, 2)
  ASSERT_EQ(t->UnlockRect(0), kOk);
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, kLockReadOnly), kOk);
  // The earlier pointer began at the rectangle's corner, this one at the texture's: texel (2, 2)
  // is now at byte 2 * 16 + 2 * 2 = 36.
  EXPECT_EQ(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.bits) + 2 * lr.pitch)[2], 0xF800);
  ASSERT_EQ(t->UnlockRect(0), kOk);
  t->Release();
}

TEST_F(GlDeviceTest, ResetToAnImpossibleSizeFailsAndLeavesTheDeviceNotReset) {
  PresentParams huge = Params(70000, 70000);
  EXPECT_NE(dev().Reset(&huge), kOk);
  // A failed reset leaves the device unusable until another one succeeds, and Present must report
  // that instead of drawing.
  EXPECT_EQ(dev().TestCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(dev().Present(), kErrDeviceLost);
  PresentParams pp = Params(8, 8);
  ASSERT_EQ(dev().Reset(&pp), kOk);
  EXPECT_EQ(dev().TestCooperativeLevel(), kOk);
  DeviceSurface* bb = nullptr;
  ASSERT_EQ(dev().GetBackBuffer(0, &bb), kOk);
  EXPECT_EQ(bb->width(), 8u);
  bb->Release();
  dev().SimulateLossForTest(1);
  EXPECT_EQ(dev().TestCooperativeLevel(), kErrDeviceLost);
  // The device is shared with the other tests, so the simulated loss has to be lifted before this
  // one ends.
  dev().SimulateLossForTest(0);
}

TEST_F(GlDeviceTest, PresentKeepsGoingAndTheScreenshotIsABmpOfTheBackBuffer) {
  dev().Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF102030u, 1.0f, 0);
  dev().SetTextureStageState(0, TSS_COLOROP, kTopSelectArg2);
  DrawRect(0, 0, 1, 1, 0xFFFF8000u);  // top-left pixel
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/shot.bmp";
  DeviceSurface* bb = nullptr;
  ASSERT_EQ(dev().GetBackBuffer(0, &bb), kOk);
  // Saved before the first Present, so the expected pixels do not depend on what presenting leaves
  // in the back buffer.
  ASSERT_EQ(SaveSurfaceToBmp(path, bb), kOk);
  bb->Release();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dev().Present(), kOk);
  std::vector<uint8_t> f;
  ASSERT_TRUE(ReadWholeFile(path, f));
  // BMP rows are padded to a multiple of 4 bytes; 64 * 3 = 192 already is one.
  const uint32_t rowBytes = (kW * 3 + 3) & ~3u;
  // 54 bytes are the 14-byte file header and the 40-byte info header, giving 54 + 192 * 48 = 9270.
  ASSERT_EQ(f.size(), 54 + rowBytes * kH);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(f[28], 24);  // bits per pixel
  // Rows bottom to top, bytes B G R: the last row is the top of the picture.
  const uint8_t* topLeft = f.data() + 54 + static_cast<size_t>(kH - 1) * rowBytes;
  // The colour 0xFF8000 is stored blue first, so it reads 00, 80, FF.
  EXPECT_EQ(topLeft[0], 0x00);
  EXPECT_EQ(topLeft[1], 0x80);
  EXPECT_EQ(topLeft[2], 0xFF);
  const uint8_t* bottomLeft = f.data() + 54;
  EXPECT_EQ(bottomLeft[0], 0x30);
  EXPECT_EQ(bottomLeft[2], 0x10);
}

TEST(GlDeviceModes, ModeOfZeroSizeReadsAsTheDesktopAndFormatsAreChecked) {
  // This test does not use the fixture and may run alone, so it sets the driver itself.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string err;
  Direct3D* d3d = Direct3D::Create(&err);
  ASSERT_NE(d3d, nullptr) << err;
  std::vector<DisplayModeInfo> modes = {{0, 0, 0, kFmtX8R8G8B8}};
  DisplayModeInfo desk{1280, 720, 0, kFmtX8R8G8B8};
  // The override belongs to the class, not to this object, so it would outlast d3d if it were not
  // cleared below.
  Direct3D::OverrideModesForTest(&modes, &desk);
  ASSERT_EQ(d3d->GetAdapterModeCount(0), 1u);
  DisplayModeInfo m;
  ASSERT_EQ(d3d->EnumAdapterModes(0, 0, &m), kOk);
  EXPECT_EQ(m.width, 1280u);
  EXPECT_EQ(m.height, 720u);
  DisplayModeInfo none{0, 0, 0, kFmtX8R8G8B8};
  // With the desktop size unknown as well, the mode falls back to 1024 x 768.
  Direct3D::OverrideModesForTest(&modes, &none);
  ASSERT_EQ(d3d->EnumAdapterModes(0, 0, &m), kOk);
  EXPECT_EQ(m.width, 1024u);
  EXPECT_EQ(m.height, 768u);
  Direct3D::OverrideModesForTest(nullptr, nullptr);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, kFmtX8R8G8B8, kUsageDepthStencil, kResSurface, kFmtD24X8), kOk);
  EXPECT_NE(d3d->CheckDeviceFormat(0, kFmtX8R8G8B8, kUsageDepthStencil, kResSurface, kFmtD15S1), kOk);
  // A block-compressed format can be sampled but not drawn to.
  EXPECT_NE(d3d->CheckDeviceFormat(0, kFmtX8R8G8B8, kUsageRenderTarget, kResTexture, kFmtDxt1), kOk);
  DeviceCaps caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, &caps), kOk);
  // The low 16 bits hold the version, major byte first: 0x0101 is 1.1. The mask drops the marker
  // Direct3D keeps in the upper half.
  EXPECT_GE(caps.vertexShaderVersion & 0xFFFF, 0x0101u);
  EXPECT_NE(caps.caps2 & kCaps2CanRenderWindowed, 0u);
  d3d->Release();
}

}  // namespace
