// Car drawing on the headless device: the garage preview of a display car
// against a golden picture, the level and draw-cost rules, the view kinds,
// the shadow flags, the driver's steering frames and the deferred pass.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/display.h"
#include "gfx/frame.h"
#include "gfx/gametextures.h"
#include "gfx/primitives.h"
#include "gfx/states.h"
#include "gfx/transform.h"
#include "gfx/view.h"
#include "platform/gldevice.h"
#include "platform/window.h"
#include "support/displaycar.h"
#include "support/test_support.h"
#include "vehicle/cardraw.h"

namespace {

class CarDrawTest : public ::testing::Test {
 public:
  static constexpr int kW = 128, kH = 96;

 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetConfigDefaults();
    ASSERT_EQ(GfxPreInit(1, -1, 0, 0, 0), 0);
    std::string err;
    if (!window_) window_ = plat::OpenWindow("car test", 0, 0, kW, kH, plat::kWindowOpenGl | plat::kWindowHidden, &err);
    ASSERT_NE(window_, nullptr) << err;
    plat::SetClientSize(window_, kW, kH);
    gScreenWidth = kW;
    gScreenHeight = kH;
    gWindowed = 1;
    GfxSet2DTransform(0, 0, 0, 1, 1);
    ASSERT_EQ(GfxCreateDevice(plat::SdlWindow(window_), 0, -1), 0);
  }
  static void TearDownTestSuite() { GfxShutdown(); }
  void SetUp() override {
    ASSERT_NE(gD3DDevice, nullptr);
    InitTrigTables();
    InitFixedConstants();
    InitOctagonTables();
    SetConfigDefaults();
    gDisplayWidth = kW, gDisplayHeight = kH;
    gFovFactor = 1.5f;
    gOrthoSize = 0;
    gViewportMode = 0;
    gFrustumCulling = 1;
    gDrawForces = 0;
    gCarDrawCost = 0;
    gLodScale = 1.0f;
    gCarDrawSession = {};
    ConstructMainView();
    SetViewLightingFromSettings();
    gHazeEnabled = 0;
    GfxSetFogEnabled(0);
    GfxSetBlendMode(0, 1, 1, 1);
    GfxSetRenderState(plat::RS_CULLMODE, plat::kCullNone);
    GfxSetViewport(0, 0, 0, 0);
    GfxBeginScene();
    LoadCommonTextures();
    GfxClear(0xFF304050u, 3);
  }
  void TearDown() override { GfxEndScene(); }

  static std::vector<uint8_t> Frame() {
    GfxFlushBatches();
    return testsupport::BackBufferRgba(*gD3DDevice);
  }
  // Pixels away from the background colour.
  static int Drawn(const std::vector<uint8_t>& px) {
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      if (std::abs(px[i] - 0x30) + std::abs(px[i + 1] - 0x40) + std::abs(px[i + 2] - 0x50) > 12) ++n;
    return n;
  }
  // An eye 8 m behind the origin looking at it, slightly from above.
  static void LookAtOrigin(float distance = 8.0f) {
    gMainView.position = {0, RoundToInt(-distance * 65536.0f), RoundToInt(1.5f * 65536.0f)};
    gMainView.backDir = {0, -65536, RoundToInt(0.19f * 65536.0f)};
    gMainView.backDir.Normalize();
    UpdateViewMatrix();
  }
  static std::string Golden(const char* name) { return testsupport::GoldenFile(__FILE__, name); }

  static plat::Window* window_;
};

plat::Window* CarDrawTest::window_ = nullptr;

TEST_F(CarDrawTest, PreviewOfADisplayKartWithSkinPlateDriverHelmetAndRims) {
  auto dc = testsupport::MakeDisplayCar(testsupport::DisplayKart());
  dc->car.steerAngle = 0.2f;
  DrawCarPreview(dc->car, 0x3000, 0x1000, 0, 0, 0x4000, 3 * 65536, 1.2f);
  const std::vector<uint8_t> rgb = testsupport::RgbaToRgb(Frame());
  testsupport::ExpectMatchesGolden(rgb, kW, kH, Golden("car_preview_kart.ppm"), "/tmp/vtl_got_car_preview_kart.ppm");
  // The preview leaves the culling and the view as it found them.
  EXPECT_EQ(gFrustumCulling, 1);
  EXPECT_EQ(gCurrentView, &gMainView);
}

}  // namespace
