// The frame cycle: background modes, the render-ahead limiter, a lost
// device, the background picture, the sky dome, render-to-texture,
// "card_cfg.txt" and the numbered screenshots.
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/fixedmath.h"
#include "base/frame.h"
#include "gfx/view.h"
#include "gfx_device_fixture.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

// Runs a test body in a scratch folder as the working directory.
class InScratchFolder {
 public:
  // The old folder is recorded before the move, so the destructor can return to it. While the
  // object lives, relative names such as "card_cfg.txt" resolve inside the scratch folder.
  InScratchFolder() {
    char buf[4096];
    EXPECT_NE(::getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    EXPECT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  // A destructor's body runs before the members are destroyed, so the process has left the scratch
  // folder by the time dir_ goes.
  ~InScratchFolder() { EXPECT_EQ(::chdir(old_.c_str()), 0); }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
  std::string old_;
};

// gBackgroundTop is the index of the top entry, not a count, hence the + 1: a cleared stack has
// top 0 and yields one element, the base mode.
std::vector<int32_t> Stack() {
  return std::vector<int32_t>(gBackgroundModes, gBackgroundModes + gBackgroundTop + 1);
}

TEST(BackgroundModes, PushPopInsertRemove) {
  BackgroundStackClear();
  // From top 0, sixteen pushes would reach 16. The last one must leave the top at 15.
  for (int i = 0; i < 16; ++i) PushBackgroundMode(2);
  EXPECT_EQ(gBackgroundTop, 15);  // 15 above the base
  for (int i = 0; i < 20; ++i) PopBackgroundMode();
  EXPECT_EQ(Stack(), std::vector<int32_t>({0}));  // the base stays
  PushBackgroundMode(1);
  // An insert goes beneath the top entry, so {0, 1} becomes {0, 4, 1} and the overlay 1 stays
  // current. RemoveBackgroundMode undoes it by taking the entry beneath the top.
  InsertBackgroundMode(4);
  EXPECT_EQ(Stack(), std::vector<int32_t>({0, 4, 1}));
  RemoveBackgroundMode();
  EXPECT_EQ(Stack(), std::vector<int32_t>({0, 1}));
  RemoveBackgroundMode();  // the overlay on the base: nothing beneath it to remove
  EXPECT_EQ(Stack(), std::vector<int32_t>({0, 1}));
  PopBackgroundMode();
  // With the base alone there is no overlay to go under, and the base must stay at index 0, so the
  // new mode lands above it.
  InsertBackgroundMode(3);
  EXPECT_EQ(Stack(), std::vector<int32_t>({0, 3}));
  BackgroundStackClear();
  EXPECT_EQ(CurrentBackgroundMode(), 0);
}

TEST(CardConfig, MissingFileGivesDefaultsAndValuesAreClampedAndWritten) {
  InScratchFolder scratch;
  // Every field starts away from its default, so the zeros and the -1 below can only come from
  // ReadCardConfig.
  gCardConfig = {5, 2, 1, 9};
  ReadCardConfig();
  EXPECT_EQ(gCardConfig.adapterSelect, 0);
  EXPECT_EQ(gCardConfig.depthPreference, -1);
  EXPECT_EQ(gCardConfig.simpleTrack, 0);
  EXPECT_EQ(gCardConfig.carDetail, 0);
  // Adapter 9 comes back as 7 and track setting 7 as 2, while ZBD 1 is in range and is kept. The
  // adapter name contains a space and must not upset the lines after it.
  testsupport::WriteFileText(scratch.dir() / "card_cfg.txt",
                             "Adapter Select 9\r\nAdapter Name Some card\r\nZBD Select 1\r\nSimple Track 7\r\n");
  ReadCardConfig();
  EXPECT_EQ(gCardConfig.adapterSelect, 7);
  EXPECT_EQ(gCardConfig.depthPreference, 1);
  EXPECT_EQ(gCardConfig.simpleTrack, 2);
  gCardConfig = {3, 2, 1, 0};
  ASSERT_TRUE(WriteCardConfig());
  const std::string text = testsupport::ReadFileText(scratch.dir() / "card_cfg.txt");
  // The text is compared byte for byte: CR LF line ends, and a name line that is written even when
  // the name is empty. The fourth field, carDetail, has no line.
  EXPECT_EQ(text, "Adapter Select 3\r\nAdapter Name \r\nZBD Select 2\r\nSimple Track 1\r\n");
  // Zeroed so that the values checked next must have come from the file.
  gCardConfig = {};
  ReadCardConfig();
  EXPECT_EQ(gCardConfig.adapterSelect, 3);
  EXPECT_EQ(gCardConfig.depthPreference, 2);
  EXPECT_EQ(gCardConfig.simpleTrack, 1);
  gCardConfig = {};
}

using FrameTest = GfxDeviceTest;

TEST_F(FrameTest, TheLimiterOnlyMarksTheFrameWhenOffAndAlternatesItsSurfacesWhenOn) {
  // The fixture opens a scene before each test and closes one after it. A test that ends the scene
  // itself therefore has to begin another before it returns.
  GfxEndScene();
  gConfig.lagPrevent = 0;
  gFrameBegun = 0;
  const int32_t index = gBlockSurfaceIndex;
  LimitRenderAhead();
  EXPECT_EQ(gFrameBegun, 1);
  EXPECT_EQ(gBlockSurfaceIndex, index);
  for (int setting : {1, 2}) {
    gConfig.lagPrevent = setting;
    gFrameBegun = 0;
    // The first call moves to another surface index and the second comes back, so both settings
    // start from the same index and can be compared with the one saved above.
    LimitRenderAhead();
    EXPECT_EQ(gFrameBegun, 1);
    EXPECT_NE(gBlockSurfaceIndex, index) << setting;
    LimitRenderAhead();
    EXPECT_EQ(gBlockSurfaceIndex, index);
  }
  EXPECT_EQ(gRenderTarget, nullptr);  // back on the back buffer
  EXPECT_EQ(gScreenWidth, kW);
  gConfig.lagPrevent = 0;
  GfxBeginScene();
}

TEST_F(FrameTest, ALostDeviceInTheBackgroundLeavesTheFrameUndrawnAndBegun) {
  GfxEndScene();
  BackgroundStackClear();
  gFrameBegun = 0;
  gDeviceLost = 0;
  gD3DDevice->SimulateLossForTest(1);
  // The loss is noticed inside DrawBackground, which sets gDeviceLost and leaves no scene open.
  DrawBackground(ViewScale{});
  EXPECT_EQ(gDeviceLost, 1);
  EXPECT_EQ(gInScene, 0);
  EXPECT_NE(BeginFrame(), 0);  // returns at once for the rest of the frame
  // The simulated loss and both flags are undone before GfxBeginScene, because these are globals
  // that outlive the test.
  gD3DDevice->SimulateLossForTest(0);
  gFrameBegun = 0;
  gDeviceLost = 0;
  GfxBeginScene();
}

TEST_F(FrameTest, TheBackgroundPictureFillsTheScreenAndModeFourClearsToTheViewColour) {
  GfxEndScene();
  plat::DeviceTexture* t = nullptr;
  ASSERT_EQ(gD3DDevice->CreateTexture(8, 8, 1, 0, plat::kFmtA8R8G8B8, plat::kPoolManaged, &t), plat::kOk);
  plat::LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), plat::kOk);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The format is A8R8G8B8, so the word reads alpha FF, red 20, green C0, blue 40, the colour
      // expected on the screen below.
      const uint32_t c = 0xFF20C040u;
      // Rows are stepped by the pitch the lock returned, which may be larger than the 8 * 4 = 32
      // bytes of pixels in a row.
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  ASSERT_EQ(t->UnlockRect(0), plat::kOk);
  NamedTexture picture;
  picture.texture = t;
  Material m;
  m.texture = &picture;
  m.preLit = 1;
  gBackgroundMaterial = &m;
  gBackgroundSuppressed = 0;
  BackgroundStackClear();
  gFrameBegun = 0;
  gDeviceLost = 0;
  gConfig.lagPrevent = 0;
  const ViewScale scale = ComputeViewScale(ViewScale{}, kW, kH, false);
  DrawBackground(scale);
  auto px = Frame();
  // Nine points, the corners included, so a picture that stops short of an edge fails.
  for (int y : {0, kH / 2, kH - 1})
    for (int x : {0, kW / 2, kW - 1}) ExpectNear(At(px, x, y), {0x20, 0xC0, 0x40}, "picture");
  EXPECT_EQ(gFrameBegun, 1);
  DrawBackground(scale);  // a second time in the frame: nothing

  // DrawBackground does nothing while this flag is set, so it is cleared before each drawing that
  // should take effect.
  gFrameBegun = 0;
  PushBackgroundMode(4);
  GfxEndScene();
  DrawBackground(scale);
  ExpectNear(At(Frame(), kW / 2, kH / 2), {0, 0, 0}, "the view's background colour");
  gFrameBegun = 0;
  PushBackgroundMode(2);  // a 3-D scene covers the screen: nothing is drawn, the frame not begun
  GfxEndScene();
  DrawBackground(scale);
  EXPECT_EQ(gFrameBegun, 0);
  BackgroundStackClear();
  // The global points at the local material m and must be cleared before m goes out of scope. The
  // texture is likewise unbound from stage 0 before its release.
  gBackgroundMaterial = nullptr;
  GfxSetTexture(0, nullptr);
  t->Release();
  GfxBeginScene();
}

TEST_F(FrameTest, TheSkyDomeSurroundsTheEye) {
  InitTrigTables();
  gConfig.skyRes = 1;
  gMainView.groundColour[0] = 120, gMainView.groundColour[1] = 150, gMainView.groundColour[2] = 220;
  GfxSetProjection(2.0f, 1.0f, 1000.0f);
  // Looking up (+z, the world's up axis, as the camera's forward axis).
  GfxSetViewMatrix(nullptr);
  DrawSkyDome(nullptr, 0.3f, 500.0f, 100.0f, 0xFF000000u, 0);
  auto px = Frame();
  for (int y : {2, kH / 2, kH - 3})
    for (int x : {2, kW / 2, kW - 3}) ExpectNear(At(px, x, y), {120, 150, 220}, "sky colour");
  gConfig.skyRes = 0;  // no dome: a clear in the sky colour
  // Cleared to black first, so the sky colour found next comes from the second call and is not
  // left over from the dome.
  GfxClear(0, 3);
  DrawSkyDome(nullptr, 0.0f, 500.0f, 100.0f, 0, 0);
  ExpectNear(At(Frame(), 5, 5), {120, 150, 220}, "sky colour clear");
  gConfig.skyRes = 1;
}

TEST_F(FrameTest, RenderToTextureIsSampledTheRightWayUpAndSharesDepthSurfaces) {
  plat::DeviceTexture* a = nullptr;
  plat::DeviceTexture* b = nullptr;
  ASSERT_EQ(gD3DDevice->CreateTexture(32, 32, 1, plat::kUsageRenderTarget, plat::kFmtX8R8G8B8, plat::kPoolDefault,
                                      &a),
            plat::kOk);
  ASSERT_EQ(gD3DDevice->CreateTexture(32, 32, 1, plat::kUsageRenderTarget, plat::kFmtX8R8G8B8, plat::kPoolDefault,
                                      &b),
            plat::kOk);
  NamedTexture ta, tb;
  ta.texture = a;
  tb.texture = b;

  ASSERT_EQ(GfxBeginRenderToTexture(&ta, 1), 1);
  EXPECT_EQ(gScreenWidth, 32);
  GfxSet2DTransform(0, 0, 0, 1, 1);
  GfxBeginScene();
  GfxClear(0xFF0000FFu, 3);  // blue
  GfxBegin2D(nullptr);
  // In these 2D coordinates y runs downwards from -1 at the top, so y from -1 to 0 covers the
  // upper half.
  const uint16_t v0 = GfxVertex2D(-1, -1, 0, 0, 0xFFFF0000u), v1 = GfxVertex2D(1, -1, 0, 0, 0xFFFF0000u);
  const uint16_t v2 = GfxVertex2D(1, 0, 0, 0, 0xFFFF0000u), v3 = GfxVertex2D(-1, 0, 0, 0, 0xFFFF0000u);
  GfxQuad(v0, v1, v2, v3);  // top half red
  GfxFlush2D();
  GfxEndRenderToTexture();
  // Nothing is drawn into the second target. It is opened only to ask for a depth surface of the
  // same size, which must reuse the first one.
  ASSERT_EQ(GfxBeginRenderToTexture(&tb, 1), 1);
  GfxEndRenderToTexture();
  EXPECT_EQ(gRenderTargetDepthSurfaces.size(), 1u);  // one D16 surface for both 32-wide targets
  EXPECT_EQ(gScreenWidth, kW);
  EXPECT_EQ(gRenderTarget, nullptr);

  GfxSet2DTransform(0, 0, 0, 1, 1);
  GfxBeginScene();
  GfxClear(0, 3);
  Material m;
  m.texture = &ta;
  GfxBegin2D(&m);
  // The screen spans 2 units over 64 pixels, so one pixel is 1/32 wide and half a pixel is 1/64,
  // which is 1 / kW.
  const float hx = 1.0f / kW, hy = 1.0f / kH;  // half a pixel: texels on pixels
  const uint16_t q0 = GfxVertex2D(-1 - hx, -1 - hy, 0, 0, 0xFFFFFFFFu);
  const uint16_t q1 = GfxVertex2D(1 - hx, -1 - hy, 1, 0, 0xFFFFFFFFu);
  const uint16_t q2 = GfxVertex2D(1 - hx, 1 - hy, 1, 1, 0xFFFFFFFFu);
  const uint16_t q3 = GfxVertex2D(-1 - hx, 1 - hy, 0, 1, 0xFFFFFFFFu);
  GfxQuad(q0, q1, q2, q3);
  GfxFlush2D();
  auto px = Frame();
  ExpectNear(At(px, kW / 2, 4), {255, 0, 0}, "top of the texture at the top");
  ExpectNear(At(px, kW / 2, kH - 5), {0, 0, 255}, "bottom of the texture at the bottom");
  GfxSetTexture(0, nullptr);
  a->Release();
  b->Release();
}

TEST_F(FrameTest, TheScreenshotIsNumberedByNextShotWhichThenGoesUp) {
  InScratchFolder scratch;
  ASSERT_TRUE(plat::MakeFolder("data"));
  ASSERT_TRUE(plat::MakeFolder("data\\shots"));
  // A picture without symmetry: a red block in the top-left corner only, so
  // that a capture flipped upside down or mirrored left to right fails.
  GfxClear(0xFF336699u, 3);
  // The right and bottom edges are exclusive: pixel (15, 11) is the last red one, and (16, 0) and
  // (0, 12) already show the background.
  const plat::Rect block{0, 0, 16, 12};
  ASSERT_EQ(gD3DDevice->Clear(1, &block, plat::kClearTarget, 0xFFFF0000u, 1.0f, 0), plat::kOk);
  GfxEndScene();
  gConfig.nextShot = 42;
  ASSERT_EQ(SaveNumberedScreenshot(), 0);
  EXPECT_EQ(gConfig.nextShot, 43);
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(plat::ReadWholeFile("data\\shots\\vtl_00000042.bmp", bmp));
  // BMP rows are padded to a multiple of 4 bytes. At 64 pixels a row is 192 bytes and needs no
  // padding, so the file is 54 + 192 * 48 = 9270 bytes, 54 being the two headers.
  const size_t rowBytes = (kW * 3 + 3) & ~3u;
  ASSERT_EQ(bmp.size(), 54 + rowBytes * kH);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[18], kW);  // width, low byte
  // Pixel (x, y) of the picture, y from the top; BMP rows run bottom to top
  // and hold B G R.
  auto rgb = [&](int x, int y) {
    // Picture row 0 is the last row in the file, hence kH - 1 - y.
    const uint8_t* p = bmp.data() + 54 + static_cast<size_t>(kH - 1 - y) * rowBytes + static_cast<size_t>(x) * 3;
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  };
  EXPECT_EQ(rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(rgb(15, 11), 0xFF0000u);
  EXPECT_EQ(rgb(16, 0), 0x336699u);
  EXPECT_EQ(rgb(0, 12), 0x336699u);
  EXPECT_EQ(rgb(kW - 1, 0), 0x336699u) << "mirrored left to right";
  EXPECT_EQ(rgb(0, kH - 1), 0x336699u) << "upside down";
  ASSERT_EQ(SaveNumberedScreenshot(), 0);
  EXPECT_TRUE(plat::FileExists("data\\shots\\vtl_00000043.bmp"));
  GfxBeginScene();
}

}  // namespace
